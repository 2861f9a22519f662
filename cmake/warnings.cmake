# Warnings every target of ours is built with.
add_library(tavirel_warnings INTERFACE)
target_compile_options(tavirel_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                                  -Wno-sign-conversion)
if(TAVIREL_WERROR)
  target_compile_options(tavirel_warnings INTERFACE -Werror)
endif()
