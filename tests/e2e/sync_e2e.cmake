# Sync as a viewer perceives it (sync_e2e.sh): the probe that records the
# show's terminal output and the null sink's monitor, and measures seen minus
# heard. Needs PipeWire's client library and libvterm; without them the test
# skips.
pkg_check_modules(PIPEWIRE IMPORTED_TARGET libpipewire-0.3)
pkg_check_modules(SYNC_VTERM IMPORTED_TARGET vterm)
pkg_check_modules(SYNC_OPENMPT IMPORTED_TARGET libopenmpt)
if(PIPEWIRE_FOUND AND SYNC_VTERM_FOUND AND SYNC_OPENMPT_FOUND AND TARGET timeline_lib AND TARGET test_vterm_screen)
  add_executable(sync_probe
    ${CMAKE_CURRENT_SOURCE_DIR}/sync_probe/main.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/sync_probe/record.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/sync_probe/analyse.cpp)
  quorvanel_headers(sync_probe tests/e2e/sync_probe probe.h)
  target_link_libraries(sync_probe PRIVATE timeline_lib platform_api test_vterm_screen PkgConfig::PIPEWIRE PkgConfig::SYNC_VTERM
                        PkgConfig::SYNC_OPENMPT util Threads::Threads)
endif()

# One whole show (about three minutes), so a longer time limit.
add_test(NAME e2e_sync_e2e COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/sync_e2e.sh
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(e2e_sync_e2e PROPERTIES
  LABELS e2e
  SKIP_RETURN_CODE 77
  TIMEOUT 420
  ENVIRONMENT "QUORVANEL_BUILD_DIR=${CMAKE_BINARY_DIR};QUORVANEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
