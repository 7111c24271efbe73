/*
 * Three script classes share one member description and one zeroing constructor, and differ in
 * instance size and alignment.
 */
#include "game/types/float_holders.h"

#include <cstring>


namespace {

// Clears sizeof(T) bytes: all 16 for SingleFloat, padding included, but four when T is float. In a
// WideFloatValue the other 12 bytes are not written here.
template <typename T>
void construct_zero(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(T));
}
// Works for all three classes because each keeps its float at offset 0.
void value_member(LuaClassBuilder& b) { b.add_float_field("value", 0); }
// Gives the size of WideFloatValue, which has no C++ struct to take it from.
int32_t size_16() { return 16; }
int32_t size_4() { return 4; }

}  // namespace

constinit const LuaClassSpec kSingleFloatSpec{.name = "SingleFloat", .bound = &g_single_float_class, .alignment = 16,
                                              .size_of = lua_size_of<SingleFloat>,
                                              .construct = construct_zero<SingleFloat>, .members = value_member,
                                              .size_method = true};
// The wide holder keeps one float in a 16-byte instance.
constinit const LuaClassSpec kWideFloatValueSpec{.name = "WideFloatValue", .bound = &g_wide_float_value_class,
                                                 .alignment = 4, .size_of = size_16,
                                                 .construct = construct_zero<float>, .members = value_member,
                                                 .size_method = true};
constinit const LuaClassSpec kFloatValueSpec{.name = "FloatValue", .bound = &g_float_value_class, .alignment = 4,
                                             .size_of = size_4, .construct = construct_zero<float>,
                                             .members = value_member, .size_method = true};
