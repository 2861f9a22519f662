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
