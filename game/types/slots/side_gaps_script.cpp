// Script classes of the side gap estimate and its parameters.
#include "game/ai/pair_stats/pair_values_script.h"
#include "game/types/slots/side_gaps.h"
#include "script/binding/value_classes.h"

// Exposes the side gap estimate and its parameters to scripts as two Lua classes. The estimate is
// a result: its fields are read-only, and the lookups by side pass a converted side reference to
// the C++ accessors. The parameters are an input: every float and range can be written. Both
// classes reach their fields by byte offset or member pointer, so the layouts asserted in
// side_gaps.h and the member tables here have to change together. Both also share one prerequisite
// list, which names the enumeration and value classes that the push and set functions use.
LuaBoundClass g_side_gap_estimate_class;
LuaBoundClass g_side_gap_params_class;

namespace {

SideGapEstimate* self(lua_State* L) { return lua_self<SideGapEstimate>(L, g_side_gap_estimate_class); }
int push_slot(lua_State* L, const void* f) {
    return LuaBinding::push_enum_value(L, &g_slot_index_enum.descriptor, *static_cast<const int32_t*>(f));
}
int push_side(lua_State* L, const void* f) {
    return LuaBinding::push_enum_value(L, &g_side_ref_enum.descriptor, *static_cast<const int32_t*>(f));
}
// The 64-bit stamp goes out through the int64 value class instead of as a Lua number, since a
// double holds whole numbers exactly only up to 2^53.
int push_stamp(lua_State* L, const void* f) {
    return g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, f);
}
// One Lua function per accessor, chosen at compile time. Argument 1 is the estimate and argument 2
// the side: for gap_for, side 1 returns gap_1, side 2 returns gap_2, and side 0 (none) returns 0
// rather than an error.
template <float (SideGapEstimate::*Get)(int32_t) const>
int by_side(lua_State* L) {
    const SideGapEstimate* s = self(L);
    lua_pushnumber(L, (s->*Get)(side_ref_arg(L, 2)));
    return 1;
}
// Clears all 112 bytes, padding included, then sets the slot to 2, the same slot value reset()
// uses. Unlike reset(), it also zeroes the four delays, the choice and the input value, so a new
// object holds no leftover values.
void init_estimate(uintptr_t, void* object) {
    auto* s = static_cast<SideGapEstimate*>(object);
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->slot = 2;
}
void construct_estimate(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { init_estimate(0, object); }
// The null setters and the read-only variants keep scripts from assigning any of these members.
void estimate_members(LuaClassBuilder& b) {
    b.add_member("slot", &SideGapEstimate::slot, nullptr, push_slot);
    b.add_member("nearer_side", &SideGapEstimate::nearer_side, nullptr, push_side);
    // Name and offset pairs let one loop register the plain floats. An entry must name a float
    // field, because the loop passes on nothing but the offset.
    struct F {
        const char* name;
        size_t offset;
    } const floats[] = {{"offset_1", offsetof(SideGapEstimate, offset_1)},
                        {"offset_2", offsetof(SideGapEstimate, offset_2)},
                        {"gap_1", offsetof(SideGapEstimate, gap_1)},
                        {"gap_2", offsetof(SideGapEstimate, gap_2)},
                        {"time_1", offsetof(SideGapEstimate, time_1)},
                        {"time_2", offsetof(SideGapEstimate, time_2)},
                        {"own_delay", offsetof(SideGapEstimate, own_delay)},
                        {"margin", offsetof(SideGapEstimate, margin)},
                        {"other_delay", offsetof(SideGapEstimate, other_delay)},
                        {"base_delay", offsetof(SideGapEstimate, base_delay)},
                        {"own_side_distance", offsetof(SideGapEstimate, own_side_distance)},
                        {"other_side_distance", offsetof(SideGapEstimate, other_side_distance)},
                        {"choice", offsetof(SideGapEstimate, choice)},
                        {"input_value", offsetof(SideGapEstimate, input_value)},
                        {"reach", offsetof(SideGapEstimate, reach)}};
    for (const F& f : floats) b.add_float_field_readonly(f.name, static_cast<int32_t>(f.offset));
    // The flags are uint8_t in the struct and appear to scripts as booleans.
    b.add_bool_field_readonly("flagged_reach", offsetof(SideGapEstimate, flagged_reach));
    b.add_bool_field_readonly("reach_beyond", offsetof(SideGapEstimate, reach_beyond));
    b.field_readonly("limit_a", &SideGapEstimate::limit_a);
    b.field_readonly("limit_b", &SideGapEstimate::limit_b);
    b.add_member("stamp", &SideGapEstimate::stamp, nullptr, push_stamp);
    b.add_bool_field_readonly("slow", offsetof(SideGapEstimate, slow));
    b.add_bool_field_readonly("wide", offsetof(SideGapEstimate, wide));
}
const LuaMethod kEstimateMethods[] = {{"gap_for", by_side<&SideGapEstimate::gap_for>},
                                      {"offset_for", by_side<&SideGapEstimate::offset_for>},
                                      {"time_for", by_side<&SideGapEstimate::time_for>}};
LuaBoundClass* const kEstimatePrerequisites[] = {&g_slot_index_enum, &g_side_ref_enum, &g_int64_value_class,
                                                 &g_float2_value_class};
// The alignment has to match the alignas(16) on SideGapEstimate. Construction and default
// initialization both end in init_estimate, so the two ways of making an object give the same
// starting state.
const LuaClassSpec kEstimateSpec{.name = "SideGapEstimate",
                                 .bound = &g_side_gap_estimate_class,
                                 .alignment = 16,
                                 .size_of = lua_size_of<SideGapEstimate>,
                                 .construct = construct_estimate,
                                 .init_default = init_estimate,
                                 .methods = kEstimateMethods,
                                 .members = estimate_members,
                                 .prerequisites = kEstimatePrerequisites,
                                 .size_method = true};
LUA_REGISTER_CLASS(kEstimateSpec);

int set_range(lua_State* L, int arg, void* field) {
    const auto* v = static_cast<const Float2ValueA*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, arg, nullptr));
    std::memcpy(field, v, 8);
    return 0;
}
// A GapRange is two adjacent floats, start then end, which is why a pointer to the field can be
// handed to the two-float value class.
int push_range(lua_State* L, const void* field) {
    return g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, field);
}
void construct_params(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* p = static_cast<SideGapParams*>(object);
    p->range_a = p->range_b = p->range_c = GapRange{0.0f, 0.0f};
}
void params_members(LuaClassBuilder& b) {
    const char* const first[5] = {"p0", "p1", "p2", "p3", "p4"};
    // p0 to p4 are five adjacent floats from offset 0, so the index alone gives the offset: p3
    // lies at 4 * 3 = 12.
    for (int i = 0; i < 5; ++i) b.add_float_field(first[i], 4 * i);
    b.add_member("range_a", &SideGapParams::range_a, set_range, push_range);
    b.add_member("range_b", &SideGapParams::range_b, set_range, push_range);
    b.add_member("range_c", &SideGapParams::range_c, set_range, push_range);
    const char* const rest[10] = {"p11", "p12", "p13", "p14", "p15", "p16", "p17", "p18", "p19", "p20"};
    // The three ranges fill the six floats between p4 and p11, which puts p11 at 20 + 24 = 44.
    // From there p14 is at 44 + 12 = 56 and p20 at 44 + 36 = 80, as the header asserts. Inserting
    // a field among these ten would shift every later name onto the wrong float.
    for (int i = 0; i < 10; ++i) b.add_float_field(rest[i], static_cast<int32_t>(offsetof(SideGapParams, p11)) + 4 * i);
}
const LuaClassSpec kParamsSpec{.name = "SideGapParams",
                               .bound = &g_side_gap_params_class,
                               .alignment = 4,
                               .size_of = lua_size_of<SideGapParams>,
                               .construct = construct_params,
                               .members = params_members,
                               .prerequisites = kEstimatePrerequisites,
                               .size_method = true};
LUA_REGISTER_CLASS(kParamsSpec);

}  // namespace
