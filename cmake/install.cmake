# Installing: the programs in bin/, their own files in share/zel/, the
# manual pages and the bash completions; and a Debian package of the same
# (cpack -G DEB, or scripts/package.sh).
#
# The layout is fixed, not taken from GNUInstallDirs: an installed zel finds
# its files as ../share/zel/ from its own folder (platform/files.h), and a
# changed bindir or datadir would break that.

install(TARGETS zel RUNTIME DESTINATION bin)
if(TARGET zel-sim)
  install(TARGETS zel-sim RUNTIME DESTINATION bin)
endif()
install(FILES ${ZEL_DATA_FILES} DESTINATION share/zel)
install(FILES ${CMAKE_SOURCE_DIR}/doc/man/zel.1 ${CMAKE_SOURCE_DIR}/doc/man/zel-sim.1
        DESTINATION share/man/man1)
# bash-completion loads a command's completion by the command's name.
install(FILES ${CMAKE_SOURCE_DIR}/doc/completion/zel ${CMAKE_SOURCE_DIR}/doc/completion/zel-sim
        DESTINATION share/bash-completion/completions)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/zel)

set(CPACK_PACKAGE_NAME zel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "zel maintainers <zel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operates the VEREVI two-channel battery analyzer")
set(CPACK_PACKAGE_DESCRIPTION
  "zel runs battery tests (discharge, recovery, quick, standard and trickle
charge, in cycles) on the VEREVI battery analyzer, charges without a test,
keeps battery profiles, records every test in a results file, graphs and
reports those files, and offers a voltmeter and a unit information screen.
It drives a real unit through a serial port's modem-control lines and has a
simulated unit built in, so a whole test can be run without hardware.
zel-sim runs one simulated battery pack on its own.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries (ncursesw, libserialport, cairo, fontconfig, the C++
# runtime) come from dpkg-shlibdeps; the graph's fonts are looked up by name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, fonts-dejavu-core")
# Printing to LPT1/LPT2 without a parallel port goes through the spooler.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client | cups-bsd")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_GENERATOR DEB)
include(CPack)
