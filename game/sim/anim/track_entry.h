#pragma once
// One 48-byte entry of a tracking record's entry list: a time, a packed direction, a position and
// two small words. Scripts receive entries by reference into the record that holds them.
#include <cstdint>

struct LuaBoundClass;

struct alignas(16) TrackEntry48 {
    int64_t time;
    uint32_t direction;  // packed vector form
    int32_t code;
    float position[4];
    float weight;
    int32_t flags;
    uint8_t reserved[8];
};
static_assert(sizeof(TrackEntry48) == 48);

extern LuaBoundClass g_track_entry48_class;
