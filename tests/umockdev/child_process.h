// Running a program as a child, with its output captured and a deadline, for
// tests that check a real binary from the outside.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tavirel::testbed {

struct ChildResult {
    int exitCode = -1;  // -1 when it did not exit by itself
    std::string out;
    std::string err;
};

// Runs a program with the current environment (preload and testbed included),
// capturing its output. A child still running at the deadline is killed and
// reported with exit code -1.
[[nodiscard]] ChildResult runChild(const std::vector<std::string>& argv,
                                   std::chrono::milliseconds deadline = std::chrono::seconds(20));

}  // namespace tavirel::testbed
