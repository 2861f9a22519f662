// main() of the tests that hold a LampTestbed: they must run under umockdev's
// preload library, so the program re-executes itself under it first.
#include <gtest/gtest.h>

#include <string_view>

#include "tests/umockdev/lamp_testbed.h"

int main(int argc, char** argv) {
    // Listing the tests (CTest's discovery at build time) needs no testbed, and
    // a sanitizer build would refuse the preload without the test's options.
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::string_view(argv[i]) == "--gtest_list_tests";
    if (!listing) tavirel::testbed::runUnderPreload(argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
