# The layers, as CMake sees them.
#
# quorvanel_headers(TARGET FOLDER [HEADER...]): whoever links TARGET includes
# FOLDER's headers as "FOLDER/name.h" (all of them, or only the HEADERs named),
# and nothing else through it. Each target has an include root of its own in
# the build tree, holding links to its folder or its headers only, so a source
# that includes a header of a module it does not link fails to compile.
function(quorvanel_headers target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  # Made anew at every configure, so a root never keeps a link of an earlier
  # layout (removing a link never touches what it points to).
  get_property(made GLOBAL PROPERTY QUORVANEL_HEADER_ROOTS)
  if(NOT root IN_LIST made)
    file(REMOVE_RECURSE ${root})
    set_property(GLOBAL APPEND PROPERTY QUORVANEL_HEADER_ROOTS ${root})
  endif()
  if(ARGN)
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header ${ARGN})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endforeach()
  else()
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# quorvanel_platform(TARGET IMPL...): the platform implementations a program or
# test binary runs on. The modules link `platform` (its headers), whose link
# interface names the implementations the final binary chose, so every
# implementation lands behind every module that calls it on the link line.
function(quorvanel_platform target)
  set_property(TARGET ${target} PROPERTY QUORVANEL_PLATFORM ${ARGN})
endfunction()
