# Fails the build when FILE is larger than LIMIT bytes, so a program cannot
# put on weight unseen (a library pulled in by one include, say).
#   cmake -DFILE=path -DLIMIT=bytes -P size_limit.cmake
file(SIZE "${FILE}" size)
get_filename_component(name "${FILE}" NAME)
if(size GREATER LIMIT)
  message(FATAL_ERROR "${name} is ${size} bytes, over its limit of ${LIMIT} "
                      "(docs/development/benchmarks.md says what it holds)")
endif()
message(STATUS "${name}: ${size} bytes (limit ${LIMIT})")
