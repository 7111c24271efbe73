// One whole process of the engine's HTTP client: fetches a URL the given number of times, one
// request after the other, as the web services do, and prints the bytes received. The comparison
// with the curl tool fetching the same URL as often in one process, against the same local server,
// is bench/http/compare.sh.
//   bench_http_client_fetch URL COUNT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "online/web/http_client.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s URL COUNT\n", argv[0]);
        return 2;
    }
    const char* url = argv[1];
    const int count = std::atoi(argv[2]);
    HttpResponseSink sink;
    sink.capacity = 1 << 20;
    HttpClient client;
    client.start();
    long long bytes = 0;
    for (int i = 0; i < count; ++i) {
        HttpRequest* request = client.get(url, &sink, nullptr, nullptr, 0);
        if (!request) return 1;
        // Polled as a frame loop polls, not in a busy loop: the client's worker shares the machine.
        while (!request->is_done()) std::this_thread::sleep_for(std::chrono::microseconds(100));
        const bool ok = request->succeeded();
        request->cancel();
        while (sink.busy.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (!ok) {
            std::fprintf(stderr, "request %d failed\n", i);
            return 1;
        }
        bytes += sink.received.load();
    }
    client.stop();
    std::printf("%lld bytes in %d requests\n", bytes, count);
    return 0;
}
