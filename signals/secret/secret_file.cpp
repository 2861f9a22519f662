#include "signals/secret/secret_file.h"

#include <algorithm>

#include "text/outside_text.h"

namespace tavirel::secrets {

ReadSecret readPemFile(const std::string& path, std::string_view what, bool secret) {
    const std::string named = std::string(what) + " " + text::quoted(path);
    ReadSecret read = readWholeFile(path, named, kMaxPemFile, secret);
    if (read.secret && read.secret->find("-----BEGIN ") == std::string::npos)
        return {std::nullopt, named + " is not PEM (no -----BEGIN line)"};
    return read;
}

ReadSecret readSecretFile(const std::string& path, std::string_view what, SecretShape shape) {
    const std::string named = std::string(what) + " " + text::quoted(path);
    ReadSecret read = readWholeFile(path, named, kMaxSecretFile, true);
    if (!read.secret) return read;
    std::string content = std::move(*read.secret);
    if (content.ends_with('\n')) content.pop_back();
    if (content.empty()) return {std::nullopt, named + " is empty"};
    const bool printable = std::all_of(content.begin(), content.end(), [&](char c) {
        return (c > 0x20 && c < 0x7f) || (shape.spaces && c == ' ');
    });
    if (!printable)
        return {std::nullopt,
                named + (shape.spaces ? " must hold one line of printable ASCII"
                                      : " must hold one line of printable ASCII without spaces")};
    if (content.size() < shape.shortest)
        return {std::nullopt, named + " holds fewer than " + std::to_string(shape.shortest) + " characters"};
    return {std::move(content), {}};
}

}  // namespace tavirel::secrets
