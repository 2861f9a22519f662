# Warnings every target of ours is built with.
add_library(tavirel_warnings INTERFACE)
target_compile_options(tavirel_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                                  -Wno-sign-conversion)
# clang counts sd-bus's SD_BUS_ERROR_NULL (a C compound literal) and
# PipeWire's method macros (GNU statement expressions) against -Wpedantic in
# C++; GCC takes both from a system header silently.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(tavirel_warnings INTERFACE -Wno-c99-extensions -Wno-gnu-statement-expression)
endif()
if(TAVIREL_WERROR)
  target_compile_options(tavirel_warnings INTERFACE -Werror)
endif()
