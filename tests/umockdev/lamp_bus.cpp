// lamp_bus LOG_DIRECTORY
// An emulated HID bus that other programs join, for test suites that run a
// whole session of programs against it (Wine: tests/wine/lamp_session.py).
// Any process started with this bus's LD_PRELOAD and UMOCKDEV_DIR (printed at
// start as "env NAME=VALUE" lines, then "ready") sees its devices; their nodes
// are idle pseudo-terminals, which programs that poll a node for input need.
// Every report transfer is logged per device in LOG_DIRECTORY (see
// LampTestbed::logTransfersTo).
//
// Commands on stdin, one per line; each is answered on stdout with "ok" and a
// value, or "error" and why:
//   lamp LAYOUT PRODUCT [SERIAL [PORT]]  plug a lamp in, with that serial ("-":
//                                    none) at that port ("3-1.4")  -> ok /dev/hidrawN
//   device VENDOR PRODUCT PAGE USAGE plug another interface   -> ok /dev/hidrawN
//   emulate blink1|luxafor-flag|busylight-omega|blynclight|status-indicator|blinkstick|blinkstick-multi
//                                           another maker's lamp -> ok /dev/hidrawN
//   unplug NODE | replug NODE        pull out / put back, with the uevents
//   plug-back-anew NODE              an unplugged lamp back at the next node, dark
//                                    (LampTestbed::plugBackAnew) -> ok /dev/hidrawN
//   info NODE B0 ... B15             the lamp's reply to the info read
//   refuse-info NODE 0|1             the lamp stalls the info read
//   fail-write NODE N                the N-th write from now fails (others pass)
// Numbers may be written in hex (0x...). The bus ends when stdin closes.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/umockdev/lamp_testbed.h"

namespace {

using tavirel::testbed::LampTestbed;

std::uint16_t number16(std::istringstream& in) {
    std::string word;
    if (!(in >> word)) throw std::invalid_argument("a number is missing");
    const unsigned long value = std::stoul(word, nullptr, 0);
    if (value > 0xFFFF) throw std::out_of_range(word + " is too large");
    return static_cast<std::uint16_t>(value);
}

std::string word(std::istringstream& in) {
    std::string text;
    if (!(in >> text)) throw std::invalid_argument("an argument is missing");
    return text;
}

std::string obey(LampTestbed& bed, const std::string& line) {
    std::istringstream in(line);
    const std::string verb = word(in);
    if (verb == "lamp") {
        const std::uint16_t layout = number16(in);
        const std::uint16_t product = number16(in);
        LampTestbed::UsbPlace place;
        if (std::string serial; in >> serial) {
            place.serial = serial == "-" ? std::string() : serial;
            in >> place.port;
        }
        return bed.addLamp(layout, product, place);
    }
    if (verb == "device") {
        const std::uint16_t vendor = number16(in), product = number16(in), page = number16(in);
        return bed.addDevice(vendor, product, page, number16(in));
    }
    if (verb == "emulate") {
        const std::string name = word(in);
        if (name == "blink1") return bed.addEmulation(tavirel::testbed::blink1Emulation());
        if (name == "luxafor-flag") return bed.addEmulation(tavirel::testbed::luxaforFlagEmulation());
        if (name == "busylight-omega") return bed.addEmulation(tavirel::testbed::busylightOmegaEmulation());
        if (name == "blynclight") return bed.addEmulation(tavirel::testbed::blynclightEmulation());
        if (name == "status-indicator") return bed.addEmulation(tavirel::testbed::statusIndicatorEmulation());
        if (name == "blinkstick")
            return bed.addEmulation(tavirel::testbed::blinkStickEmulation("BS000563-1.1"));
        if (name == "blinkstick-multi")
            return bed.addEmulation(tavirel::testbed::blinkStickEmulation("BS008173-3.0"));
        throw std::invalid_argument("no emulation called '" + name + "'");
    }
    const std::string node = word(in);
    if (verb == "unplug") {
        bed.unplug(node);
        return node;
    }
    if (verb == "replug") {
        bed.replug(node);
        return node;
    }
    if (verb == "plug-back-anew") return bed.plugBackAnew(node);
    if (verb == "info") {
        tavirel::LampInfo reply{};
        for (auto& byte : reply) byte = static_cast<std::uint8_t>(number16(in));
        bed.withDevice(node, [&](tavirel::sim::SimDevice& d) { d.infoReply = reply; });
        return node;
    }
    if (verb == "refuse-info") {
        const bool refuse = number16(in) != 0;
        bed.withDevice(node, [&](tavirel::sim::SimDevice& d) { d.infoReadFails = refuse; });
        return node;
    }
    if (verb == "fail-write") {
        const std::uint16_t nth = number16(in);
        bed.withDevice(node, [&](tavirel::sim::SimDevice& d) { d.failWriteAttempt = d.writeAttempts + nth; });
        return node;
    }
    throw std::invalid_argument("unknown command '" + verb + "'");
}

}  // namespace

int main(int argc, char** argv) {
    tavirel::testbed::runUnderPreload(argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: lamp_bus LOG_DIRECTORY\n");
        return 2;
    }
    LampTestbed bed(tavirel::testbed::NodeBacking::IdlePty);
    bed.logTransfersTo(argv[1]);
    for (const char* name : {"LD_PRELOAD", "UMOCKDEV_DIR"}) {
        const char* value = std::getenv(name);
        std::cout << "env " << name << '=' << (value ? value : "") << '\n';
    }
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        try {
            std::cout << "ok " << obey(bed, line) << std::endl;
        } catch (const std::exception& error) {
            std::cout << "error " << error.what() << std::endl;
        }
    }
    return 0;
}
