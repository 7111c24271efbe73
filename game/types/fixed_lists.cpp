/*
 * Measures how far an entity's ground position lies from a path, and lets scripts read the
 * fixed-capacity lists and index pairs declared in the header. The kernel handles one entity per
 * job: it checks its tables, looks up the position and the output element, and leaves the geometry
 * to path_distances. On the script side, list reads build new Lua tables from clamped counts,
 * while a query chooses a range of path samples and describes it in a table. The class specs near
 * the end tie these functions to the bound class objects at the top, which the functions also use
 * to reach their arguments and push elements.
 */
#include "game/types/fixed_lists.h"

#include <cmath>

#include "game/state/jobs/job_record.h"
#include "game/types/event_ring.h"
#include "game/types/gameplay_constants.h"
#include "game/types/path_marks.h"
#include "game/types/services/world_inputs.h"
#include "script/binding/hash.h"
#include "script/binding/member_kinds.h"

LuaBoundClass g_index_pair_class;
LuaBoundClass g_item_list80_class;
LuaBoundClass g_float_list_pair80_class;
LuaBoundClass g_segment_set_class;
LuaBoundClass g_segment_set4_class;
LuaBoundClass g_float_record8_class;

// Both lists get one entry per sample, so entry i of each concerns sample i. Only components 0 and
// 2 of a sample count, matched with a[0] and a[1]. For samples (0, 0) and (4, 0) and the point (1,
// 3), the first list gets 3.16 and 3, the second 3.16 and 4.24.
void path_distances(const GroundPath* path, const float* a, FloatListPair80* out) {
    FloatListPair80::init(out);
    // The clamp keeps the loops within 80 samples, the room of each output list. A zero or
    // negative count leaves both lists empty but initialised.
    const int32_t n = path->count < 0 ? 0 : (path->count > 80 ? 80 : path->count);
    for (int32_t i = 0; i < n; ++i) {
        const float sx = path->samples[i].position[0], sz = path->samples[i].position[2];
        // Sample 0 has no segment before it, so its own position serves as the closest point.
        float cx = sx, cz = sz;
        if (i > 0) {
            const float px = path->samples[i - 1].position[0], pz = path->samples[i - 1].position[2];
            const float dx = sx - px, dz = sz - pz;
            const float l = dx * dx + dz * dz;
            float u = 0.0f;
            // l is a squared length, so the limit of 1e-8 stands for a segment about 0.0001 long.
            // Below it u stays 0 and the segment's start is the closest point, which avoids
            // dividing by a value near zero.
            if (!(l < fixed_list_constants::kDistEpsilon)) {
                // Projects the point onto the segment as a fraction of its length. For a segment
                // from (0, 0) to (4, 0) and the point (1, 3), u = 4 / 16 = 0.25, giving the
                // closest point (1, 0). The clamps below keep a projection that falls past either
                // end on the segment.
                u = ((a[0] - px) * dx + (a[1] - pz) * dz) / l;
                if (u <= 0.0f) u = 0.0f;
                if (u > gameplay_constants::kUnit) u = gameplay_constants::kUnit;
            }
            cx = px + dx * u;
            cz = pz + dz * u;
        }
        if (float* slot = out->lists[0].append()) *slot = std::hypot(a[0] - cx, a[1] - cz);
    }
    for (int32_t i = 0; i < n; ++i)
        if (float* slot = out->lists[1].append())
            *slot = std::hypot(a[0] - path->samples[i].position[0], a[1] - path->samples[i].position[2]);
}

// The job's argument selects a position in the entity list, and the entity found there selects
// both the input position and the output element. A run writes that one element only.
void path_distance_kernel(float, EntityContext* context, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], sizeof(GroundPath));
    kernel_check_size(in[1], sizeof(EntityList));
    check_table(in[2]);
    check_table(out[0]);
    const auto* path = in[0].as<const GroundPath>();
    const auto* list = in[1].as<const EntityList>();
    auto* lists = out[0].as<ComponentTable>();
    // The null test must come before the stride test, which already reads through lists.
    if (!path || !list || !lists || !context) return;
    // The elements are written as FloatListPair80, so a table with another stride would have
    // writes land across element borders. That is treated as fatal, whereas a missing input merely
    // ends the job.
    if (lists->stride != static_cast<int32_t>(sizeof(FloatListPair80))) fatal_error("fixed lists: the list table's stride is wrong");
    const int32_t position = context->argument32();
    // An argument outside the list ends the job with nothing written.
    if (position < 0 || position >= list->size()) return;
    const EntityIndex e = list->entities[position];
    const auto* a = static_cast<const float*>(table_element(in[2], e));
    auto* target = static_cast<FloatListPair80*>(lists->element(e));
    // An entity for which either lookup gives null is skipped, and its output is not reset.
    if (!a || !target) return;
    path_distances(path, a, target);
}

