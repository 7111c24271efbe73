/*
 * Delays, drops and rate-limits outgoing datagrams before they reach the carrier or socket. offer
 * draws for loss, then accept either lets the datagram go at once or copies it into the queue,
 * from which update later releases it in order. Both paths record sends in history_, whose recent
 * sizes are what the bandwidth is measured against. The owner has to keep calling update, since
 * nothing else sends a held datagram or trims the history.
 */
#include "online/net/net_simulator.h"

#include <cstdlib>
#include <cstring>

#include "geometry/random.h"
#include "host/net/sockets.h"
#include "host/thread/thread.h"

namespace {
const int64_t g_start_counter = host::perf_counter();
}

int64_t NetSimulator::now_us() {
    const int64_t counter = host::perf_counter();
    int64_t start = g_start_counter;
    if (start >= counter) start = -start;
    const int64_t d = counter - start;
    const int64_t f = host::perf_frequency();
    // Whole seconds and the remainder are scaled separately to keep the products small on long
    // runs: 25,000,003 ticks at 10,000,000 a second give 2,000,000 + 500,000 microseconds.
    return d / f * 1000000 + (d % f) * 1000000 / f;
}

NetSimulator::NetSimulator() = default;

NetSimulator::~NetSimulator() {
    for (Held& h : queue_) std::free(h.data);
}

bool NetSimulator::offer(const NetAddress* destination, const uint8_t* data, int32_t size, uint64_t* out_error) {
    *out_error = 0;
    const float u = lcg31_next_unit(random_state);
    if (u < loss) {
        ++dropped_by_loss;
        return true;
    }
    if (!accept(destination, data, size)) return true;
    HistoryEntry& e = record_send();
    e.send_time_us = now_us();
    e.size = size;
    *out_error = send(destination, data, size);
    return *out_error == 0;
}

bool NetSimulator::accept(const NetAddress* destination, const uint8_t* data, int32_t size) {
    const int64_t now = now_us();
    // Once datagrams are waiting, a new one has to queue behind them even without latency, or it
    // would overtake them.
    if (queue_.empty() && latency_us <= 0) {
        if (bandwidth < 0) return true;
        int64_t sum = 0;
        for (const HistoryEntry& e : history_)
            if (latency_us + now - e.send_time_us < 1000000) sum += e.size + kSimulatorPacketOverhead;
        // The total must stay strictly below the limit: at 1000 with 528 already counted, 443
        // bytes make 999 and go, 444 make 1000 and are held.
        if (bandwidth < 0 || size + kSimulatorPacketOverhead + sum < bandwidth) return true;
    }
    if (static_cast<int32_t>(queue_.size()) >= capacity_) {
        // An empty queue has nothing to evict, so a capacity of 0, the default, drops the new
        // datagram under every policy.
        if (queue_.empty() || (overflow_policy != kSimulatorDropOldest && overflow_policy != kSimulatorDropRandom)) {
            ++dropped_by_overflow;
            return false;
        }
        const size_t index = overflow_policy == kSimulatorDropOldest
                                 ? 0
                                 : static_cast<size_t>(lcg31_advance(random_state) % static_cast<int32_t>(queue_.size()));
        drop_held(index);
        ++dropped_by_overflow;
    }
    // Keeps the arrival time, not the release time, so a later latency change also applies to
    // datagrams already waiting.
    Held h{now, destination ? *destination : NetAddress(), destination != nullptr, nullptr, size};
    h.data = static_cast<uint8_t*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
    if (!h.data) return false;
    if (size > 0) std::memcpy(h.data, data, static_cast<size_t>(size));
    queue_.push_back(std::move(h));
    return false;
}

void NetSimulator::drop_held(size_t index) {
    // Held does not free its buffer itself; erasing alone would leak it.
    std::free(queue_[index].data);
    queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(index));
}

NetSimulator::HistoryEntry& NetSimulator::record_send() {
    history_.push_back(HistoryEntry{0, 0});
    return history_.back();
}

uint64_t NetSimulator::send(const NetAddress* destination, const uint8_t* data, int32_t size) {
    if (carrier) return carrier->carry(destination, data, size);
    int32_t sent = 0;
    if (!destination) return host::kSocketInvalid;
    const uint32_t code = host::udp_send_to(socket, destination->socket_address, data, size, &sent);
    if (code != 0) return code;
    return sent == size ? 0 : host::kSocketFailed;
}

void NetSimulator::update() {
    const int64_t now = now_us();
    int64_t sum = 0;
    size_t kept = 0;
    for (size_t i = 0; i < history_.size(); ++i) {
        if (latency_us + now - history_[i].send_time_us > 1000000) continue;
        sum += history_[i].size + kSimulatorPacketOverhead;
        history_[kept++] = history_[i];
    }
    history_.resize(kept);
    while (!queue_.empty()) {
        Held& h = queue_.front();
        // The sum starts from the recent history and grows with each release, so a single call
        // cannot burst past the limit. Only the head is tested: while it waits, everything behind
        // it waits too.
        sum += h.size + kSimulatorPacketOverhead;
        if (!((bandwidth < 0 || sum < bandwidth) && latency_us + h.hold_time_us <= now)) break;
        history_.push_back(HistoryEntry{now, h.size});
        const uint64_t code = send(h.has_destination ? &h.destination : nullptr, h.data, h.size);
        // Retry-later leaves the datagram at the head and takes back its history entry; after any
        // other result it is removed.
        if (code == host::kSocketRetryLater) {
            history_.pop_back();
            break;
        }
        drop_held(0);
    }
}

int32_t NetSimulator::held_bytes() const {
    int64_t sum = 0;
    for (const HistoryEntry& e : history_) sum += e.size + kSimulatorPacketOverhead;
    for (const Held& h : queue_) sum += h.size + kSimulatorPacketOverhead;
    return static_cast<int32_t>(sum);
}

bool NetSimulator::reserve_queue(int32_t capacity) {
    if (capacity <= 0) {
        capacity_ = capacity;
        return true;
    }
    if (static_cast<int32_t>(queue_.size()) > capacity) {
        // Shrinking gives up the newest datagrams, those at the back.
        for (size_t i = static_cast<size_t>(capacity); i < queue_.size(); ++i) std::free(queue_[i].data);
        queue_.resize(static_cast<size_t>(capacity));
    }
    queue_.reserve(static_cast<size_t>(capacity));
    capacity_ = capacity;
    return true;
}
