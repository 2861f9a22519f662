#include "cli/standard_streams.h"

#include <cstdio>
// libstdc++'s own buffer behind std::cout and std::cerr while they are in
// step with C's stdio (the default); <iostream> itself stays out of lampctl.
#include <ext/stdio_sync_filebuf.h>

namespace tavirel::cli {

std::ostream& standardOutput() {
    static __gnu_cxx::stdio_sync_filebuf<char> buffer(stdout);
    static std::ostream stream(&buffer);
    return stream;
}

std::ostream& standardError() {
    static __gnu_cxx::stdio_sync_filebuf<char> buffer(stderr);
    static std::ostream stream(&buffer);
    static const bool set = [] {
        stream.setf(std::ios_base::unitbuf);
        stream.tie(&standardOutput());
        return true;
    }();
    static_cast<void>(set);
    return stream;
}

}  // namespace tavirel::cli
