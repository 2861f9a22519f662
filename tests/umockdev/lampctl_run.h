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
    LampctlRun() {
        std::string folder = (std::filesystem::temp_directory_path() / "lampctl-run-XXXXXX").string();
        if (mkdtemp(folder.data())) runtimeDir = folder;
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    }
    ~LampctlRun() override {
        std::error_code ignored;
        std::filesystem::remove_all(runtimeDir, ignored);
    }

    std::string runtimeDir;
    testbed::LampTestbed bed;

    testbed::ChildResult lampctl(std::vector<std::string> args) {
        args.insert(args.begin(), LAMPCTL_PATH);
        return testbed::runChild(args);
    }
};

}  // namespace tavirel
