// A library opened at run time by a program that may never need it, and
// kept for the life of the process once opened: objects made through it may
// outlive any one call, and unloading it buys nothing.
#pragma once

#include <dlfcn.h>

#include <memory>

namespace tavirel::posix {

struct LibraryCloser {
    void operator()(void* handle) const { dlclose(handle); }
};

// soname opened with RTLD_NOW | RTLD_LOCAL (its symbols stay out of the
// global namespace, where they could satisfy another library's lookups by
// accident); null when it cannot be. release() it to keep it.
[[nodiscard]] inline std::unique_ptr<void, LibraryCloser> openLibrary(const char* soname) {
    return std::unique_ptr<void, LibraryCloser>(dlopen(soname, RTLD_NOW | RTLD_LOCAL));
}

}  // namespace tavirel::posix
