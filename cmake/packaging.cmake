# The Debian package of the Linux programs (tavirel, lampctl, tavirel-mqtt and
# its systemd units, the udev rule, manual pages, bash completion):
#   cmake --build build/dev --target package     or     cd build/dev && cpack
include(GNUInstallDirs)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavirel)
set(CPACK_PACKAGE_VENDOR "Tavirel")
set(CPACK_PACKAGE_CONTACT "Tavirel maintainers <maintainers@tavirel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "USB signal lamp control from the tray, from scripts and over MQTT")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Switches the green, red and yellow lights of a USB signal lamp on, off or to\n"
  "flashing from a menu on a tray icon (tavirel) or from the command line\n"
  "(lampctl), or from an MQTT broker with Home Assistant discovery\n"
  "(tavirel-mqtt). A udev rule gives the user at the seat access to the lamp.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Dependencies from the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/deb/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# What Debian wants of every package in /usr/share/doc/<package>: the copyright
# file, and for a native package (no Debian revision) a changelog.gz. The
# changelog's top entry takes the project's version, the copyright file the
# maker's copyright line (lamp/maker.h) without its "Copyright (C) ".
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/tavirel)
set(maker_header ${PROJECT_SOURCE_DIR}/lamp/maker.h)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${maker_header})
file(STRINGS ${maker_header} maker_copyright REGEX "^#define MAKER_COPYRIGHT \"Copyright \\(C\\) .+\"$")
if(NOT maker_copyright)
  message(FATAL_ERROR "No MAKER_COPYRIGHT \"Copyright (C) <year> <maker>\" in ${maker_header}")
endif()
string(REGEX REPLACE "^.*\"Copyright \\(C\\) (.+)\"$" "\\1" maker_copyright "${maker_copyright}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/copyright.in ${PROJECT_BINARY_DIR}/deb/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/changelog.in ${PROJECT_BINARY_DIR}/deb/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/deb/changelog.gz
  COMMAND gzip -9nkf changelog
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/deb
  DEPENDS ${PROJECT_BINARY_DIR}/deb/changelog
  COMMENT "Compressing the package's changelog")
add_custom_target(deb_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/deb/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/deb/copyright ${PROJECT_BINARY_DIR}/deb/changelog.gz DESTINATION ${doc_dir})

include(CPack)
