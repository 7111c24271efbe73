#pragma once
// Sits between a datagram link and its carrier and makes a good network behave like a poor one:
// drops a share of the outgoing datagrams, delays them by a fixed latency and limits the bytes
// sent per second, holding back what exceeds the limit in a bounded queue. Every size counted
// against the bandwidth is the datagram's size plus 28 bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "online/net/net_address.h"

constexpr int32_t kSimulatorPacketOverhead = 28;

// Overflow policies of a full delay queue.
constexpr uint8_t kSimulatorDropOldest = 0;
constexpr uint8_t kSimulatorDropRandom = 2;
// Any other value drops the new datagram.

// Where a simulator puts released datagrams; the socket carrier by default.
class DatagramCarrier {
public:
    virtual ~DatagramCarrier() = default;
    // 0 when sent; a 64-bit error code otherwise (0x20010: try again later).
    virtual uint64_t carry(const NetAddress* destination, const uint8_t* data, int32_t size) = 0;
    // The next arrived packet of a platform carrier: *out_more false when none is waiting.
    virtual uint64_t next_incoming(NetAddress* out_from, uint8_t* buffer, int32_t capacity, int32_t* out_size,
                                   bool* out_more) {
        (void)out_from, (void)buffer, (void)capacity, (void)out_size;
        *out_more = false;
        return 0;
    }
};

struct LuaBoundClass;
// Scripts read and change the loss, latency and bandwidth of a simulator an owner hands out.
extern LuaBoundClass g_net_simulator_class;

class NetSimulator {
public:
    struct HistoryEntry {
        int64_t send_time_us;
        int32_t size;
    };
    struct Held {
        int64_t hold_time_us;
        NetAddress destination;
        bool has_destination;
        uint8_t* data;
        int32_t size;
    };

    NetSimulator();
    ~NetSimulator();
    NetSimulator(const NetSimulator&) = delete;
    NetSimulator& operator=(const NetSimulator&) = delete;

    // Offers one outgoing datagram: drawn against the loss first, then accepted or held. True
    // with *out_error 0 when the link may count it as sent (also when it was dropped or held).
    bool offer(const NetAddress* destination, const uint8_t* data, int32_t size, uint64_t* out_error);
    // True when the datagram may go out now; false when it was held (or dropped by the policy).
    bool accept(const NetAddress* destination, const uint8_t* data, int32_t size);
    HistoryEntry& record_send();
    // Puts one datagram on the carrier.
    uint64_t send(const NetAddress* destination, const uint8_t* data, int32_t size);
    // Releases the datagrams that are due.
    void update();
    int32_t held_bytes() const;
    int32_t held_count() const { return static_cast<int32_t>(queue_.size()); }
    bool reserve_queue(int32_t capacity);

    // Microseconds on the performance counter since start-up.
    static int64_t now_us();

    // Settings.
    int64_t latency_us = 0;
    int32_t random_state = 0;
    int32_t bandwidth = -1;  // bytes per second; below 0 unlimited
    uint8_t overflow_policy = kSimulatorDropOldest;
    float loss = 0.0f;
    uint64_t socket = 0;
    DatagramCarrier* carrier = nullptr;  // null: the socket above

    // Script-facing setters.
    // Saturating: NaN and negative latencies are none, one past 64 bits of microseconds the most.
    void set_latency_seconds(double seconds) {
        const double us = seconds * kLatencyScale;
        latency_us = !(us > 0.0) ? 0 : us >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(us);
    }
    // kbit/s as bytes a second, to the nearest byte (2.5 kbit/s is 313 a second); below 0 unlimited.
    void set_bandwidth_kbits(double kbits) {
        bandwidth = kbits < 0 ? -1
                              : static_cast<int32_t>(std::llround(std::min(kbits, static_cast<double>(kBandwidthLimitKbits)) * 125.0));
    }
    static constexpr int32_t kBandwidthLimitKbits = 10000000;
    static constexpr double kLatencyScale = 1000000.0;  // script latency is in seconds

    // Counts kept for tests and statistics.
    int64_t dropped_by_loss = 0;
    int64_t dropped_by_overflow = 0;

private:
    void drop_held(size_t index);
    std::vector<HistoryEntry> history_;
    std::vector<Held> queue_;
    int32_t capacity_ = 0;
};
