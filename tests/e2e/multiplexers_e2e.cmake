# Through mosh and GNU screen (multiplexers_e2e.sh): the show's frames of a
# scene, the same in every run (multiplexers/scene_play.cpp), compared
# between a terminal reached through mosh and one without; and the show in
# GNU screen. One test each; a missing package skips it.
if(TARGET platform_posix)
  add_executable(scene_play ${CMAKE_CURRENT_SOURCE_DIR}/multiplexers/scene_play.cpp)
  target_link_libraries(scene_play PRIVATE demo_core)
  quorvanel_headers(scene_play tests/posix screen_open.h)
  quorvanel_platform(scene_play platform_posix platform_player)
endif()

foreach(case mosh screen)
  add_test(NAME e2e_multiplexers_${case} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/multiplexers_e2e.sh ${case}
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(e2e_multiplexers_${case} PROPERTIES
    LABELS e2e
    SKIP_RETURN_CODE 77
    TIMEOUT 300
    ENVIRONMENT "QUORVANEL_BUILD_DIR=${CMAKE_BINARY_DIR};QUORVANEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endforeach()
