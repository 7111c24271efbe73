/*
 * Gives scripts read-only access to candidate records and their samples, and adds a holder class
 * whose whole value is one candidate. Plain members are bound by byte offset, while parts and
 * weights build a new Lua table on each call. Whole candidates are handed out through
 * push_candidate_copy, which makes a new object with a weight map of its own, so a clone does not
 * depend on the source's map. The name pointers in a copy are still those of the source.
 */
#include "game/sim/plan/candidate_script.h"

#include <cstdio>
#include <cstring>

#include "game/sim/mask128_script.h"
#include "script/binding/member_kinds.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_optional_vec_record_class;
LuaBoundClass g_component2896_class;
LuaBoundClass g_candidate_component_class;

namespace {

using namespace member_kinds;

// {float, 32-bit presence word}: the number, nil when absent.
int push_optional_float_readonly(lua_State* L, const void* field) {
    OptionalFloat1 v;
    std::memcpy(&v, field, sizeof v);
    if (v.present) {
        lua_pushnumber(L, v.value);
    } else {
        lua_pushnil(L);
    }
    return 1;
}
// {float4, 32-bit presence word, 12 reserved bytes}: the vector, nil when absent.
int push_optional_float4_readonly(lua_State* L, const void* field) {
    OptionalFloat4Record v;
    std::memcpy(&v, field, sizeof v);
    if (!v.present) {
        lua_pushnil(L);
        return 1;
    }
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, v.value);
}

// Member names of the numbered parts: base name and the 1-based index.
struct IndexedName {
    char text[32];
    // Turns the 0-based index into a name counted from 1, so base "vector" with index 0 gives
    // vector_1. The text lives inside the object, and the temporaries made below end with their
    // statement, so the pointer is good only during the builder call.
    IndexedName(const char* base, int i) { std::snprintf(text, sizeof text, "%s_%d", base, i + 1); }
};

// ---- OptionalVecRecord.
void sample_members(LuaClassBuilder& b) {
    using R = OptionalVecRecord;
    add_value8_field_readonly(b, offsetof(R, time_a), "time_a");
    add_value8_field_readonly(b, offsetof(R, time_b), "time_b");
    b.field_readonly("value_a", &R::value_a).field_readonly("value_b", &R::value_b);
    for (int i = 0; i < 8; ++i)
        add_value_field_b_readonly(b, static_cast<int32_t>(offsetof(R, vectors) + 16 * i), IndexedName("vector", i).text);
    for (int i = 0; i < 3; ++i)
        add_vec2_field_readonly(b, static_cast<int32_t>(offsetof(R, points) + 8 * i), IndexedName("point", i).text);
    // The step of 32 is the size of OptionalFloat4Record. Script numbers run one ahead of the C++
    // index: optional_vector_5 sits at 192 + 32 * 4 = 320, which is optional_vectors[4], where
    // build_samples puts the start of the window in volume space.
    for (int i = 0; i < 6; ++i)
        b.add_member(IndexedName("optional_vector", i).text, static_cast<int32_t>(offsetof(R, optional_vectors) + 32 * i),
                     nullptr, push_optional_float4_readonly);
    for (int i = 0; i < 4; ++i)
        b.add_member(IndexedName("optional_value", i).text, static_cast<int32_t>(offsetof(R, optional_values) + 8 * i),
                     nullptr, push_optional_float_readonly);
    b.field_readonly("value_c", &R::value_c)
        .field_readonly("value_d", &R::value_d)
        .field_readonly("value_e", &R::value_e)
        .field_readonly("value_f", &R::value_f);
    for (int i = 0; i < 3; ++i)
        add_vec2_field_readonly(b, static_cast<int32_t>(offsetof(R, points_b) + 8 * i), IndexedName("point_b", i).text);
    // In a sample that crosses the volume, build_samples fills these with the tracked position,
    // the tracked velocity and the target point, in that order.
    for (int i = 0; i < 3; ++i)
        add_value_field_b_readonly(b, static_cast<int32_t>(offsetof(R, vectors_b) + 16 * i), IndexedName("vector_b", i).text);
    add_value8_field_readonly(b, offsetof(R, time_c), "time_c");
    add_value8_field_readonly(b, offsetof(R, time_d), "time_d");
}
void construct_sample(lua_State*, LuaClassDescriptor*, void* p, uintptr_t, int) {
    // Gives a sample made by a script the same start as one added by build_samples, with times of
    // -1 and value_f at FLT_MAX instead of zeros.
    OptionalVecRecord::init(static_cast<OptionalVecRecord*>(p));
}
LuaBoundClass* const kValuePrerequisites[] = {&g_float2_value_class, &g_float4_value_class, &g_int64_value_class};
const LuaClassSpec kSampleSpec = lua_value_class<OptionalVecRecord>(
    {.name = "OptionalVecRecord",
     .bound = &g_optional_vec_record_class,
     .alignment = 8,
     .construct = construct_sample,
     .members = sample_members,
     .prerequisites = kValuePrerequisites,
     .size_method = true});
LUA_REGISTER_CLASS(kSampleSpec);

