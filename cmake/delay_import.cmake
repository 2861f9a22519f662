# A system DLL imported on first use rather than at start (a delay-load
# import library, made by dlltool from the toolchain's own import library):
# a program that may never need it, such as the tray with no signals
# configured, does not load it, nor what it loads in turn.
#   tavirel_delay_import(winhttp) -> the target tavirel_delay_winhttp
include_guard(GLOBAL)

function(tavirel_delay_import name)
  set(target tavirel_delay_${name})
  if(TARGET ${target})
    return()
  endif()
  find_library(import_${name} NAMES lib${name}.a REQUIRED)
  string(REGEX REPLACE "g\\+\\+(-posix)?$" "nm" nm "${CMAKE_CXX_COMPILER}")
  string(REGEX REPLACE "g\\+\\+(-posix)?$" "dlltool" dlltool "${CMAKE_CXX_COMPILER}")
  execute_process(COMMAND ${nm} ${import_${name}} OUTPUT_VARIABLE symbols ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
  # Every function the import library names, as a .def file writes it
  # (without the leading underscore of i686's stdcall names).
  string(REGEX MATCHALL "[0-9a-f]+ T [^\n]+" exported "${symbols}")
  set(def "LIBRARY ${name}.dll\nEXPORTS\n")
  foreach(line IN LISTS exported)
    string(REGEX REPLACE "^[0-9a-f]+ T " "" symbol "${line}")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      string(REGEX REPLACE "^_" "" symbol "${symbol}")
    endif()
    if(NOT symbol MATCHES "^(\\.|__imp_)")
      string(APPEND def "${symbol}\n")
    endif()
  endforeach()
  set(folder ${PROJECT_BINARY_DIR}/delay_import)
  file(WRITE ${folder}/${name}.def "${def}")
  set(library ${folder}/lib${name}_delay.a)
  execute_process(COMMAND ${dlltool} --input-def ${folder}/${name}.def --output-delaylib ${library}
                          --dllname ${name}.dll COMMAND_ERROR_IS_FATAL ANY)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${library})
endfunction()
