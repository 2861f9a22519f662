# The resource script's inputs: the facts it shares with the rest of the tree
# are generated from their one source (the version from the project, the
# manifest with it) or checked against it (every tray picture has its icon).
# Included by the Windows program (shell/) and by the native test of the
# compiled resources (tests/res/); sets
#   TAVIREL_RC               the script
#   TAVIREL_RC_INCLUDE_DIRS  where it finds its headers and files
#   TAVIREL_RC_DEPENDS       every file it reads, for rebuilding
include_guard(GLOBAL)
include(${PROJECT_SOURCE_DIR}/res/icons/icons.cmake)

set(res_dir ${PROJECT_SOURCE_DIR}/res)
set(res_generated ${PROJECT_BINARY_DIR}/res)
set(TAVIREL_RC ${res_dir}/tavirel.rc)
configure_file(${res_dir}/version.h.in ${res_generated}/tavirel_version.h @ONLY)
configure_file(${res_dir}/tavirel.manifest.in ${res_generated}/tavirel.manifest @ONLY)
# The project root: lamp/tray_menu.def, lamp/maker.h, handover/window_title.h.
set(TAVIREL_RC_INCLUDE_DIRS ${PROJECT_SOURCE_DIR} ${res_dir} ${res_generated})

file(READ ${TAVIREL_RC} rc_text)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TAVIREL_RC})
foreach(stem IN LISTS TAVIREL_PICTURES)
  if(NOT rc_text MATCHES "[ \t]ICON[ \t]+\"icons/lamp_${stem}\\.ico\"")
    message(FATAL_ERROR "${TAVIREL_RC} has no ICON statement for the picture '${stem}' (icons/lamp_${stem}.ico)")
  endif()
endforeach()

# The About dialog says its version in words the program has always shown
# ("Tavirel2 Version 1.5"), so the script keeps it literal; it must be the
# project's MAJOR.MINOR.
if(NOT rc_text MATCHES "LTEXT \"Tavirel2 Version ([0-9]+\\.[0-9]+)\"")
  message(FATAL_ERROR "${TAVIREL_RC}: no \"Tavirel2 Version MAJOR.MINOR\" in the About dialog")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
  message(FATAL_ERROR "${TAVIREL_RC}: the About dialog says version ${CMAKE_MATCH_1}, the project is "
                      "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR} (CMakeLists.txt)")
endif()

# The files the script names, as it names them: icons, the bitmap.
string(REGEX MATCHALL "\"icons/[^\"]+\\.ico\"|\"[^\"/]+\\.bmp\"" rc_files "${rc_text}")
string(REPLACE "\"" "" rc_files "${rc_files}")
list(TRANSFORM rc_files PREPEND ${res_dir}/)
set(TAVIREL_RC_DEPENDS ${rc_files} ${res_dir}/resource.h ${res_generated}/tavirel_version.h
    ${res_generated}/tavirel.manifest ${PROJECT_SOURCE_DIR}/lamp/tray_menu.def
    ${PROJECT_SOURCE_DIR}/lamp/maker.h ${PROJECT_SOURCE_DIR}/handover/window_title.h)
