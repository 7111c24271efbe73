#pragma once
// The three-byte RGB colour (r, g, b), white by default, and its script value class.
#include <cstdint>
#include <cstring>

extern "C" {
#include <lua.h>
}

struct LuaBoundClass;

struct Rgb8 {
    uint8_t r, g, b;
    // White: the first two bytes as one 16-bit -1, the third 255.
    Rgb8* set_white() {
        const uint16_t all = 0xFFFF;
        std::memcpy(this, &all, sizeof all);
        b = 255;
        return this;
    }
};
static_assert(sizeof(Rgb8) == 3 && alignof(Rgb8) == 1);

// The value class: `Rgb8(r, g, b)` (missing components 255), members r, g, b. Its to-native
// form also takes a table {r, g, b} of integers 0 to 255.
extern LuaBoundClass g_rgb8_class;

// The colour at arg into *out; a script argument error for anything but an Rgb8 value or a
// table of three integers 0 to 255.
void rgb8_check_arg(lua_State* L, int arg, Rgb8* out);
