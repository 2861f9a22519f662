# The Debian package of the Linux programs (tavirel, lampctl, tavirel-mqtt and
# its systemd units, the udev rule):
#   cmake --build build/dev --target package     or     cd build/dev && cpack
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
include(CPack)
