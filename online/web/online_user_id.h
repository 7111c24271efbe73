#pragma once
// The online layer's user id: a 64-bit id, 24 bytes of zero and a kind byte (1 numeric, all zero
// for none).
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct OnlineUserId {
    uint64_t id;
    uint8_t zero[24];
    uint8_t kind;
};
#pragma pack(pop)
static_assert(sizeof(OnlineUserId) == 33 && offsetof(OnlineUserId, kind) == 32);
constexpr uint8_t kOnlineUserIdNumeric = 1;
