# Over a slow link (slow_link_e2e.sh): the slow-link harness, a terminal
# (libvterm) at the far end of a rate-limited pty or an SSH-like relay, and
# the numbered show it times pictures by; one test a link case. Without
# libvterm the harness is not built and the tests skip.
pkg_check_modules(SLOWLINK_VTERM IMPORTED_TARGET vterm)
if(SLOWLINK_VTERM_FOUND AND TARGET platform_posix)
  add_executable(slowlink ${CMAKE_CURRENT_SOURCE_DIR}/slow_link/slowlink.cpp
                          ${CMAKE_CURRENT_SOURCE_DIR}/slow_link/slowlink_terminal.cpp)
  quorvanel_headers(slowlink tests/e2e/slow_link slowlink.h)
  target_link_libraries(slowlink PRIVATE test_colours PkgConfig::SLOWLINK_VTERM util)
  add_executable(slowlink_show ${CMAKE_CURRENT_SOURCE_DIR}/slow_link/slowlink_show.cpp)
  target_link_libraries(slowlink_show PRIVATE platform_posix)
  quorvanel_headers(slowlink_show tests/posix screen_open.h)
endif()

foreach(case relay32 pty16 relay128 fast)
  add_test(NAME e2e_slow_link_${case} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/slow_link_e2e.sh ${case}
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(e2e_slow_link_${case} PROPERTIES
    LABELS e2e
    SKIP_RETURN_CODE 77
    TIMEOUT 300
    ENVIRONMENT "QUORVANEL_BUILD_DIR=${CMAKE_BINARY_DIR};QUORVANEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endforeach()
