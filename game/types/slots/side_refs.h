#pragma once
// Side references (none, first side, second side) and two small records built on them: a side
// choice with two optional entities, and a set of three flags indexed by side.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

enum SideRef : int32_t { kSideNone = 0, kSideFirst = 1, kSideSecond = 2 };
constexpr int32_t kSideRefCount = 3;

struct SideChoice {
    uint8_t active;
    int32_t side;
    int8_t entity_a;  // 128 (stored as -128): none
    int8_t entity_b;
    uint8_t flag_x;
    uint8_t flag_y;

    void reset() {
        active = 1;
        side = kSideNone;
        entity_a = entity_b = static_cast<int8_t>(0x80);
        flag_x = flag_y = 0;
    }
};
static_assert(sizeof(SideChoice) == 12 && alignof(SideChoice) == 4 && offsetof(SideChoice, side) == 4 &&
              offsetof(SideChoice, entity_a) == 8 && offsetof(SideChoice, flag_y) == 11);

struct SideFlags {
    uint8_t flags[3];  // by SideRef: none, first, second

    void reset() { flags[0] = flags[1] = flags[2] = 0; }
    // Marks one side; values outside 0 to 2 change nothing.
    void mark(int32_t side) {
        if (side >= 0 && side < kSideRefCount) flags[side] = 1;
    }
    bool has_first() const { return flags[kSideFirst] != 0; }
    bool has_second() const { return flags[kSideSecond] != 0; }
    static void copy(SideFlags* to, const SideFlags* from) { *to = *from; }
};
static_assert(sizeof(SideFlags) == 3 && alignof(SideFlags) == 1);

extern LuaBoundClass g_side_ref_enum;
extern LuaBoundClass g_side_choice_class;
extern LuaBoundClass g_side_flags_class;

// A SideRef argument: an enumeration value or an integer; other values raise a script error.
int32_t side_ref_arg(lua_State* L, int arg);
