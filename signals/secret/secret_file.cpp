#include "signals/secret/secret_file.h"

#include <algorithm>

namespace tavirel::secrets {

ReadSecret secretFrom(const std::string& named, std::string content, SecretShape shape) {
    if (content.size() > kMaxSecretFile)
        return {std::nullopt, named + " is longer than " + std::to_string(kMaxSecretFile) + " bytes"};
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
