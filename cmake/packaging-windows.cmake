# The Windows packages of a Windows build, from the install rules of
# tavirel.exe and lampctl.exe:
#   cmake --build build/win32 --target package    or    cd build/win32 && cpack
# makes tavirel-<version>-win32-setup.exe (NSIS: per-machine install, Start-menu
# shortcut, optional start at log-in, with the lamp on air while the camera or
# microphone is in use if chosen, uninstaller in the list of installed
# programs, silent with /S) and tavirel-<version>-win32.zip (the same two
# programs, to run from any folder). The version is the project's.
set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME Tavirel)
set(CPACK_PACKAGE_VENDOR "Tavirel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "USB signal lamp control from the tray and from scripts")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tavirel)
set(CPACK_STRIP_FILES ON)

# The 64-bit build gets a 64-bit installer (Debian's NSIS has amd64 stubs):
# Wine's wine64 runs it, and it installs into the 64-bit Program Files.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(architecture win64)
  set(CPACK_TAVIREL_NSIS_TARGET amd64-unicode)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
else()
  set(architecture win32)
  set(CPACK_TAVIREL_NSIS_TARGET x86-unicode)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES")
endif()
set(CPACK_PACKAGE_FILE_NAME tavirel-${PROJECT_VERSION}-${architecture})
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/res/icons/tavirel.ico)
set(CPACK_NSIS_COMPRESSOR lzma)
# Names the installer "...-setup.exe", so it is not taken for the program.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/nsis/per_generator.cmake)

# CPack takes NSIS.template.in from the module path before its own.
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/nsis)
include(CPack)
