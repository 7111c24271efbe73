#pragma once
// A platform user as the id-list sources hand them over: 32 bytes of id data (the first 8 the
// numeric id) and a flag byte set when the numeric id is valid.
#include <cstdint>
#include <cstring>

struct PlatformId {
    uint8_t data[32];
    uint8_t valid;
    uint64_t numeric() const {
        uint64_t v = 0;
        std::memcpy(&v, data, 8);
        return v;
    }
    static PlatformId of(uint64_t id, bool valid = true) {
        PlatformId p{};
        std::memcpy(p.data, &id, 8);
        p.valid = valid ? 1 : 0;
        return p;
    }
};
static_assert(sizeof(PlatformId) == 33);
