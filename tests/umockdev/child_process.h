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

// A program started with the current environment (preload and testbed
// included), its output captured by finish(). Destroying one that was not
// finished kills it.
class StartedChild {
public:
    explicit StartedChild(const std::vector<std::string>& argv);
    ~StartedChild();
    StartedChild(const StartedChild&) = delete;
    StartedChild& operator=(const StartedChild&) = delete;

    void signal(int number) const;
    // Collects its output until it ends. A child still running at the
    // deadline is killed and reported with exit code -1.
    [[nodiscard]] ChildResult finish(std::chrono::milliseconds deadline = std::chrono::seconds(20));

private:
    int pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

// Starts a program and finishes it.
[[nodiscard]] ChildResult runChild(const std::vector<std::string>& argv,
                                   std::chrono::milliseconds deadline = std::chrono::seconds(20));

}  // namespace tavirel::testbed
