// The one percent-encoding (text/percent_encoding.h), as the lamp memory's
// file names and the tray's carried state use it: written out by hand, and
// every spelling it never writes refused, so one text has one spelling.
#include "text/percent_encoding.h"

#include <gtest/gtest.h>

#include <string>

using tavirel::text::percentDecoded;
using tavirel::text::percentEncoded;

namespace {

struct Encoding {
    std::string text;
    std::string keep;
    std::string encoded;
};

class PercentEncoding : public testing::TestWithParam<Encoding> {};

TEST_P(PercentEncoding, WritesAndReadsBack) {
    const Encoding& e = GetParam();
    EXPECT_EQ(percentEncoded(e.text, e.keep), e.encoded);
    EXPECT_EQ(percentDecoded(e.encoded, e.keep), e.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, PercentEncoding,
                         testing::Values(Encoding{"", "", ""}, Encoding{"azAZ09", "", "azAZ09"},
                                         // The lamp memory's file names: no folder separator survives.
                                         Encoding{"/dev/hidraw0", "._-", "%2Fdev%2Fhidraw0"},
                                         Encoding{"1-2.3:1.0_x", "._-", "1-2.3%3A1.0_x"},
                                         // The carried state's fields keep more, but never a space or a %.
                                         Encoding{"/dev/hidraw0", "._/:=,-", "/dev/hidraw0"},
                                         Encoding{"feed:ci 100%", "._/:=,-", "feed:ci%20100%25"},
                                         // Bytes at both ends of the range, upper-case hex.
                                         Encoding{std::string("\0\x7f\x80\xff", 4), "", "%00%7F%80%FF"},
                                         Encoding{"caf\xc3\xa9", "", "caf%C3%A9"}));

TEST(PercentEncoding, RefusesWhatItNeverWrites) {
    for (const char* encoded : {"%", "%2", "a%2", "%2f", "%G0", "%41", "%2E", "a b", "100%", "%%25"}) {
        EXPECT_EQ(percentDecoded(encoded, "._-"), std::nullopt) << encoded;
    }
    // Plain only where kept: the same slash is refused without it.
    EXPECT_EQ(percentDecoded("/dev", "._-"), std::nullopt);
    EXPECT_EQ(percentDecoded("/dev", "/"), "/dev");
}

}  // namespace
