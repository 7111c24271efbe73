#pragma once
// A seeded loopback relay between two datagram endpoints A and B: A sends to face_a(), the relay
// forwards from face_b() to B, and back. Per direction it drops, duplicates and delays
// datagrams (a jittered delay reorders them), and counts what it saw. Datagrams from any address
// other than the endpoint a face serves are dropped and counted. Driven by pump() from the test's
// own loop: no thread.
#include <cstdint>
#include <vector>

namespace host::testing {

struct RelayDirection {
    // Settings.
    double loss = 0.0;       // share dropped
    double duplicate = 0.0;  // share sent twice
    double delay_s = 0.0;    // base delay
    double jitter_s = 0.0;   // extra delay drawn in [0, jitter)
    // Counts.
    int64_t received = 0;
    int64_t dropped = 0;
    int64_t duplicated = 0;
    int64_t delivered = 0;
    int64_t delivered_bytes = 0;
    int64_t strangers = 0;  // datagrams from an address the face does not serve
    // Arrival times (seconds on the relay clock) and sizes of what reached the relay.
    std::vector<std::pair<double, int32_t>> arrivals;
};

class DatagramRelay {
public:
    explicit DatagramRelay(uint64_t seed);
    ~DatagramRelay();
    DatagramRelay(const DatagramRelay&) = delete;
    DatagramRelay& operator=(const DatagramRelay&) = delete;

    // Binds both faces on 127.0.0.1 and serves the two endpoints (128-byte socket addresses).
    bool open(const void* endpoint_a, const void* endpoint_b);
    // Addresses the endpoints send to: A sends to face_a, B to face_b.
    const uint8_t* face_a() const { return face_a_address_; }
    const uint8_t* face_b() const { return face_b_address_; }

    // Reads what waits on both faces and sends what is due; `now_s` is the caller's clock.
    void pump(double now_s);
    // Datagrams held for later delivery.
    int32_t held() const { return static_cast<int32_t>(held_.size()); }

    RelayDirection a_to_b;
    RelayDirection b_to_a;

private:
    struct Held {
        double due;
        bool to_b;
        std::vector<uint8_t> bytes;
    };
    double next_unit();
    void read_face(uint64_t socket, const uint8_t* expected_from, bool to_b, RelayDirection& d, double now_s);

    uint64_t state_;
    uint64_t face_a_ = 0, face_b_ = 0;
    uint8_t face_a_address_[128] = {};
    uint8_t face_b_address_[128] = {};
    uint8_t endpoint_a_[128] = {};
    uint8_t endpoint_b_[128] = {};
    std::vector<Held> held_;
};

}  // namespace host::testing
