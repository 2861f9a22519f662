// The Windows listener's reading of a request head, run natively: what it
// hands the routes (the path without its query, escapes decoded, the first
// of a repeated field) and every head it refuses before the routes see it.
#include "signals/webhook/http_head.h"

#include <gtest/gtest.h>

#include <string>

namespace tavirel::webhook {
namespace {

TEST(HttpHead, ReadsWhatTheRoutesNeed) {
    const HeadRead read = readRequestHead(
        "PUT /signals/de%70loy?x=1 HTTP/1.1\r\nHost: 127.0.0.1:8787\r\nAuthorization:  Bearer abc \r\n"
        "content-type: application/json\r\nX-Twice: one\r\nx-twice: two\r\nContent-Length: 20");
    ASSERT_TRUE(read.head) << read.error;
    EXPECT_EQ(read.head->method, "PUT");
    EXPECT_EQ(read.head->path, "/signals/deploy");
    EXPECT_EQ(read.head->field("authorization"), "Bearer abc");
    EXPECT_EQ(read.head->field("content-type"), "application/json");
    EXPECT_EQ(read.head->field("content-length"), "20");
    EXPECT_EQ(read.head->field("x-twice"), "one");
    EXPECT_EQ(read.head->field("transfer-encoding"), std::nullopt);
}

// What both servers hand the routes: the first of each field, and a second
// Content-Length seen only when it differs (a body whose end is in doubt).
TEST(HttpHead, TheRoutesSeeTheFirstFieldAndDifferingLengths) {
    struct Case {
        const char* text;
        bool lengthsDiffer;
        bool chunked;
    };
    for (const Case& c :
         {Case{"PUT /s HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2", false, false},
          Case{"PUT /s HTTP/1.1\r\nContent-Length: 2\r\ncontent-length: 3", true, false},
          Case{"PUT /s HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 2", false, true}}) {
        const HeadRead read = readRequestHead(c.text);
        ASSERT_TRUE(read.head) << read.error;
        const Head head = routesHead(*read.head);
        EXPECT_EQ(head.method, "PUT") << c.text;
        EXPECT_EQ(head.path, "/s") << c.text;
        EXPECT_EQ(head.contentLength, "2") << c.text;
        EXPECT_EQ(head.lengthsDiffer, c.lengthsDiffer) << c.text;
        EXPECT_EQ(head.chunked, c.chunked) << c.text;
    }
    const HeadRead read = readRequestHead(
        "GET /state HTTP/1.1\r\nHost: 127.0.0.1:8787\r\nAuthorization: Bearer abc\r\nContent-Type: "
        "text/plain");
    ASSERT_TRUE(read.head) << read.error;
    const Head head = routesHead(*read.head);
    EXPECT_EQ(head.host, "127.0.0.1:8787");
    EXPECT_EQ(head.authorization, "Bearer abc");
    EXPECT_EQ(head.contentType, "text/plain");
    EXPECT_EQ(head.contentLength, std::nullopt);
    EXPECT_FALSE(head.lengthsDiffer || head.chunked);
}

TEST(HttpHead, BareLineFeedsAndHttp10AreTaken) {
    const HeadRead read = readRequestHead("GET /state HTTP/1.0\nAuthorization: Bearer abc");
    ASSERT_TRUE(read.head) << read.error;
    EXPECT_EQ(read.head->path, "/state");
    EXPECT_EQ(read.head->field("authorization"), "Bearer abc");
    // A '%' without two hex digits stays as it is.
    EXPECT_EQ(readRequestHead("GET /a%2 HTTP/1.1").head->path, "/a%2");
    EXPECT_EQ(readRequestHead("GET /a%zz HTTP/1.1").head->path, "/a%zz");
}

TEST(HttpHead, RefusesWhatIsNoRequestHead) {
    const struct {
        std::string head;
        unsigned status;
        std::string error;
    } cases[] = {
        {"", 400, "malformed request line"},
        {"GET /state", 400, "malformed request line"},
        {"GET  /state HTTP/1.1", 400, "malformed request line"},
        {"GET /state HTTP/1.1 x", 400, "malformed request line"},
        {"G(T /state HTTP/1.1", 400, "malformed method"},
        {"GET /state HTTP/2.0", 505, "HTTP version not supported"},
        {"GET /state FTP/1.0", 400, "malformed request line"},
        {"GET state HTTP/1.1", 400, "the target is not a path"},
        {"GET http://x/state HTTP/1.1", 400, "the target is not a path"},
        {"GET /st\x01te HTTP/1.1", 400, "a control character in the target"},
        {"GET /state HTTP/1.1\r\n folded: no", 400, "a folded header line"},
        {"GET /state HTTP/1.1\r\nNo colon", 400, "malformed header line"},
        {"GET /state HTTP/1.1\r\nSpace before : colon", 400, "malformed header line"},
        {"GET /state HTTP/1.1\r\nX: a\x1b[2Jb", 400, "a control character in a header"},
        {std::string("GET /state HTTP/1.1\r\nX: a\0b", 27), 400, "a NUL in the request head"},
    };
    for (const auto& c : cases) {
        const HeadRead read = readRequestHead(c.head);
        EXPECT_FALSE(read.head) << testing::PrintToString(c.head);
        EXPECT_EQ(read.status, c.status) << testing::PrintToString(c.head);
        EXPECT_EQ(read.error, c.error) << testing::PrintToString(c.head);
    }
}

TEST(HttpHead, TheLongestHeadAtTheLimitAndOnePast) {
    const std::string start = "GET /state HTTP/1.1\r\nX: ";
    const std::string atLimit = start + std::string(kMaxHead - start.size(), 'a');
    EXPECT_TRUE(readRequestHead(atLimit).head);
    const HeadRead past = readRequestHead(atLimit + "a");
    EXPECT_FALSE(past.head);
    EXPECT_EQ(past.error, "request head longer than 8192 bytes");
}

TEST(HttpHead, TheHeadEndsAtItsEmptyLine) {
    EXPECT_EQ(endOfHead("GET / HTTP/1.1\r\nA: b\r\n\r\nbody"), 24u);
    EXPECT_EQ(endOfHead("GET / HTTP/1.1\nA: b\n\nbody"), 21u);
    EXPECT_EQ(endOfHead("GET / HTTP/1.1\r\nA: b\r\n"), std::nullopt);
    EXPECT_EQ(endOfHead("GET / HTTP/1.1\r\nA: b\r\n\r"), std::nullopt);
}

}  // namespace
}  // namespace tavirel::webhook
