#pragma once
// The engine's monotonic clock in seconds, the time-based 16-byte identifiers stamped on records,
// and their text forms.
//
// Identifier layout (bytes): 0-1 clock sequence, big-endian, with the variant bits 1 0 on top;
// 2-7 the node (the first Ethernet adapter's address, reversed); 8-11 the low 32 bits of the
// timestamp, 12-13 its middle 16 bits, 14-15 its high 12 bits under the version number 1, each
// big-endian. The timestamp counts 100 ns units from 1582-10-15.
#include <cstdint>

#include "host/net/adapters.h"
#include "script/binding/lua_class.h"

// The performance counter's value at start-up and its ticks per second.
struct PerfClockBase {
    int64_t base;
    int64_t frequency;
};
// Captured from the host counter before the first use (a start-up initialiser runs it).
const PerfClockBase& perf_clock_base();
// Replaces the captured values (start-up code, and tests that drive the clock).
void perf_clock_set_base(int64_t base, int64_t frequency);

// Seconds since the base, with the fraction carried in 24 bits.
double perf_clock_seconds();
double perf_clock_seconds_at(int64_t counter);
// Whole microseconds since the base.
int64_t perf_clock_microseconds_at(int64_t counter);

struct Uuid {
    uint8_t bytes[16];

    uint64_t low_half() const;   // bytes 0-7 as one little-endian word
    uint64_t high_half() const;  // bytes 8-15
    // Both halves non-zero.
    bool valid() const { return low_half() != 0 && high_half() != 0; }
    // 36 characters: bytes 8-11, 12-13, 14-15, 0-1 and 2-7 in lower-case hexadecimal, joined by '-'.
    NameHandle* format() const;
    // 32 characters: the high half and then the low half as 16-digit hexadecimal words.
    NameHandle* halves_text() const;
};
static_assert(sizeof(Uuid) == 16);

// Returned when no generator is available: all zero, so it is not valid.
extern const Uuid kFixedUuid;

// Offset of the identifier timestamp: 100 ns units from 1582-10-15 to 1970-01-01.
constexpr uint64_t kUuidEpochOffset = 0x01B21DD213814000ull;

// The adapter query (host::get_adapters_info, or a stand-in in tests).
using AdapterQuery = uint32_t (*)(host::AdapterInfo* buffer, uint32_t* size_bytes);

struct UuidGenerator {
    uint8_t prefix[8];  // clock sequence and node: bytes 0-7 of every identifier
    uint64_t last_time;
    uint8_t initialised;

    void clear();
    // Finds the node in the adapter list (first Ethernet adapter with an address) and derives the
    // clock sequence from the counter; without such an adapter the generator stays
    // uninitialised. True when initialised.
    bool init(AdapterQuery query = host::get_adapters_info);
    bool init_at(AdapterQuery query, int64_t counter);
    // As init, from a known address.
    void init_with_node(const uint8_t* address, uint32_t length, int64_t counter);

    // The next identifier, from the counter read now; the fixed identifier when uninitialised.
    Uuid next_time_based();
    Uuid next_time_based_at(int64_t counter, int64_t frequency);
};

// The timestamp of an identifier made at `counter`.
uint64_t uuid_timestamp_at(int64_t counter, int64_t frequency);
// The 14-bit clock sequence derived from a count of microseconds.
uint16_t uuid_clock_sequence_from(int64_t microseconds);

extern LuaBoundClass g_uuid_class;
extern LuaBoundClass g_uuid_generator_class;
extern LuaBoundClass g_perf_clock_class;
