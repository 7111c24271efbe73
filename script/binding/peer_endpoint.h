#pragma once
// The address of a member's entry in online play: 32 identity bytes, a 64-bit value, 8 further
// bytes, two 32-bit numbers and a kind byte (4 = none). It crosses the wire whole inside the
// replicated entry stream, so its layout is fixed.
#include <cstddef>
#include <cstdint>
#include <cstring>

struct PeerEndpoint {
    uint8_t identity[32];
    uint64_t value;
    uint8_t further[8];
    int32_t number_low;
    int32_t number_high;
    uint8_t kind;
    uint8_t padding[7];

    static constexpr uint8_t kKindNone = 4;

    // All zero except both numbers (-1) and the kind (none).
    static PeerEndpoint none() {
        PeerEndpoint e;
        std::memset(&e, 0, sizeof e);
        e.number_low = -1;
        e.number_high = -1;
        e.kind = kKindNone;
        return e;
    }
    // Kind, both numbers, the value and the identity decide; the further bytes do not.
    bool matches(const PeerEndpoint& o) const {
        return kind == o.kind && number_low == o.number_low && number_high == o.number_high && value == o.value &&
               std::memcmp(identity, o.identity, sizeof identity) == 0;
    }
};
static_assert(sizeof(PeerEndpoint) == 64);
static_assert(offsetof(PeerEndpoint, value) == 32 && offsetof(PeerEndpoint, further) == 40);
static_assert(offsetof(PeerEndpoint, number_low) == 48 && offsetof(PeerEndpoint, number_high) == 52);
static_assert(offsetof(PeerEndpoint, kind) == 56);

// A member identifier: 32 bytes and the valid byte that follows them.
struct MemberId {
    uint8_t bytes[32];
    uint8_t flag;
};
static_assert(sizeof(MemberId) == 33);
