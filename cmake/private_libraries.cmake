# Where the programs' parts loaded at run time are installed, and the path to
# there from bin, by which a program finds them from its own directory (and
# by which its build folder holds them too). Debian's place for a package's
# private libraries is the multiarch one (where no ldconfig runs for them),
# whatever the install prefix.
include(GNUInstallDirs)
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(TAVIREL_PRIVATE_LIB_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/tavirel)
else()
  set(TAVIREL_PRIVATE_LIB_DIR ${CMAKE_INSTALL_LIBDIR}/tavirel)
endif()
file(RELATIVE_PATH TAVIREL_PRIVATE_LIB_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${TAVIREL_PRIVATE_LIB_DIR})

# tavirel_add_part(TARGET FILE_NAME COMPONENT SOURCE...): a part loaded at run
# time, FILE_NAME.so, installed in the private directory with COMPONENT. One
# symbol exported, its entry; the static libraries linked in stay its own;
# every symbol resolved at the link, not at the dlopen (the sanitizers'
# run-time comes from the program, so not under them).
function(tavirel_add_part target file_name component)
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${file_name} PREFIX "" CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  if(NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  target_compile_definitions(${target} PRIVATE TAVIREL_VERSION="${PROJECT_VERSION}")
  install(TARGETS ${target} LIBRARY DESTINATION ${TAVIREL_PRIVATE_LIB_DIR} COMPONENT ${component})
endfunction()
