# The Debian package (scripts/package.sh runs cpack): everything the install
# rules put under CMAKE_INSTALL_PREFIX, with the shared libraries the programs
# link found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nani)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the nani developers")
set(CPACK_PACKAGE_CONTACT "nani maintainers <maintainers@users.noreply.c-seed-6a461919.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audiovisual show of a web of lines and music")
# The summary is the first line of the package's description; this is the rest.
set(CPACK_PACKAGE_DESCRIPTION "A web of 1000 line segments piles up, moves and fades in time with a streamed
Ogg Vorbis track, drawn in software at 1024 x 768 in a window or full screen.
A small settings window comes first. The package brings a demo track made for
the show, and tools that record the show to a video, replay the picture for a
recorded spectrum, synthesise the demo track and judge a music file.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The settings window's text is set in DejaVu Sans, a file the program opens.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
# Only nani-capture needs it, as a child process that encodes the video.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
