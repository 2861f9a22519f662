// lampctl's output and error streams, each made on its first write: a run
// that prints nothing (a lamp command that succeeds) never pays for setting
// up the standard streams and the locale behind them, which every program
// with a file that includes <iostream> pays at start, before main.
#pragma once

#include <ostream>

namespace tavirel::cli {

// Writes to the stream its maker returns, made (once) on the first write.
class LazyStream {
public:
    using Maker = std::ostream& (*)();
    explicit LazyStream(Maker maker) : maker_(maker) {}

    [[nodiscard]] std::ostream& stream() {
        if (stream_ == nullptr) stream_ = &maker_();
        return *stream_;
    }
    template <typename T>
    LazyStream& operator<<(const T& value) {
        stream() << value;
        return *this;
    }
    LazyStream& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        stream() << manipulator;
        return *this;
    }

private:
    Maker maker_;
    std::ostream* stream_ = nullptr;
};

// Standard output and standard error as std::cout and std::cerr have them:
// written through to C's stdout and stderr as they come (so they interleave
// with anything else written there), the error stream unit-buffered and tied
// to the output stream.
[[nodiscard]] std::ostream& standardOutput();
[[nodiscard]] std::ostream& standardError();

}  // namespace tavirel::cli
