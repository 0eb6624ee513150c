# nani_format_tracks(TARGET): makes the table of tracks in format_tracks.txt
# with ffmpeg at build time, before TARGET, and tells TARGET where they are
# (NANI_FORMAT_TABLE, NANI_FORMAT_TRACKS). The tracks are made on the build
# machine, also for a cross-built test.
find_program(NANI_FFMPEG ffmpeg REQUIRED)
set(NANI_FORMAT_TRACKS_SOURCE ${CMAKE_CURRENT_LIST_DIR})
function(nani_format_tracks target)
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
  target_compile_definitions(${target} PRIVATE NANI_FORMAT_TABLE="${source}/format_tracks.txt"
                             NANI_FORMAT_TRACKS="${dir}")
endfunction()
