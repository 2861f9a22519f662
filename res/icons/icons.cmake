# The tray pictures and the sizes they are drawn in, for every build that
# reads them: the Linux tray's Qt resources and install rules, the Windows
# resource script's checks, and make_icons.py (which reads the two size lists
# below, so it draws exactly the files this checks for).
#
# The pictures' names are the core's (kPictures in lamp/operations.h), read
# from there; the files of picture <name> are lamp_<name>.ico (Windows) and
# png/lamp_<name>-<size>.png (Linux). A missing one stops the configure step.
include_guard(GLOBAL)

set(TAVIREL_PICTURE_SIZES 16 22 24 32 48)
set(TAVIREL_APP_ICON_SIZES 16 22 24 32 48 64 128)

set(icons_dir ${PROJECT_SOURCE_DIR}/res/icons)
set(pictures_source ${PROJECT_SOURCE_DIR}/lamp/operations.h)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pictures_source})
file(READ ${pictures_source} operations_header)
string(REGEX MATCH "kPictures{{[^;]*}};" pictures_table "${operations_header}")
string(REGEX MATCHALL "\"[^\"]+\"" quoted_names "${pictures_table}")
string(REPLACE "\"" "" TAVIREL_PICTURES "${quoted_names}")
if(NOT TAVIREL_PICTURES)
  message(FATAL_ERROR "No picture names found in the kPictures table of ${pictures_source}")
endif()

# Full paths, for the Qt resources: every picture at every size, and the
# program's own icon.
set(TAVIREL_PICTURE_PNGS)
foreach(stem IN LISTS TAVIREL_PICTURES)
  foreach(size IN LISTS TAVIREL_PICTURE_SIZES)
    list(APPEND TAVIREL_PICTURE_PNGS ${icons_dir}/png/lamp_${stem}-${size}.png)
  endforeach()
endforeach()
set(TAVIREL_APP_ICON_PNGS)
foreach(size IN LISTS TAVIREL_APP_ICON_SIZES)
  list(APPEND TAVIREL_APP_ICON_PNGS ${icons_dir}/png/tavirel-${size}.png)
endforeach()

set(missing_icons)
foreach(file IN LISTS TAVIREL_PICTURE_PNGS TAVIREL_APP_ICON_PNGS)
  if(NOT EXISTS ${file})
    list(APPEND missing_icons ${file})
  endif()
endforeach()
foreach(stem IN LISTS TAVIREL_PICTURES)
  if(NOT EXISTS ${icons_dir}/lamp_${stem}.ico)
    list(APPEND missing_icons ${icons_dir}/lamp_${stem}.ico)
  endif()
endforeach()
if(missing_icons)
  list(JOIN missing_icons "\n  " missing_text)
  message(FATAL_ERROR "Icon files of the tray pictures are missing (python3 res/icons/make_icons.py draws them):\n  ${missing_text}")
endif()
