# The Debian packages of the Linux programs, one per program, as a Debian user
# expects them:
#   lampctl       lampctl, the udev rule, its manual page and completion
#   tavirel       the tray program (Qt 6), its menu and autostart entries
#   tavirel-mqtt  the MQTT node and its systemd units (no Qt: a headless box)
# Both the tray and the MQTT node depend on lampctl for the udev rule without
# which a logged-in user cannot open the lamp; lampctl pulls in nothing of
# Qt. Built with
#   cmake --build build/release --target package     (or cpack in the build)
# into <package>_<version>_<arch>.deb in the build folder.
include(GNUInstallDirs)
set(TAVIREL_DEB_PACKAGES lampctl tavirel tavirel-mqtt)
# Each description is one string (string(CONCAT)): set() with several parts
# would make a list, whose ";" would start every line apt show prints.

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${TAVIREL_DEB_PACKAGES})
set(CPACK_PACKAGE_NAME tavirel)
set(CPACK_PACKAGE_VENDOR "Tavirel")
set(CPACK_PACKAGE_CONTACT "Tavirel maintainers <maintainers@tavirel.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Dependencies from the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# A fact the build takes from the header that holds it, so the two cannot
# differ: the first line of HEADER that matches PATTERN, its first group in
# OUT; the header is watched, and a header without it stops the build.
function(tavirel_header_fact out header pattern what)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  file(STRINGS ${header} line REGEX "${pattern}" LIMIT_COUNT 1)
  if(NOT line MATCHES "${pattern}")
    message(FATAL_ERROR "No ${what} in ${header}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# The postinst makes the group the udev rule names, as lampctl has it.
tavirel_header_fact(TAVIREL_LAMP_GROUP ${PROJECT_SOURCE_DIR}/cli/udev_rule.h
                    "kLampGroup = \"([a-z][a-z0-9-]*)\"" "kLampGroup = \"<group>\"")
configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/postinst.in ${PROJECT_BINARY_DIR}/deb/lampctl/postinst @ONLY)

set(CPACK_DEBIAN_LAMPCTL_PACKAGE_NAME lampctl)
string(CONCAT CPACK_DEBIAN_LAMPCTL_DESCRIPTION
    "USB signal lamp from the command line\n"
    "Switches the green, red and yellow lights of a USB signal lamp on, off or to\n"
    "flashing from scripts (lampctl red blink), and shows the lamp's state. While\n"
    "the tray program runs, commands are handed to it. Ships the udev rule that\n"
    "gives the user at the seat access to the lamp, and the members of the group\n"
    "${TAVIREL_LAMP_GROUP} for services that run with nobody logged in.")
# Loaded at run time for the hand-over to the tray; without it lampctl drives
# the lamp itself.
set(CPACK_DEBIAN_LAMPCTL_PACKAGE_RECOMMENDS libsystemd0)
set(CPACK_DEBIAN_LAMPCTL_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/deb/lampctl/postinst)
# addgroup, for the postinst.
set(CPACK_DEBIAN_LAMPCTL_PACKAGE_DEPENDS adduser)

set(CPACK_DEBIAN_TAVIREL_PACKAGE_NAME tavirel)
string(CONCAT CPACK_DEBIAN_TAVIREL_DESCRIPTION
    "USB signal lamp from a tray icon\n"
    "A menu on a notification-area icon switches the green, red and yellow lights\n"
    "of a USB signal lamp on, off or to flashing; the icon shows the last colour\n"
    "chosen, or that no lamp is attached. Optionally turns the lamp red while the\n"
    "camera or microphone is in use.")
set(CPACK_DEBIAN_TAVIREL_PACKAGE_DEPENDS "lampctl (= ${PROJECT_VERSION})")
# Loaded at run time by --on-air to watch microphones; without it only
# cameras opened directly are seen.
set(CPACK_DEBIAN_TAVIREL_PACKAGE_RECOMMENDS libpipewire-0.3-0)

set(CPACK_DEBIAN_TAVIREL-MQTT_PACKAGE_NAME tavirel-mqtt)
string(CONCAT CPACK_DEBIAN_TAVIREL-MQTT_DESCRIPTION
    "USB signal lamp on an MQTT broker\n"
    "Drives a USB signal lamp from an MQTT broker and announces it to Home\n"
    "Assistant through MQTT discovery. Comes with a systemd user unit and a\n"
    "system unit for headless machines; needs no graphical desktop. Also ships\n"
    "tavireld, which shows build feeds and a local webhook's signals on the lamp\n"
    "where no tray program runs.")
set(CPACK_DEBIAN_TAVIREL-MQTT_PACKAGE_DEPENDS "lampctl (= ${PROJECT_VERSION})")

# What Debian wants of every package in /usr/share/doc/<package>: the copyright
# file, and for a native package (no Debian revision) a changelog.gz. The
# changelog's top entry takes the project's version, the copyright file the
# maker's copyright line (lamp/maker.h) without its "Copyright (C) ".
tavirel_header_fact(maker_copyright ${PROJECT_SOURCE_DIR}/lamp/maker.h
                    "^#define MAKER_COPYRIGHT \"Copyright \\(C\\) (.+)\"$"
                    "MAKER_COPYRIGHT \"Copyright (C) <year> <maker>\"")
set(changelogs)
foreach(package IN LISTS TAVIREL_DEB_PACKAGES)
  set(dir ${PROJECT_BINARY_DIR}/deb/${package})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/copyright.in ${dir}/copyright @ONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/changelog.in ${dir}/changelog @ONLY)
  add_custom_command(OUTPUT ${dir}/changelog.gz
    COMMAND gzip -9nkf changelog
    WORKING_DIRECTORY ${dir}
    DEPENDS ${dir}/changelog
    COMMENT "Compressing the changelog of the package ${package}")
  list(APPEND changelogs ${dir}/changelog.gz)
  install(FILES ${dir}/copyright ${dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
          COMPONENT ${package})
endforeach()
add_custom_target(deb_changelog ALL DEPENDS ${changelogs})

# An install rule without a component would fall out of every package
# unseen; this file is included after every folder that installs.
get_cmake_property(unpackaged COMPONENTS)
list(REMOVE_ITEM unpackaged ${TAVIREL_DEB_PACKAGES})
if(unpackaged)
  message(FATAL_ERROR "Installed files in no package (give their install() a COMPONENT of "
                      "${TAVIREL_DEB_PACKAGES}): component ${unpackaged}")
endif()

include(CPack)
