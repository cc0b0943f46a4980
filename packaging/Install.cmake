# Installation into the standard places, and the Debian package (cpack -G DEB).
include(GNUInstallDirs)

install(TARGETS orvanta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# orvanta-vdrive administers the kernel's SCSI target (root only): a system program.
install(TARGETS orvanta-vdrive RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/orvanta.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.orvanta.Orvanta.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The icon is drawn once (orvanta.svg); scripts/make-icon renders the PNGs of every size.
set(ORV_ICON_SIZES 16 22 24 32 48 64 128 256)
foreach(size ${ORV_ICON_SIZES})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/${size}x${size}.png RENAME orvanta.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/orvanta.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/profiles/ DESTINATION ${CMAKE_INSTALL_DATADIR}/orvanta/profiles
        FILES_MATCHING PATTERN "*.json" PATTERN "README.md")
# The schemas of the --report, --capabilities and --scan JSON documents, for scripts that
# validate them.
install(FILES ${PROJECT_SOURCE_DIR}/docs/report.schema.json ${PROJECT_SOURCE_DIR}/docs/capabilities.schema.json
              ${PROJECT_SOURCE_DIR}/docs/layout.schema.json
              ${PROJECT_SOURCE_DIR}/docs/scan.schema.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/orvanta)

# The licence as Debian's machine-readable copyright file, made from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _license)
string(REGEX REPLACE "^.*(Copyright \\(c\\) )([^\n]*)\n+" "" _terms "${_license}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${_license}")
set(_holder "${CMAKE_MATCH_1}")
string(STRIP "${_terms}" _terms)
string(REPLACE "\n\n" "\n.\n" _terms "${_terms}")
string(REPLACE "\n" "\n " _terms "${_terms}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package's changelog, and the man pages, compressed as Debian installs them.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(_compressed)
foreach(pair "changelog:changelog.Debian.gz" "orvanta.1:orvanta.1.gz" "orvanta-vdrive.8:orvanta-vdrive.8.gz")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 _in)
  list(GET pair 1 _out)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${_out}
                     COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${CMAKE_CURRENT_LIST_DIR}/${_in} > ${PROJECT_BINARY_DIR}/${_out}
                     DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${_in} VERBATIM)
  list(APPEND _compressed ${PROJECT_BINARY_DIR}/${_out})
endforeach()
add_custom_target(orvanta_man ALL DEPENDS ${_compressed})
install(FILES ${PROJECT_BINARY_DIR}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# What lintian is told to pass over, each with its reason.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides RENAME orvanta
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
install(FILES ${PROJECT_BINARY_DIR}/orvanta.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/orvanta-vdrive.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)

set(CPACK_PACKAGE_NAME orvanta)
set(CPACK_PACKAGE_VENDOR "The Orvanta developers")
set(CPACK_PACKAGE_CONTACT "The Orvanta developers <orvanta@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "inspect CD, DVD, BD and HD DVD media in an optical drive")
# Each line within 80 columns; an empty line is a paragraph break.
set(CPACK_PACKAGE_DESCRIPTION [=[
Orvanta lists the optical drives on the SCSI buses and reports what the
disc in the chosen drive tells about itself: the disc information (status,
sessions, the highest write speed, the space used) and, for recordable CDs
(CD-R, CD-RW), the ATIP data: speed class, lead-in start, the media
manufacturer, write strategy and powers. For DVD, BD and HD DVD media it
names the kind of medium and, for recordable DVDs (DVD-R, DVD-RW, DVD+R,
DVD+RW and their DL kinds) and BDs (BD-R, BD-RE), the media IDs their maker
recorded, with the capacity, free space and offered write speeds. It can run
an optimum power calibration first, and prints text or JSON reports.

It records a drive's answers as a profile, which it replays without the
drive; orvanta-vdrive replays such a profile as a SCSI drive in the kernel.]=])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The upstream version is the program's (1.45); the package adds a Debian revision: 1.45-1.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# No Homepage field: the project has no web site of its own yet.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The library dependencies (libudev1 among them) come from the binaries themselves
# (dpkg-shlibdeps) and are added to these: the window is laid out for Tahoma, which Wine's fonts
# provide (without them a narrowed sans-serif stands in). orvanta-vdrive attach loads the
# kernel's modules with modprobe.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wine")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "kmod")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "sg3-utils, wodim, dvd+rw-tools")
include(CPack)
