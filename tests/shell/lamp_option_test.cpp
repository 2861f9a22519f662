#include "shell/lamp_option.h"

#include "lamp/lamp_selector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tavirel::LampSelector;
using tavirel::shell::readLampOption;

struct Read {
    std::vector<std::string> arguments;
    std::vector<std::string> selectors;  // as written
    std::string error;                   // the whole line, when refused
};

const Read kReads[] = {
    {{}, {}, ""},
    {{"/on-air", "report.txt"}, {}, ""},
    {{"/lamp:serial:A1B2"}, {"serial:A1B2"}, ""},
    {{"/LAMP:port:3-1.4"}, {"port:3-1.4"}, ""},
    {{"-lamp=0,serial:X"}, {"0", "serial:X"}, ""},
    {{"--lamp=1", "/lamp:2"}, {"1", "2"}, ""},
    // A path keeps every colon after the option's own.
    {{R"(/lamp:\\?\hid#vid_0fc5&pid_b080#1&2#{4d1e55b2-f16f-11cf-88cb-001111000030})"},
     {R"(\\?\hid#vid_0fc5&pid_b080#1&2#{4d1e55b2-f16f-11cf-88cb-001111000030})"},
     ""},
    {{"/lamps:0"}, {}, ""},
    // The refusals are the other programs' own words, the option named as
    // it is written here.
    {{"/lamp"}, {}, "option '/lamp' needs a lamp (N, serial:S, port:P, all, or a device path)"},
    {{"/lamp:"}, {}, "option '/lamp' needs a lamp (N, serial:S, port:P, all, or a device path)"},
    {{"/lamp:0", "/lamp:colour:red"},
     {},
     "option '/lamp': unknown lamp selector 'colour:red' (N, serial:S, port:P, all, or a device path)"},
    {{"/lamp:serial:"}, {}, "option '/lamp': lamp selector 'serial:' needs a serial number"},
    {{"/lamp:0,"}, {}, "option '/lamp': empty lamp selector in '0,'"},
    {{"/lamp:10000"}, {}, "option '/lamp': lamp index '10000' is out of range (at most 9999)"},
};

TEST(LampOption, ReadsTheSelectorsInTheSharedGrammar) {
    for (const Read& c : kReads) {
        const std::string line = testing::PrintToString(c.arguments);
        const tavirel::SelectorParse read = readLampOption(c.arguments);
        EXPECT_EQ(read.error, c.error) << line;
        std::vector<std::string> written;
        for (const LampSelector& selector : read.selectors) written.push_back(selector.text);
        EXPECT_EQ(written, c.selectors) << line;
    }
}

}  // namespace