namespace {

using namespace member_kinds;

const JobTypeRegistration s_path_distance_job(g_path_distance_job_type);

// Leaves one new table on the stack. lua_rawseti pops each pushed element and stores it one place
// up, so items[0] becomes entry 1. An empty list gives an empty table, not nil.
template <typename T, LuaBoundClass& Element, int32_t N>
void push_list(lua_State* L, const CountedItemList<T, N>& list) {
    lua_createtable(L, list.size(), 0);
    for (int32_t i = 0; i < list.size(); ++i) {
        Element.descriptor.push(L, &Element.descriptor, &list.items[i]);
        lua_rawseti(L, -2, i + 1);
    }
}

// The general template has no body, so each record needs its own specialisation. ItemList80 is
// itself a counted list and is passed whole, while the two sets pass their items member.
template <typename Record>
int items_property(lua_State* L);
template <>
int items_property<ItemList80>(lua_State* L) {
    push_list<Float4ValueB, g_float4_value_b_class, 80>(L, *lua_self<ItemList80>(L, g_item_list80_class));
    return 1;
}
template <>
int items_property<SegmentSet>(lua_State* L) {
    push_list<Float4ValueB, g_float4_value_b_class>(L, lua_self<SegmentSet>(L, g_segment_set_class)->items);
    return 1;
}
template <>
int items_property<SegmentSet4>(lua_State* L) {
    push_list<Float4ValueB, g_float4_value_b_class>(L, lua_self<SegmentSet4>(L, g_segment_set4_class)->items);
    return 1;
}

// Exposes the first list only, which path_distances fills with the segment distances.
int values_property(lua_State* L) {
    const FloatList80& l = lua_self<FloatListPair80>(L, g_float_list_pair80_class)->lists[0];
    lua_createtable(L, l.size(), 0);
    for (int32_t i = 0; i < l.size(); ++i) {
        lua_pushnumber(L, l.items[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// Builds a table of tables, one for each list. The caller must pass a pointer with at least n
// lists behind it, as nothing here checks that.
void push_pair_lists(lua_State* L, const PairList5* lists, int n) {
    lua_createtable(L, n, 0);
    for (int k = 0; k < n; ++k) {
        push_list<IndexPair, g_index_pair_class>(L, lists[k]);
        lua_rawseti(L, -2, k + 1);
    }
}
int set_pairs2(lua_State* L) {
    push_pair_lists(L, lua_self<SegmentSet>(L, g_segment_set_class)->lists, 2);
    return 1;
}
int set_pairs4(lua_State* L) {
    // Skips the two leading lists, so entries 1 to 4 are lists[2] to lists[5].
    push_pair_lists(L, lua_self<SegmentSet>(L, g_segment_set_class)->lists + 2, 4);
    return 1;
}
int set4_pairs4(lua_State* L) {
    push_pair_lists(L, lua_self<SegmentSet4>(L, g_segment_set4_class)->lists, 4);
    return 1;
}
int set_list(lua_State* L) {
    const SegmentSet* s = lua_self<SegmentSet>(L, g_segment_set_class);
    const lua_Integer k = luaL_checkinteger(L, 2);
    // Script numbers 1 to 4 map to lists[2] to lists[5], so k = 1 reads lists[2]. Any other number
    // gives an empty table rather than an error.
    if (k < 1 || k > 4) lua_newtable(L);
    else push_list<IndexPair, g_index_pair_class>(L, s->lists[1 + k]);
    return 1;
}

// Expects the target table on top of the stack and leaves it there: the pushed value sits above
// it, hence index -2, and lua_setfield pops that value.
void set_field_sample(lua_State* L, const char* name, const GroundPathSample& s) {
    Float4ValueA v{s.position[0], s.position[1], s.position[2], s.position[3]};
    g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &v);
    lua_setfield(L, -2, name);
}

// (set, path, k, component name, base tick time) -> table or nil.
int set_query(lua_State* L) {
    // Works in two stages: first settle the sample range g to h, from a stored pair or by
    // searching the items, then describe both ends of it in a table.
    const SegmentSet* s = lua_self<SegmentSet>(L, g_segment_set_class);
    const auto* path = static_cast<const GroundPath*>(LuaBinding::test_native(L, &g_ground_path_class.descriptor, 2));
    const lua_Integer k = luaL_checkinteger(L, 3);
    const char* name = luaL_checkstring(L, 4);
    const auto* base = static_cast<const Int64Value*>(LuaBinding::to_native(L, &g_int64_value_class.descriptor, 5, nullptr));
    // The number and string checks have already run, so a k of the wrong type raises an error
    // while a k outside 1 to 4 gives nil.
    if (k < 1 || k > 4) return lua_pushnil(L), 1;
    int32_t g, h;
    const PairList5& further = s->lists[1 + k];
    // A stored pair wins over the search. Only the first pair of the list is used, and the
    // component name then has no effect.
    if (further.size() > 0) {
        g = further.items[0].first;
        h = further.items[0].last;
    } else {
        if (!path || path->pairs[1].first < 0) return lua_pushnil(L), 1;
        // Only the first letter of the name matters, and any letter other than w, y or z selects
        // component 0.
        const int component = name[0] == 'w' ? 3 : name[0] == 'y' ? 1 : name[0] == 'z' ? 2 : 0;
        // Only the 80 items are scanned, whatever range the path holds.
        const int32_t first = path->pairs[1].first;
        const int32_t last = path->pairs[1].last < 79 ? path->pairs[1].last : 79;
        // Starting from the cap means that only items at or below it can be chosen. Because the
        // test uses <=, the later of two equal items wins: 5, 3, 3 at indexes 10 to 12 gives 12
        // when the cap is above them.
        float best = event_ring_constants::kDelayCap;
        int32_t best_index = -1;
        bool any = false;
        for (int32_t i = first; i <= last; ++i) {
            any = true;
            const float* item = &s->items.items[i].x;
            if (item[component] <= best) {
                best = item[component];
                best_index = i;
            }
        }
        // The range had items but none was at or below the cap, so there is no answer.
        if (any && best_index < 0) return lua_pushnil(L), 1;
        // An empty range falls back to index 0, as does a smallest value exactly at the cap. A
        // range of 85 to 90, for example, has its end cut to 79, so the loop never runs.
        g = (!any || best == event_ring_constants::kDelayCap) ? 0 : best_index;
        h = g;
    }
    // The middle is the sample after g when h lies at least two further on, otherwise g itself: 3
    // to 7 gives 4, and 3 to 4 gives 3.
    const int32_t m = h - g > 1 ? g + 1 : g;
    // This must precede the sample reads below. A stored pair can bring the code here without a
    // path, and g and h index the samples directly, while m is only handed back as a number.
    if (!path || m < 0 || m > path->count || g < 0 || g >= 80 || h < 0 || h >= 80) return lua_pushnil(L), 1;
    const double period = kSecondsPerTick;
    lua_createtable(L, 0, 6);
    // Times are made relative to the base tick and then scaled to seconds, so a sample earlier
    // than the base gives a negative value.
    lua_pushnumber(L, static_cast<double>(path->samples[g].time - base->value) * period);
    lua_setfield(L, -2, "start_seconds");
    lua_pushinteger(L, m);
    lua_setfield(L, -2, "middle");
    set_field_sample(L, "start_position", path->samples[g]);
    lua_pushnumber(L, static_cast<double>(path->samples[h].time - base->value) * period);
    lua_setfield(L, -2, "end_seconds");
    // This index and the middle one are zero-based, unlike the tables from the items property:
    // end_index 3 matches entry 4 there.
    lua_pushinteger(L, h);
    lua_setfield(L, -2, "end_index");
    set_field_sample(L, "end_position", path->samples[h]);
    return 1;
}

// Both evaluate methods take the path as argument 2 and the marks as argument 3. The path's
// pointer is dropped, as neither method reads it.
PathMarks* marks_arg(lua_State* L) {
    LuaBinding::to_native(L, &g_ground_path_class.descriptor, 2, nullptr);
    return lua_out_native<PathMarks>(L, g_path_marks_class, 3);  // the evaluation writes the marks
}
int set_evaluate(lua_State* L) {
    lua_self<SegmentSet>(L, g_segment_set_class);
    PathMarks* m = marks_arg(L);
    // Marks not named here keep their values. The only field that both evaluate methods assign is
    // point_present, so the two can be given the same PathMarks.
    m->segment_result = m->first = m->last = -1;
    m->a_start = m->a_end = m->b_start = m->b_end = m->c_start = m->c_end = -1;
    m->point_present = 0;
    return 0;
}
int set4_evaluate(lua_State* L) {
    lua_self<SegmentSet4>(L, g_segment_set4_class);
    PathMarks* m = marks_arg(L);
    m->mark_result = m->mark_sample = m->unused = m->mark_end = m->mark_middle = -1;
    m->point_present = 0;
    return 0;
}

// This and default_with_init wrap the same T::init for two callback signatures. T must offer a
// static init that takes a pointer.
template <typename T>
void construct_with_init(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    T::init(static_cast<T*>(object));
}
template <typename T>
void default_with_init(uintptr_t, void* object) {
    T::init(static_cast<T*>(object));
}
// ItemList80 inherits an init that is an ordinary member function, so the template above does not
// fit it.
void construct_item_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { static_cast<ItemList80*>(object)->init(); }
// A pair made by a script starts at -1, -1. Pairs inside a PairList5 start as zeros instead,
// because the list's init clears its memory.
void construct_pair(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { *static_cast<IndexPair*>(object) = {-1, -1}; }
void construct_record8(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { std::memset(object, 0, sizeof(FloatRecord8)); }

void pair_members(LuaClassBuilder& b) {
    add_index_field_readonly(b, offsetof(IndexPair, first), "first");
    add_index_field_readonly(b, offsetof(IndexPair, last), "last");
}
const char* const kRecord8Names[8] = {"value1", "value2", "value3", "value4", "value5", "value6", "value7", "value8"};
void record8_members(LuaClassBuilder& b) {
    // Names count from 1 but offsets from 0: value3 is at byte 8 and value8 at byte 28.
    for (int i = 0; i < 8; ++i) b.add_float_field(kRecord8Names[i], 4 * i);
}

const LuaClassSpec kPairSpec = lua_value_class<IndexPair>(
    {.name = "IndexPair", .bound = &g_index_pair_class, .alignment = 4, .construct = construct_pair,
     .members = pair_members});

const LuaProperty kItemListProperties[] = {{"items", items_property<ItemList80>, nullptr}};
LuaBoundClass* const kItemPrerequisites[] = {&g_float4_value_b_class};
const LuaClassSpec kItemListSpec{.name = "ItemList80", .bound = &g_item_list80_class, .storage = kLuaStorageObject,
                                 .alignment = 16, .size_of = lua_size_of<ItemList80>, .construct = construct_item_list,
                                 .properties = kItemListProperties, .prerequisites = kItemPrerequisites,
                                 .size_method = true};

const LuaProperty kValuesProperties[] = {{"values", values_property, nullptr}};
const LuaClassSpec kValuesSpec{.name = "FloatListPair80", .bound = &g_float_list_pair80_class,
                               .storage = kLuaStorageObject, .alignment = 4, .size_of = lua_size_of<FloatListPair80>,
                               .construct = construct_with_init<FloatListPair80>,
                               .init_default = default_with_init<FloatListPair80>, .properties = kValuesProperties,
                               .size_method = true};

const LuaMethod kSetMethods[] = {{"list", set_list}, {"query", set_query}, {"evaluate", set_evaluate}};
const LuaProperty kSetProperties[] = {
    {"items", items_property<SegmentSet>, nullptr}, {"pairs2", set_pairs2, nullptr}, {"pairs4", set_pairs4, nullptr}};
// Shared by both set specs. The Int64Value class is listed for the base time that query reads.
LuaBoundClass* const kSetPrerequisites[] = {&g_float4_value_b_class, &g_index_pair_class, &g_ground_path_class,
                                            &g_path_marks_class, &g_int64_value_class};
const LuaClassSpec kSetSpec{.name = "SegmentSet", .bound = &g_segment_set_class, .storage = kLuaStorageObject,
                            .alignment = 16, .size_of = lua_size_of<SegmentSet>,
                            .construct = construct_with_init<SegmentSet>, .init_default = default_with_init<SegmentSet>,
                            .methods = kSetMethods, .properties = kSetProperties, .prerequisites = kSetPrerequisites,
                            .size_method = true};

const LuaMethod kSet4Methods[] = {{"evaluate", set4_evaluate}};
const LuaProperty kSet4Properties[] = {{"items", items_property<SegmentSet4>, nullptr}, {"pairs4", set4_pairs4, nullptr}};
const LuaClassSpec kSet4Spec{.name = "SegmentSet4", .bound = &g_segment_set4_class, .storage = kLuaStorageObject,
                             .alignment = 16, .size_of = lua_size_of<SegmentSet4>,
                             .construct = construct_with_init<SegmentSet4>,
                             .init_default = default_with_init<SegmentSet4>, .methods = kSet4Methods,
                             .properties = kSet4Properties, .prerequisites = kSetPrerequisites, .size_method = true};

const LuaClassSpec kRecord8Spec{.name = "FloatRecord8", .bound = &g_float_record8_class, .storage = kLuaStorageObject,
                                .alignment = 4, .size_of = lua_size_of<FloatRecord8>, .construct = construct_record8,
                                .members = record8_members, .size_method = true};

LUA_REGISTER_CLASS(kPairSpec);
LUA_REGISTER_CLASS(kItemListSpec);
LUA_REGISTER_CLASS(kValuesSpec);
LUA_REGISTER_CLASS(kSetSpec);
LUA_REGISTER_CLASS(kSet4Spec);
LUA_REGISTER_CLASS(kRecord8Spec);

}  // namespace

// The hash comes from the text of the string, so renaming the function alone leaves it unchanged.
const JobTypeDescriptor g_path_distance_job_type = make_job_type(path_distance_kernel, hash_name32("path_distance_kernel"));
