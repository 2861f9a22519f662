// tavirel-mqtt's checks of option values and of the password file, against
// literal cases: what libmosquitto refuses, host names and IPv6 literals, and
// password files of every kind the file system can hand over.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "mqtt/option_checks.h"
#include "mqtt/password_file.h"

namespace tavirel::mqtt {
namespace {

TEST(OptionChecks, MqttStringsAsLibmosquittoTakesThem) {
    const struct {
        std::string text;
        bool taken;
    } cases[] = {
        {"desk-7", true},
        {"caf\xc3\xa9", true},         // é
        {"\xe2\x82\xac", true},        // €
        {"\xf0\x9f\x92\xa1", true},    // U+1F4A1
        {"a\x01", false},              // C0 control
        {"a\x1b[2J", false},           // ESC
        {"a\x7f", false},              // DEL
        {"a\xc2\x85", false},          // U+0085, a C1 control
        {"a\xc2\x9f", false},          // U+009F, the last C1 control
        {"\xc2\xa0", true},            // U+00A0, just after them
        {"a\xef\xbf\xbe", false},      // U+FFFE, a noncharacter
        {"a\xef\xbf\xbf", false},      // U+FFFF
        {"a\xef\xb7\x90", false},      // U+FDD0
        {"a\xef\xb7\xaf", false},      // U+FDEF
        {"a\xef\xb7\xb0", true},       // U+FDF0
        {"a\xf0\x9f\xbf\xbe", false},  // U+1FFFE
        {"a\xff", false},              // not UTF-8
        {"a\xc0\xaf", false},          // overlong
        {"a\xed\xa0\x80", false},      // surrogate
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mqttStringProblem(c.text).empty(), c.taken) << "[" << c.text << "]";
    }
}

TEST(OptionChecks, TopicPrefixes) {
    EXPECT_EQ(topicPrefixProblem("tavirel/office"), "");
    EXPECT_NE(topicPrefixProblem("a/+"), "");
    EXPECT_NE(topicPrefixProblem("a#"), "");
    EXPECT_NE(topicPrefixProblem("home\xef\xbf\xbf"), "");
}

TEST(OptionChecks, BrokerHosts) {
    const struct {
        std::string host;
        bool ipv6;
        bool name;
    } cases[] = {
        {"::1", true, false},
        {"fe80::1%eth0", true, false},
        {"2001:db8::8a2e:370:7334", true, false},
        {"::ffff:192.0.2.1", true, false},
        {":::::", false, false},
        {"1:2:3:4:5:6:7:8:9", false, false},
        {"fe80::1%", false, false},
        {"fe80::1%e th", false, false},
        {"12345::", false, false},
        {"broker", false, true},
        {"broker.example.org", false, true},
        {"broker.example.org.", false, true},
        {"192.0.2.1", false, true},
        {"my_broker-2", false, true},
        {"", false, false},
        {"-broker", false, false},
        {"broker-", false, false},
        {"a..b", false, false},
        {".broker", false, false},
        {"bro ker", false, false},
        {std::string(63, 'a') + ".b", false, true},
        {std::string(64, 'a') + ".b", false, false},
        // 253 bytes, the most a name may have, and one more
        {std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
             std::string(61, 'd'),
         false, true},
        {std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
             std::string(62, 'd'),
         false, false},
        {std::string(254, 'a'), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isIpv6Literal(c.host), c.ipv6) << "[" << c.host << "]";
        EXPECT_EQ(isHostName(c.host), c.name) << "[" << c.host << "]";
    }
}

class PasswordFile : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/password-test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string write(const std::string& content) {
        const std::string path = dir_ + "/password";
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string dir_;
};

TEST_F(PasswordFile, TheOneLineWithOrWithoutItsEnding) {
    const struct {
        std::string content;
        std::string password;
    } cases[] = {
        {"s3cret", "s3cret"},
        {"s3cret\n", "s3cret"},
        {"s3cret\r\n", "s3cret"},
        {" spaces kept \n", " spaces kept "},
        {std::string(65535, 'p') + "\n", std::string(65535, 'p')},
        {std::string(65535, 'p') + "\r\n", std::string(65535, 'p')},
    };
    for (const auto& c : cases) {
        const PasswordRead read = readPasswordFile(write(c.content));
        ASSERT_TRUE(read.password) << read.problem;
        EXPECT_EQ(*read.password, c.password);
    }
}

TEST_F(PasswordFile, RefusedWithTheReason) {
    const struct {
        std::string content;
        std::string problem;
    } cases[] = {
        {"", "the password is empty"},
        {"\n", "the password is empty"},
        {"\r\n", "the password is empty"},
        {std::string("pass\0word\n", 10), "it holds a NUL byte"},
        {"first\nsecond\n", "it holds more than one line"},
        {"first\n\n", "it holds more than one line"},
        {"pass\rword", "it holds more than one line"},
        {std::string(65536, 'p'), "the password is longer than MQTT carries (65535 bytes)"},
        {std::string(65538, 'p'), "it is larger than a password line (65537 bytes)"},
    };
    for (const auto& c : cases) {
        const PasswordRead read = readPasswordFile(write(c.content));
        EXPECT_FALSE(read.password);
        EXPECT_EQ(read.problem, c.problem);
    }
}

TEST_F(PasswordFile, OnlyARegularFile) {
    EXPECT_EQ(readPasswordFile(dir_).problem, "it is not a regular file");
    EXPECT_EQ(readPasswordFile("/dev/zero").problem, "it is not a regular file");
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readPasswordFile(fifo).problem, "it is not a regular file") << "and start-up does not wait";
    EXPECT_EQ(readPasswordFile(dir_ + "/absent").problem, "cannot open it: No such file or directory");
}

TEST_F(PasswordFile, WorldReadableIsTold) {
    const std::string path = write("s3cret\n");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    EXPECT_FALSE(readPasswordFile(path).worldReadable);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    EXPECT_TRUE(readPasswordFile(path).worldReadable);
}

TEST(Password, FromTheEnvironment) {
    EXPECT_EQ(passwordProblem("x"), "");
    EXPECT_EQ(passwordProblem(std::string(65535, 'x')), "");
    EXPECT_EQ(passwordProblem(""), "the password is empty");
    EXPECT_EQ(passwordProblem(std::string(65536, 'x')),
              "the password is longer than MQTT carries (65535 bytes)");
}

}  // namespace
}  // namespace tavirel::mqtt
