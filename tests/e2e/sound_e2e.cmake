# The sound path end to end: sound_play drives the real player through
# musalib's binding; sound_e2e.sh builds the path (sound_path.sh) per case.
if(TARGET platform_player AND TARGET musalib)
  add_executable(sound_play ${CMAKE_CURRENT_LIST_DIR}/sound_play.cpp)
  target_link_libraries(sound_play PRIVATE musalib platform_player platform_fake Threads::Threads)
  foreach(case tap no-session-manager no-server server-stops)
    add_test(NAME e2e.sound.${case}
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/sound_e2e.sh $<TARGET_FILE:sound_play> ${case})
    # One PipeWire at a time keeps the timing figures clean.
    set_tests_properties(e2e.sound.${case} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 90
                         RESOURCE_LOCK sound_path
                         ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/player/lsan.supp")
  endforeach()
endif()
