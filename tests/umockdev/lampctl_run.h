// The real lampctl binary, run as a child against the emulated lamps of a
// testbed of its own: the fixture of the plain and the --json tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/umockdev/lamp_testbed.h"

namespace tavirel {

class LampctlRun : public testing::Test {
protected:
    // lampctl keeps what it lit under XDG_RUNTIME_DIR: each test has its own,
    // so nothing one test lit is recalled in another (nor in the runner's).
    // Set before the testbed is made (members are made in order): a variable
    // added to the environment later moves its array while umockdev's thread
    // reads it (getenv), which crashed tests at their start.
    struct RuntimeDir {
        RuntimeDir() {
            std::string folder = (std::filesystem::temp_directory_path() / "lampctl-run-XXXXXX").string();
            if (mkdtemp(folder.data())) path = folder;
            setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
        }
        ~RuntimeDir() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        RuntimeDir(const RuntimeDir&) = delete;
        RuntimeDir& operator=(const RuntimeDir&) = delete;
        std::string path;
    };
    RuntimeDir runtime;
    const std::string& runtimeDir = runtime.path;
    testbed::LampTestbed bed;

    testbed::ChildResult lampctl(std::vector<std::string> args) {
        args.insert(args.begin(), LAMPCTL_PATH);
        return testbed::runChild(args);
    }
};

}  // namespace tavirel
