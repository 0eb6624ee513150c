# Adds every subfolder of the calling folder that has a CMakeLists of its own,
# in name order, so a new component is built by creating its folder. Folders
# named after SKIP are left out.
function(nani_add_subfolders)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "SKIP")
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    get_filename_component(name ${child} NAME)
    if(name IN_LIST arg_SKIP)
      continue()
    endif()
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
