#include "text/path_text.h"
#include "text/wide_text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tavirel::text {

namespace {

bool isSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

}  // namespace

bool isAbsolutePath(std::string_view path) {
    if (!path.empty() && isSeparator(path.front())) return true;
#ifdef _WIN32
    const bool letter =
        path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return letter && path[1] == ':' && isSeparator(path[2]);
#else
    return false;
#endif
}

std::string joinedPath(std::string_view directory, std::string_view name) {
    if (isAbsolutePath(name) || directory.empty()) return std::string(name);
    std::string joined(directory);
    if (!isSeparator(joined.back())) joined += kPathSeparator;
    return joined.append(name);
}

std::string parentPath(std::string_view path) {
    std::size_t end = path.size();
    while (end > 0 && !isSeparator(path[end - 1])) --end;
    // The separators before the name, but a root keeps its own.
    while (end > 1 && isSeparator(path[end - 1]) && !isSeparator(path[end - 2]) && path[end - 2] != ':')
        --end;
    return std::string(path.substr(0, end));
}

#ifdef _WIN32
std::wstring widePath(std::string_view path) {
    return wideText(path);
}
#endif

}  // namespace tavirel::text
