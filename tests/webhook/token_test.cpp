// The token file as users write it, and the Authorization header checked
// against it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "signals/webhook/token.h"

namespace tavirel::webhook {
namespace {

namespace fs = std::filesystem;

class TokenFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tavirel-token-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& content,
                   fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
        const fs::path path = dir_ / "token";
        std::ofstream(path, std::ios::binary) << content;
        fs::permissions(path, perms);
        return path;
    }

    fs::path dir_;
};

TEST_F(TokenFile, ReadsOneLine) {
    const struct {
        std::string content;
        std::string token;
    } cases[] = {
        {"0123456789abcdef", "0123456789abcdef"},
        {"0123456789abcdef\n", "0123456789abcdef"},
        {"Zm9vYmFyYmF6cXV4cXV1eA==\n", "Zm9vYmFyYmF6cXV4cXV1eA=="},
    };
    for (const auto& c : cases) {
        const ReadToken read = readTokenFile(write(c.content));
        ASSERT_TRUE(read.token) << read.error;
        EXPECT_EQ(*read.token, c.token);
    }
}

TEST_F(TokenFile, RefusesWhatIsNoToken) {
    const std::string named = "token file '" + (dir_ / "token").string() + "'";
    const struct {
        std::string content;
        std::string error;
    } cases[] = {
        {"", named + " is empty"},
        {"\n", named + " is empty"},
        {"0123456789abcdef\n\n", named + " must hold one line of printable ASCII without spaces"},
        {"0123456789abcdef\r\n", named + " must hold one line of printable ASCII without spaces"},
        {"01234567 89abcdef", named + " must hold one line of printable ASCII without spaces"},
        {"0123456789abcdef\nsecond", named + " must hold one line of printable ASCII without spaces"},
        {"short", named + " holds fewer than 16 characters"},
        {std::string(1025, 'a'), named + " is longer than 1024 bytes"},
    };
    for (const auto& c : cases) {
        const ReadToken read = readTokenFile(write(c.content));
        EXPECT_FALSE(read.token) << c.content;
        EXPECT_EQ(read.error, c.error);
        // The error names the file, never what it holds.
        if (c.content.size() > 4) {
            EXPECT_EQ(read.error.find(c.content.substr(0, 5)), std::string::npos);
        }
    }
}

TEST_F(TokenFile, RefusesAFileOthersCanRead) {
    const fs::path path = write("0123456789abcdef", fs::perms::owner_read | fs::perms::others_read);
    EXPECT_EQ(readTokenFile(path).error,
              "token file '" + path.string() + "' can be read or written by others (chmod o-rw it)");
}

TEST_F(TokenFile, RefusesWhatIsNoRegularFile) {
    EXPECT_EQ(readTokenFile(dir_).error, "token file '" + dir_.string() + "' is not a regular file");
    EXPECT_EQ(readTokenFile("/dev/zero").error, "token file '/dev/zero' is not a regular file");
    EXPECT_EQ(readTokenFile(dir_ / "missing").error,
              "cannot open token file '" + (dir_ / "missing").string() + "': No such file or directory");
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readTokenFile(fifo).error, "token file '" + fifo.string() + "' is not a regular file");
}

TEST(Bearer, MatchesTheExactTokenOnly) {
    const std::string token = "0123456789abcdef";
    const struct {
        std::string header;
        bool matches;
    } cases[] = {
        {"Bearer 0123456789abcdef", true},
        {"bearer 0123456789abcdef", true},
        {"BEARER 0123456789abcdef", true},
        {"Bearer 0123456789abcdeF", false},
        {"Bearer 0123456789abcde", false},
        {"Bearer 0123456789abcdef0", false},
        {"Bearer  0123456789abcdef", false},
        {"Bearer ", false},
        {"Bearer", false},
        {"", false},
        {"Basic 0123456789abcdef", false},
        {"0123456789abcdef", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bearerMatches(c.header, token), c.matches) << "'" << c.header << "'";
}

}  // namespace
}  // namespace tavirel::webhook
