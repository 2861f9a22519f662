# A private $XDG_STATE_HOME for every test: tests/<dir>/test_state/<test>, under
# the build folder. The fixture "tests' state folders" empties them all before
# the run and checks, after it, that $HOME/.local/state/tavirel is as it was.

set(TAVIREL_TEST_STATE_LIST ${CMAKE_CURRENT_BINARY_DIR}/home_state_before.txt)
set(_tavirel_home_state ${CMAKE_CURRENT_SOURCE_DIR}/home_state_check.sh)

# Runs at the end of the directory that added the test, after any
# set_tests_properties there, so that no ENVIRONMENT set later replaces it.
function(_tavirel_give_test_state name)
  string(MAKE_C_IDENTIFIER "${name}" folder)
  get_property(environment TEST "${name}" PROPERTY ENVIRONMENT)
  set_property(TEST "${name}" PROPERTY ENVIRONMENT "XDG_STATE_HOME=${CMAKE_CURRENT_BINARY_DIR}/test_state/${folder}"
                                                   ${environment})
  set_property(TEST "${name}" APPEND PROPERTY FIXTURES_REQUIRED tavirel_test_state)
endfunction()

# Arguments are passed on as given: ${ARGV} would split one that holds a ';'.
function(add_test)
  set(call "_add_test(")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE 0 ${last})
    string(APPEND call " [==[${ARGV${i}}]==]")
  endforeach()
  cmake_language(EVAL CODE "${call})")
  if(ARGV0 STREQUAL "NAME")
    set(name "${ARGV1}")
  else()
    set(name "${ARGV0}")
  endif()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _tavirel_give_test_state [==[${name}]==])")
endfunction()

# gtest_discover_tests writes each element of PROPERTIES as one argument, so
# an ENVIRONMENT of several variables kept only its first. The ENVIRONMENT is
# taken out here and set, with the state folder, by an include file that ctest
# reads after the one listing the tests. Listing a test program's tests runs
# it, at build time; a sanitized program on a loaded machine takes longer than
# GoogleTest's 5 s default, and the build failed for it: every call gets the
# longer limit.
function(gtest_discover_tests target)
  set(forwarded "")
  set(environment "XDG_STATE_HOME=${CMAKE_CURRENT_BINARY_DIR}/test_state/${target}")
  math(EXPR last "${ARGC} - 1")
  set(take_environment FALSE)
  foreach(i RANGE 1 ${last})
    if(take_environment)
      list(APPEND environment "${ARGV${i}}")
      set(take_environment FALSE)
    elseif(ARGV${i} STREQUAL "ENVIRONMENT")
      set(take_environment TRUE)
    else()
      string(APPEND forwarded " [==[${ARGV${i}}]==]")
    endif()
  endforeach()
  cmake_language(EVAL CODE "_gtest_discover_tests([==[${target}]==] DISCOVERY_TIMEOUT 120 ${forwarded})")
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_state.cmake)
  file(WRITE ${include_file}
       "foreach(test IN LISTS ${target}_TESTS)\n"
       "  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT [==[${environment}]==]\n"
       "                       FIXTURES_REQUIRED tavirel_test_state)\n"
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

_add_test(NAME tests_state_folders_emptied
          COMMAND ${_tavirel_home_state} before ${CMAKE_CURRENT_BINARY_DIR} ${TAVIREL_TEST_STATE_LIST})
_add_test(NAME tests_left_the_home_state_as_it_was
          COMMAND ${_tavirel_home_state} after ${CMAKE_CURRENT_BINARY_DIR} ${TAVIREL_TEST_STATE_LIST})
set_tests_properties(tests_state_folders_emptied PROPERTIES FIXTURES_SETUP tavirel_test_state)
set_tests_properties(tests_left_the_home_state_as_it_was PROPERTIES FIXTURES_CLEANUP tavirel_test_state
                                                                SKIP_RETURN_CODE 77)