// ---- Component2896: an owned object; its map storage is its own and freed with it.
Component2896* cand_self(lua_State* L) { return lua_self<Component2896>(L, g_component2896_class); }
// Constructor and destructor belong together: init sets up the weight map and release frees its
// storage. A plain byte copy of such an object could leave two destructors freeing the same slots.
void construct_cand(lua_State*, LuaClassDescriptor*, void* p, uintptr_t, int) { Component2896::init(static_cast<Component2896*>(p)); }
void destruct_cand(LuaClassDescriptor*, void* p) { Component2896::release(static_cast<Component2896*>(p)); }
int cand_parts(lua_State* L) {
    const Component2896* c = cand_self(L);
    // The bounded count keeps the loop within the five parts even if part_count is out of range.
    // The table is built again on each read of the property, so a script that loops over it does
    // better to keep it in a local.
    const int32_t n = c->parts_in_use();
    lua_createtable(L, n, 0);
    for (int32_t i = 0; i < n; ++i) {
        g_optional_vec_record_class.descriptor.push(L, &g_optional_vec_record_class.descriptor, &c->parts[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
int cand_clone(lua_State* L) { return push_candidate_copy(L, *cand_self(L)); }
// The weight map as a table: item index -> weight.
int cand_weights(lua_State* L) {
    const Component2896* c = cand_self(L);
    lua_createtable(L, 0, 4);
    // Keys are item indices and can be 0 (with 4 items, corner 4 folds to 0), so the table is not
    // a Lua sequence: ipairs starts at 1 and misses that entry, while pairs finds it.
    for (int32_t i = 0; i < c->counts.capacity(); ++i) {
        if (!c->counts.is_live(i)) continue;
        int32_t key;
        float weight;
        std::memcpy(&key, c->counts.slot(i), 4);
        // The value half of a slot holds the bits of a float, put there by fit_volume_weights, so
        // it is copied as bytes and not converted from an integer.
        std::memcpy(&weight, c->counts.slot(i) + 4, 4);
        lua_pushnumber(L, weight);
        lua_rawseti(L, -2, key);
    }
    return 1;
}
void cand_members(LuaClassBuilder& b) {
    using C = Component2896;
    add_nullable_name_field_readonly(b, offsetof(C, name_a), "name_a");
    add_nullable_name_field_readonly(b, offsetof(C, name_b), "name_b");
    add_nullable_name_field_readonly(b, offsetof(C, name_c), "name_c");
    add_value8_field_readonly(b, offsetof(C, start_time), "start_time");
    add_vec2_field_readonly(b, offsetof(C, point_a), "point_a");
    add_vec2_field_readonly(b, offsetof(C, point_b), "point_b");
    add_vec2_field_readonly(b, offsetof(C, point_c), "point_c");
    add_value8_field_readonly(b, offsetof(C, end_time), "end_time");
    add_value_field_b_readonly(b, offsetof(C, from), "from");
    add_value_field_b_readonly(b, offsetof(C, to), "to");
    add_value_field_b_readonly(b, offsetof(C, vector), "vector");
    b.field_readonly("distance", &C::distance)
        .field_readonly("score", &C::score)
        .field_readonly("weight", &C::weight)
        .field_readonly("limit", &C::limit)
        .add_value_field_readonly<g_mask128_class>("tags", offsetof(C, tags))
        .add_bool_field_readonly("valid", offsetof(C, valid));
}
const LuaMethod kCandMethods[] = {{"clone", cand_clone}, {"weights", cand_weights}};
const LuaProperty kCandProperties[] = {{"parts", cand_parts, nullptr}};
LuaBoundClass* const kCandPrerequisites[] = {&g_optional_vec_record_class, &g_mask128_class};
// Unlike the sample class, this one names a destructor, because the weight map can own storage
// outside the object's bytes.
const LuaClassSpec kCandSpec{.name = "Component2896",
                             .bound = &g_component2896_class,
                             .storage = kLuaStorageObject,
                             .alignment = 16,
                             .size_of = lua_size_of<Component2896>,
                             .construct = construct_cand,
                             .destruct = destruct_cand,
                             .methods = kCandMethods,
                             .properties = kCandProperties,
                             .members = cand_members,
                             .prerequisites = kCandPrerequisites,
                             .size_method = true};
LUA_REGISTER_CLASS(kCandSpec);

// ---- CandidateComponent: one candidate as the whole value.
void construct_holder(lua_State*, LuaClassDescriptor*, void* p, uintptr_t, int) {
    Component2896::reset(Component2896::init(static_cast<Component2896*>(p)));
}
int holder_candidate(lua_State* L) {
    // The holder's bytes are read as one Component2896, which works because its constructor,
    // destructor and size use that same type; a field added to the holder would mean changing all
    // of them. The script gets an object separate from the holder.
    return push_candidate_copy(L, *lua_self<Component2896>(L, g_candidate_component_class));
}
const LuaProperty kHolderProperties[] = {{"candidate", holder_candidate, nullptr}};
LuaBoundClass* const kHolderPrerequisites[] = {&g_component2896_class};
const LuaClassSpec kHolderSpec{.name = "CandidateComponent",
                               .bound = &g_candidate_component_class,
                               .storage = kLuaStorageObject,
                               .alignment = 16,
                               .size_of = lua_size_of<Component2896>,
                               .construct = construct_holder,
                               .destruct = destruct_cand,
                               .properties = kHolderProperties,
                               .prerequisites = kHolderPrerequisites,
                               .size_method = true};
LUA_REGISTER_CLASS(kHolderSpec);

}  // namespace

int push_candidate_copy(lua_State* L, const Component2896& source) {
    auto* c = static_cast<Component2896*>(
        LuaBinding::new_instance(L, &g_component2896_class.descriptor, static_cast<int32_t>(sizeof(Component2896)), 0));
    // Must come before the copy: Component2896::copy keeps the destination's map and enters the
    // weights into it, so that map has to be set up already.
    Component2896::init(c);
    Component2896::copy(c, source);
    return 1;
}
