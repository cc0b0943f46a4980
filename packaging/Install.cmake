# Installation into the standard places, and the Debian package (cpack -G DEB).
include(GNUInstallDirs)

install(TARGETS orvanta orvanta-vdrive RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/orvanta.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.orvanta.Orvanta.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/src/app/orvanta.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/orvanta.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/profiles/ DESTINATION ${CMAKE_INSTALL_DATADIR}/orvanta/profiles
        FILES_MATCHING PATTERN "*.json" PATTERN "README.md")
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The schema of the --report --json document, for scripts that validate it.
install(FILES ${PROJECT_SOURCE_DIR}/docs/report.schema.json DESTINATION ${CMAKE_INSTALL_DATADIR}/orvanta)

# The man page, compressed as Debian installs man pages.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/orvanta.1.gz
                   COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${CMAKE_CURRENT_LIST_DIR}/orvanta.1 > ${PROJECT_BINARY_DIR}/orvanta.1.gz
                   DEPENDS ${CMAKE_CURRENT_LIST_DIR}/orvanta.1 VERBATIM)
add_custom_target(orvanta_man ALL DEPENDS ${PROJECT_BINARY_DIR}/orvanta.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/orvanta.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME orvanta)
set(CPACK_PACKAGE_VENDOR "The Orvanta developers")
set(CPACK_PACKAGE_CONTACT "The Orvanta developers <orvanta@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "inspect recordable CDs (CD-R, CD-RW) in an optical drive")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvanta lists the CD-ROM drives on the SCSI buses and reports the disc information and the\nATIP data of the medium in the chosen drive: CD-R or CD-RW and its speed class, the media\nmanufacturer, write strategy, powers, maximum write speed and the space used.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
# The library dependencies come from the binary itself (dpkg-shlibdeps) and are added to these:
# the window is laid out for Tahoma, which Wine's fonts provide (without them a narrowed
# sans-serif stands in).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wine, libudev1")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "sg3-utils")
include(CPack)
