# quorvanel_link(TARGET IMPL...): links a program or test against the whole
# show and then the platform implementations it chose. The modules call the
# platform headers without depending on an implementation, so the
# implementations must come after every module on the link line.
set(QUORVANEL_MODULES demo_core musalib effects textlib sines lib3d data)
function(quorvanel_link target)
  set(modules)
  foreach(m ${QUORVANEL_MODULES})
    if(TARGET ${m})
      list(APPEND modules ${m})
    endif()
  endforeach()
  target_link_libraries(${target} PRIVATE ${modules} ${ARGN})
endfunction()
