// HTTP replies as a hostile server sends them. Input: the bytes a loopback server writes back
// for one GET before it closes the connection: status line, header block, body, in any shape.
// The client's header reading, its body length checks, the deflate stage into the sink and the
// result all run on them. Whatever the reply, the request ends, a success leaves no more than the
// sink holds and a failure leaves nothing.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/testing/http_server.h"
#include "host/thread/thread.h"
#include "online/web/http_client.h"
#include "script/binding/compress.h"

namespace {

constexpr int32_t kSinkBytes = 4096;

struct Harness {
    host::testing::LoopbackHttpServer server;
    HttpClient client;
    std::string url;
    Harness() {
        // A peer that sends nothing for a second fails the transfer, so an input ends promptly.
        client.set_low_speed_seconds(1);
        client.start();
        url = server.url("/reply");
    }
    ~Harness() { client.stop(); }
};

Harness& harness() {
    static Harness h;
    return h;
}

}  // namespace

// The TLS library keeps state of its own for the client's worker thread until the process ends;
// the leak check at exit is not about the engine's memory there.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcrypto.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    Harness& h = harness();
    if (!h.server.ok()) fuzz::fail("the loopback server did not start");
    host::testing::HttpScriptedReply reply;
    reply.raw.assign(reinterpret_cast<const char*>(data), size);
    h.server.queue_reply(reply);

    HttpResponseSink sink;
    sink.capacity = kSinkBytes;
    HttpRequest* request = h.client.get(h.url.c_str(), &sink, "", nullptr, 0);
    fuzz::expect(request != nullptr, "the request is queued");
    for (int waited = 0; waited < 20000 && !request->is_done(); ++waited) host::sleep_ms(1);
    fuzz::expect(request->is_done(), "a reply ends its request");
    // The sink is let go before the request counts as done.
    while (sink.busy.load()) host::sleep_ms(1);
    const int32_t received = sink.received.load();
    fuzz::expect(received >= 0 && received <= kSinkBytes, "the body fits the sink");
    fuzz::expect(request->reply_bytes_held() <= static_cast<size_t>(kSinkBytes),
                 "the body grows no further than the sink");
    if (!request->succeeded()) fuzz::expect(sink.data == nullptr, "a failed reply points at no body");
    if (!request->succeeded()) fuzz::expect(received == 0, "a failed reply leaves no body");
    fuzz::expect(request->header_lines().size() <= kHttpHeaderLinesLimit, "header lines are bounded");
    for (const std::string& line : request->header_lines())
        fuzz::expect(line.size() <= kHttpHeaderLineLimit, "a header line is bounded");
    std::string value;
    (void)request->find_header(&value, kHttpEncodingHeaderName);
    fuzz::consume(value.size() + (received > 0 ? sink.data[static_cast<size_t>(received) - 1] : 0));
    request->cancel();
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    auto seed = [](const char* name, const std::string& text) {
        return FuzzSeed{name, std::vector<uint8_t>(text.begin(), text.end())};
    };
    std::vector<FuzzSeed> seeds = {
        seed("whole.txt", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Type: text/plain\r\n\r\nabc"),
        seed("to_close.txt", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nread until the peer closes"),
        seed("chunked.txt", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n3\r\nefg\r\n0\r\n\r\n"),
        seed("cut_head.txt", "HTTP/1.1 200 OK\r\nContent-Ty"),
        seed("length_past_sink.txt", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabc"),
        seed("not_found.txt", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope"),
        seed("redirect.txt", "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n"),
        // A header block that opens with a folded line, after the inputs before it had headers.
        seed("folded_first_line.txt", "HTTP/1.1 302 Found\r\n Founion: /elsewhere\r\n?ontent-Length: 0\r\n\r\n"),
    };
    // A deflated body, packed by the engine's own compressor.
    const std::string plain = "{\"status\":\"ok\",\"rows\":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]}";
    std::vector<uint8_t> packed(compress_bound(static_cast<uint32_t>(plain.size())));
    uint32_t packed_size = static_cast<uint32_t>(packed.size());
    if (compress_bytes(packed.data(), &packed_size, reinterpret_cast<const uint8_t*>(plain.data()),
                       static_cast<uint32_t>(plain.size())) == kCompressOk) {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: " +
                           std::to_string(packed_size) + "\r\n\r\n";
        head.append(reinterpret_cast<const char*>(packed.data()), packed_size);
        seeds.push_back(seed("deflate.txt", head));
    }
    return seeds;
}
