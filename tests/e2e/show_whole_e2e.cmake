# The whole show, run to its end by itself: three minutes of music after the
# start-up, so it gets a longer time limit than the scripts registered by
# default.
add_test(NAME e2e_show_whole_e2e COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/show_whole_e2e.sh
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(e2e_show_whole_e2e PROPERTIES
  LABELS e2e
  SKIP_RETURN_CODE 77
  TIMEOUT 420
  ENVIRONMENT "QUORVANEL_BUILD_DIR=${CMAKE_BINARY_DIR};QUORVANEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
