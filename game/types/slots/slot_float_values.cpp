// Script classes of the slot float values.
#include "game/types/slots/slot_float_values.h"

#include <cstring>
#include <new>

#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

// Describes three small float records to the script layer: four named floats, a low and high value
// with an extra pair, and two 2-D vectors. Plain floats are bound directly, while vector fields go
// through the Vec2 class, whose bound class is defined elsewhere and only declared here. The specs
// are defined in this file but not registered in it, because the slot values are registered in a
// fixed order from another file.
extern LuaBoundClass g_vec2_class;

namespace {

// Builds a fresh T over the given storage, which sets its members to their default initializers.
// No destructor runs on what was there before, so T must be a type that owns nothing, as
// RangeValue is.
template <typename T>
void reset_default(uintptr_t, void* object) {
    new (object) T();
}

// FourFloats.
void four_floats_members(LuaClassBuilder& b) {
    b.field("x", &FourFloats::x);
    b.field("y", &FourFloats::y);
    b.field("z", &FourFloats::z);
    b.field("w", &FourFloats::w);
}

// RangeValue: values come from the objects that embed it; scripts cannot create one.
void range_value_members(LuaClassBuilder& b) {
    b.field("low", &RangeValue::low);
    b.field("high", &RangeValue::high);
    // The field is a bare float[2], so it is bound by offset (8, after low and high) and shown to
    // scripts as a vector.
    b.add_vec2_field("extra", offsetof(RangeValue, extra));
}
int range_value_size(lua_State* L) {
    // The result is dropped; the call is there for the receiver lookup alone, since the size
    // returned is a constant 16 and does not depend on the object.
    lua_self<RangeValue>(L, g_range_value_class);
    lua_pushinteger(L, sizeof(RangeValue));
    return 1;
}
const LuaMethod kRangeValueMethods[] = {{kLuaClassSizeKey, range_value_size}};

// Vec2Pair: Vec2 instances live in their userdata, so a write copies the converted instance's
// two floats (a value of another class is a script type error and leaves the field).
int set_vec2_copy(lua_State* L, int arg, void* field) {
    // The conversion can yield null, and then the copy is skipped and the field keeps its value.
    // Otherwise two floats, 8 bytes, are copied, so the field does not depend on the script's
    // vector afterwards.
    const void* p = LuaBinding::to_native(L, &g_vec2_class.descriptor, arg, nullptr);
    if (p) std::memcpy(field, p, 2 * sizeof(float));
    return 0;
}
int push_vec2(lua_State* L, const void* field) { return g_vec2_class.descriptor.push(L, &g_vec2_class.descriptor, field); }
void vec2_pair_members(LuaClassBuilder& b) {
    b.add_member("first", &Vec2Pair::first, set_vec2_copy, push_vec2);
    b.add_member("second", &Vec2Pair::second, set_vec2_copy, push_vec2);
}
// Assigning a default Vec2Pair sets all four floats to 0 in place, so the script keeps the same
// object.
int vec2_pair_clear(lua_State* L) {
    *lua_self<Vec2Pair>(L, g_vec2_pair_class) = Vec2Pair();
    return 0;
}
const LuaMethod kVec2PairMethods[] = {{"clear", lua_writes<vec2_pair_clear>}};
LuaBoundClass* const kVec2PairPrerequisites[] = {&g_vec2_class};

}  // namespace

// constinit makes the compiler reject any run-time initialization. The spec is thus complete
// before dynamic initializers run in any source file, and registration code elsewhere can use it
// at startup.
constinit const LuaClassSpec kFourFloatsSpec{.name = "FourFloats",
                                             .bound = &g_four_floats_class,
                                             .alignment = 4,
                                             .size_of = lua_size_of<FourFloats>,
                                             .construct = lua_construct_default<FourFloats>,
                                             .value_size = sizeof(FourFloats),
                                             .members = four_floats_members,
                                             .size_method = true};
// The alignment repeats the alignas(16) of the struct. With no construct entry, the size method is
// supplied by kRangeValueMethods instead of the size_method flag that the other two specs set.
constinit const LuaClassSpec kRangeValueSpec{.name = "RangeValue",
                                             .bound = &g_range_value_class,
                                             .alignment = 16,
                                             .init_default = reset_default<RangeValue>,
                                             .value_size = sizeof(RangeValue),
                                             .methods = kRangeValueMethods,
                                             .members = range_value_members};
// Vec2 is listed as a prerequisite because both members are read and written through its
// descriptor.
constinit const LuaClassSpec kVec2PairSpec{.name = "Vec2Pair",
                                           .bound = &g_vec2_pair_class,
                                           .alignment = 4,
                                           .size_of = lua_size_of<Vec2Pair>,
                                           .construct = lua_construct_default<Vec2Pair>,
                                           .value_size = sizeof(Vec2Pair),
                                           .methods = kVec2PairMethods,
                                           .members = vec2_pair_members,
                                           .prerequisites = kVec2PairPrerequisites,
                                           .size_method = true};
