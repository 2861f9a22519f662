// The real lampctl binary, run as a child against the emulated lamps of a
// testbed of its own: the fixture of the plain and the --json tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/umockdev/lamp_testbed.h"

namespace tavirel {

class LampctlRun : public testing::Test {
protected:
    testbed::LampTestbed bed;

    testbed::ChildResult lampctl(std::vector<std::string> args) {
        args.insert(args.begin(), LAMPCTL_PATH);
        return testbed::runChild(args);
    }
};

}  // namespace tavirel
