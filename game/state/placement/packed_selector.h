#pragma once
// The 64-bit selector a placed entity carries: bits 6 to 11 mark a stamped selector and bits 13
// to 19 hold the entity it was stamped with; the other bits belong to whoever made the selector
// and are only kept.
#include <cstdint>

struct lua_State;
struct LuaBoundClass;

struct PackedSelector {
    static constexpr uint64_t kStampMarks = 0xFC0ull;        // bits 6-11
    static constexpr uint64_t kEntityBits = 0x7Full << 13;   // bits 13-19
    // Bits 0-5, 12 and 20-63: what a stamp keeps of the given selector.
    static constexpr uint64_t kKeptBits = ~(kStampMarks | kEntityBits);
    uint64_t bits;

    // `s` stamped with the low 7 bits of `entity`.
    static uint64_t stamp(uint64_t s, uint8_t entity) {
        return (s & kKeptBits) | kStampMarks | (static_cast<uint64_t>(entity & 0x7F) << 13);
    }
    uint8_t entity() const { return static_cast<uint8_t>((bits >> 13) & 0x7F); }
};
static_assert(sizeof(PackedSelector) == 8);

extern LuaBoundClass g_packed_selector_class;
// A selector argument: a PackedSelector, or its 64 bits as an Int64Value, a number or text
// (decimal or 0x hexadecimal); a script error naming PackedSelector otherwise.
uint64_t lua_check_packed_selector(lua_State* L, int arg);
// Pushes the selector as a PackedSelector value.
int lua_push_packed_selector(lua_State* L, uint64_t bits);
