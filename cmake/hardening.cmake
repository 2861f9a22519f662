# The hardening Debian builds its own packages with (dpkg-buildflags with
# hardening=+all; PIE is the compiler's default there): stack protector and
# clash protection, control-flow protection, fortified libc calls, format
# checks, and a read-only relocation table bound at start. Not under the
# sanitizers, which bring their own checks and dislike the fortified calls;
# the fortified calls need the optimizer, so not in Debug either.
if(NOT WIN32 AND NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
  add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat -Werror=format-security
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
    add_compile_options(-fcf-protection)
  endif()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
