# nani_format_tracks(TARGET [EMBED]): makes the table of tracks in
# format_tracks.txt with ffmpeg at build time, before TARGET, and tells TARGET
# where they are (NANI_FORMAT_TABLE, NANI_FORMAT_TRACKS). The tracks are made
# on the build machine, also for a cross-built test; with EMBED (emscripten)
# they are packed into the program's own file system.
find_program(NANI_FFMPEG ffmpeg REQUIRED)
set(NANI_FORMAT_TRACKS_SOURCE ${CMAKE_CURRENT_LIST_DIR})
function(nani_format_tracks target)
  cmake_parse_arguments(PARSE_ARGV 1 arg EMBED "" "")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/format_tracks)
  set(source ${NANI_FORMAT_TRACKS_SOURCE})
  if(NOT TARGET ${target}_tracks)
    add_custom_command(OUTPUT ${dir}/.made
      COMMAND bash ${source}/make_format_tracks.sh ${source}/format_tracks.txt ${dir}
      COMMAND ${CMAKE_COMMAND} -E touch ${dir}/.made
      DEPENDS ${source}/make_format_tracks.sh ${source}/format_tracks.txt
      COMMENT "Encoding the test tracks of every format")
    add_custom_target(${target}_tracks DEPENDS ${dir}/.made)
  endif()
  add_dependencies(${target} ${target}_tracks)
  if(arg_EMBED)
    target_link_options(${target} PRIVATE "SHELL:--embed-file ${dir}@/format_tracks"
                        "SHELL:--embed-file ${source}/format_tracks.txt@/format_tracks.txt")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${dir}/.made)
    target_compile_definitions(${target} PRIVATE NANI_FORMAT_TABLE="/format_tracks.txt"
                               NANI_FORMAT_TRACKS="/format_tracks")
  else()
    target_compile_definitions(${target} PRIVATE NANI_FORMAT_TABLE="${source}/format_tracks.txt"
                               NANI_FORMAT_TRACKS="${dir}")
  endif()
endfunction()
