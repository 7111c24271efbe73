#include "online/web/curl_library.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/testing/http_server.h"
#include "host/thread/thread.h"
#include "online/web/http_client.h"

using host::testing::HttpScriptedReply;
using host::testing::LoopbackHttpServer;

namespace {

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

std::string mapped_files() {
    std::ifstream in("/proc/self/maps");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A library that cannot be opened and one that opens but lacks the functions: the table is refused
// and the reason named once, however many threads ask at the same time and however often.
TEST(CurlLibrary, AMissingLibraryOrFunctionIsReportedOnceAndGivesNoTable) {
    struct Case {
        const char* file;
        const char* reason;  // part of the loader's own words
    } cases[] = {
        {"libdoes-not-exist.so", "cannot open shared object file"},
        {"libc.so.6", "undefined symbol: curl_easy_init"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CurlLibrary library(c.file);
        testing::internal::CaptureStderr();
        std::vector<std::thread> askers;
        static const CurlFunctions kUnasked{};
        std::vector<const CurlFunctions*> seen(4, &kUnasked);
        for (size_t i = 0; i < seen.size(); ++i) askers.emplace_back([&, i] { seen[i] = library.functions(); });
        for (std::thread& t : askers) t.join();
        const CurlFunctions* again = library.functions();
        const std::string err = testing::internal::GetCapturedStderr();
        for (const CurlFunctions* f : seen) EXPECT_EQ(f, nullptr);
        EXPECT_EQ(again, nullptr);
        const std::string head = std::string("HTTP client: ") + c.file + " could not be loaded: ";
        EXPECT_EQ(count_of(err, head), 1u) << err;
        EXPECT_EQ(count_of(err, "\n"), 1u) << err;
        EXPECT_NE(err.find(c.reason, head.size()), std::string::npos) << err;
    }
}

TEST(CurlLibrary, ThePresentLibraryGivesAFullTableThatDrivesIt) {
    CurlLibrary library(kCurlLibraryName);
    testing::internal::CaptureStderr();
    const CurlFunctions* f = library.functions();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(library.functions(), f);
#define CURL_LIBRARY_CHECK(member, symbol) EXPECT_NE(f->member, nullptr) << #symbol;
    CURL_LIBRARY_FUNCTIONS(CURL_LIBRARY_CHECK)
#undef CURL_LIBRARY_CHECK
    EXPECT_NE(mapped_files().find("/libcurl.so.4"), std::string::npos);
    // The table drives the library: a header list round trip and a handle with an option set.
    curl_slist* list = f->slist_append(nullptr, "X-One: 1");
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->data, "X-One: 1");
    f->slist_free_all(list);
    CURL* easy = f->easy_init();
    ASSERT_NE(easy, nullptr);
    EXPECT_EQ(f->easy_setopt(easy, CURLOPT_URL, "http://127.0.0.1:1/"), CURLE_OK);
    long status = -1;
    EXPECT_EQ(f->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status), CURLE_OK);
    EXPECT_EQ(status, 0);  // nothing performed yet
    f->easy_cleanup(easy);
}

// A client over a library that cannot be loaded fails each request with the transport failure
// (detail 2, libcurl's "failed to initialise") instead of crashing, sends nothing, frees every
// sink, and names the library once for all its requests.
TEST(CurlLibrary, AClientWithoutTheLibraryFailsEachRequestAsATransportFailure) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    HttpScriptedReply reply;
    reply.body = "never";
    server.queue_reply(reply);
    CurlLibrary missing("libdoes-not-exist.so");
    HttpClient client(missing);
    testing::internal::CaptureStderr();
    client.start();
    HttpResponseSink sinks[3];
    for (HttpResponseSink& s : sinks) s.capacity = 64;
    HttpRequest* requests[] = {
        client.get(server.url("/a").c_str(), &sinks[0], "X-One: 1", nullptr, 0),
        client.post(server.url("/b").c_str(), &sinks[1], "", "body", 4),
        client.put(server.url("/c").c_str(), &sinks[2], nullptr, "body", 4),
    };
    for (HttpRequest* r : requests) {
        ASSERT_NE(r, nullptr);
        for (int i = 0; i < 2500 && !r->is_done(); ++i) host::sleep_ms(2);
        ASSERT_TRUE(r->is_done());
        EXPECT_EQ(r->error(), (NetResult{0x10001, 2}));
        EXPECT_FALSE(r->succeeded());
        r->cancel();
    }
    client.stop();
    const std::string err = testing::internal::GetCapturedStderr();
    for (const HttpResponseSink& s : sinks) {
        EXPECT_FALSE(s.busy.load());
        EXPECT_EQ(s.received.load(), 0);
    }
    EXPECT_EQ(count_of(err, "HTTP client: libdoes-not-exist.so could not be loaded: "), 1u) << err;
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
