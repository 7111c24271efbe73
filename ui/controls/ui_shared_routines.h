#pragma once
// Small routines the interface classes share: rectangles from corners, copies of 8-byte arrays,
// the unset style id, the default colour and the class table of a bound object.
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/lua_class.h"

struct ScriptBoundObject;

// A rectangle as position and size.
struct UiRectF {
    float x, y, w, h;
};

// The colour every four-float colour starts from: opaque white.
constexpr float kDefaultColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// out = (x0, y0, x1 - x0, y1 - y0).
void rect_from_corners(UiRectF* out, float x0, float y0, float x1, float y1);
// out starts empty with the source's grow step, reserves the source's capacity when it is
// positive, then takes every element in order. False (out left empty) when the storage cannot
// be had. `out` must not hold storage of its own.
bool copy_array8(DynArray8* out, const DynArray8& source);
// Stores -1, the unset style id.
void set_minus_one(int32_t* slot);
// Copies kDefaultColour into the 16 bytes at `slot`.
void colour_set_default(void* slot);
// Pushes the class table registered for the object's most-derived bound class (nil when it has
// none) and returns that class's descriptor (null when none).
LuaClassDescriptor* push_class_table_of(ScriptBoundObject* object, lua_State* L);
