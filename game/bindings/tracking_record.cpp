// Tracking records, the lists and setup views, the named 96-byte record and Enum4D / Enum5A.
#include "game/bindings/tracking_record.h"
#include "game/bindings/tunables_group.h"

#include <cstring>
#include <new>

#include "game/sim/anim/shape_volume.h"
#include "game/sim/plan/action_def_script.h"
#include "game/sim/plan/sim_values.h"
#include "geometry/tet_mesh.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"
#include "script/modules/key_joints.h"

// Builds tracking records in raw storage, clears them and describes them to Lua together with
// their nested parts. A script's new TrackingRecord goes through init, which fills the parts in
// place and ends in reset, the same call the script's clear makes. Reading its points or setup
// member hands out a view class over memory inside the record, and the properties of those views
// build their tables or meshes afresh on each read. NamedRecord96 and two enums are described in
// the same way. Each class is written as a constexpr spec in the unnamed namespace and copied at
// the end to a g_ constant.
extern LuaBoundClass g_tri_mesh_class;
extern LuaBoundClass g_tet_mesh_class;

namespace {
// The items are not touched, so a slot at or past count holds whatever the storage held before,
// and readers have to stop at count. The capacity is written as 9 for whichever list is passed,
// which matches the nine items of the three lists emptied here.
template <typename List>
void empty_list(List& l) {
    l.count = 0;
    l.capacity = 9;
    l.word = 0;
}
}  // namespace

// Works on raw memory that must be large enough for a TrackingRecord and aligned to 16. Most parts
// are plain data and are filled by assignment or memset; the mesh has a constructor of its own and
// is built in place with placement new.
TrackingRecord* TrackingRecord::init(void* storage) {
    auto* r = static_cast<TrackingRecord*>(storage);
    r->name = nullptr;
    empty_list(r->entries);
    r->words[0] = r->words[1] = 0;
    r->half = 0;
    std::memset(r->block, 0, sizeof r->block);
    empty_list(r->lists.points);
    empty_list(r->lists.values);
    new (&r->lists.mesh) TriMesh2D();
    r->lists.points.count = 0;
    r->lists.values.count = 0;
    std::memcpy(r->lists.vectors[0].v, kTrackVectorA, 16);
    std::memset(r->lists.vectors[1].v, 0, 16);
    std::memcpy(r->lists.vectors[2].v, kTrackVectorC, 16);
    r->lists.flag = 0;
    SetupRecord::init(&r->setup);
    std::memset(r->reserved, 0, sizeof r->reserved);
    // The reset comes last because it supplies value and the two directions, which the lines above
    // leave unset.
    reset(r);
    return r;
}

// Clears the samples, the two directions and the value, and nothing else: the name, the point and
// value lists, the mesh and the setup record keep their contents. Old sample bytes stay in their
// slots, but entry_at no longer reaches them once count is 0.
void TrackingRecord::reset(TrackingRecord* r) {
    r->entries.count = 0;
    const float zero[4] = {0, 0, 0, 0};
    // The packed form of a zero vector is taken from the encoder instead of being assumed to be a
    // zero word. The scale has to be the one push_direction multiplies by, or directions read back
    // at the wrong size.
    r->direction_a = PackedVector::encode(zero, kTrackDirectionScale);
    r->direction_b = PackedVector::encode(zero, kTrackDirectionScale);
    r->value = 0.0f;
}

// The count is capped at 9 before the index is tested, so a larger count cannot lead past the
// array: with count 12, index 8 gives the last slot and index 9 gives null. With count 3, index 3
// gives null.
TrackingSample* TrackingRecord::entry_at(TrackingRecord* r, int32_t i) {
    const int32_t n = r->entries.count < 9 ? r->entries.count : 9;
    if (n <= 0 || i < 0 || i >= n) return nullptr;
    return &r->entries.items[i];
}

namespace {

// The field argument is the address of the record's name pointer, not the name itself, so the
// pointer is copied out first. A null name becomes nil. The length is passed along, so a name
// containing zero bytes arrives whole.
int push_name(lua_State* L, const void* field) {
    const NameHandle* name;
    std::memcpy(&name, field, sizeof name);
    if (!name) {
        lua_pushnil(L);
    } else {
        lua_pushlstring(L, name->c_str(), name->length());
    }
    return 1;
}

// ---- The lists view (fields 7 to 11 of a tracking record).
const TrackLists* lists_self(lua_State* L) { return lua_self<TrackLists>(L, g_lists_record_view_class); }
// Each read makes a new table, so adding or removing entries in it does not change the record's
// own list. The count is capped at the nine slots, as in entry_at.
int lists_vectors(lua_State* L) {
    const TrackLists* t = lists_self(L);
    lua_newtable(L);
    const int32_t n = t->points.count < 9 ? t->points.count : 9;
    for (int32_t i = 0; i < n; ++i) {
        g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, t->points.items[i].v);
        // After the push the table sits at -2 and the new value on top. The value goes to the
        // table's current length plus one and is popped, so item 0 lands at Lua index 1 and the
        // table is on top again for the next round.
        lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    }
    return 1;
}
int lists_values(lua_State* L) {
    const TrackLists* t = lists_self(L);
    lua_newtable(L);
    const int32_t n = t->values.count < 9 ? t->values.count : 9;
    for (int32_t i = 0; i < n; ++i) {
        // The values go out through the int64 class and not as Lua numbers, since a double holds
        // integers exactly only up to 2^53.
        g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, &t->values.items[i]);
        lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    }
    return 1;
}
int push_mesh(lua_State* L, const void* field) { return g_tri_mesh_class.descriptor.push(L, &g_tri_mesh_class.descriptor, field); }
void lists_members(LuaClassBuilder& b) {
    b.add_member("detail", &TrackLists::mesh, nullptr, push_mesh).add_bool_field_readonly("valid", offsetof(TrackLists, flag));
}
const LuaProperty kListsProperties[] = {{"vector_list", lists_vectors, nullptr}, {"value_list", lists_values, nullptr}};
LuaBoundClass* const kListsPrerequisites[] = {&g_float4_value_class, &g_int64_value_class, &g_tri_mesh_class};
// There is no size_of or construct here, unlike in kTrackSpec: push_lists makes these views over
// the lists member of an existing TrackingRecord.
constexpr LuaClassSpec kListsSpec{.name = "ListsRecordView",
                              .bound = &g_lists_record_view_class,
                              .alignment = 16,
                              .properties = kListsProperties,
                              .members = lists_members,
                              .prerequisites = kListsPrerequisites};

// ---- The setup view: its flag near the record's end.
// target: the record's tetrahedral mesh as a mesh value of its own. The record keeps the mesh in
// list form, which the mesh class cannot read in place, so each read builds it afresh.
int flag_target(lua_State* L) {
    const SetupRecord* r = lua_self<SetupRecord>(L, g_flag_record_view_class);
    void* memory = LuaBinding::new_instance(L, &g_tet_mesh_class.descriptor, static_cast<int32_t>(sizeof(TetMesh)), 0);
    // The mesh must be constructed before load fills it. It lives in memory that belongs to the
    // Lua value, so nothing is deleted here. A script that needs the mesh repeatedly does better
    // to keep the result than to read target again.
    auto* mesh = new (memory) TetMesh;
    SetupMesh::load(*r, mesh);
    return 1;
}
void flag_members(LuaClassBuilder& b) { b.add_bool_field_readonly("valid", offsetof(SetupRecord, flag)); }
const LuaProperty kFlagProperties[] = {{"target", flag_target, nullptr}};
LuaBoundClass* const kFlagPrerequisites[] = {&g_tet_mesh_class};
constexpr LuaClassSpec kFlagSpec{.name = "FlagRecordView",
                             .bound = &g_flag_record_view_class,
                             .alignment = 16,
                             .properties = kFlagProperties,
                             .members = flag_members,
                             .prerequisites = kFlagPrerequisites};

// ---- TrackingRecord.
TrackingRecord* track_self(lua_State* L) { return lua_self<TrackingRecord>(L, g_tracking_record_class); }
void construct_track(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { TrackingRecord::init(object); }
int push_lists(lua_State* L, const void* field) { return LuaBinding::push_object(L, &g_lists_record_view_class.descriptor, field); }
int push_setup_view(lua_State* L, const void* field) { return LuaBinding::push_object(L, &g_flag_record_view_class.descriptor, field); }
int push_direction(lua_State* L, uint32_t word) {
    float v[4];
    PackedVector::decode_one(word, v);
    for (float& c : v) c *= kTrackDirectionScale;
    v[3] = 0.0f;
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, v);
}
int track_direction_a(lua_State* L) { return push_direction(L, track_self(L)->direction_a); }
int track_direction_b(lua_State* L) { return push_direction(L, track_self(L)->direction_b); }
int track_clear(lua_State* L) {
    TrackingRecord::reset(track_self(L));
    return 0;
}
// item(i): the record's sample i (from 0) as a TrackingSample view that keeps the record alive;
// nil past the samples. The entry slots hold the samples the build stored.
int track_item(lua_State* L) {
    TrackingRecord* r = track_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // The range is tested before the narrowing cast. With a 64-bit lua_Integer, an index of
    // 4294967296 would otherwise wrap to 0 and return the first sample.
    const TrackingSample* e = i < 0 || i > INT32_MAX ? nullptr : TrackingRecord::entry_at(r, static_cast<int32_t>(i));
    return LuaBinding::push_view(L, g_tracking_sample_class, e, 1);
}
void track_members(LuaClassBuilder& b) {
    // The script name points gives the whole lists view, not the point list; the points themselves
    // are vector_list on that view. Likewise setup gives the view whose target is the tetrahedral
    // mesh.
    b.add_member("name", &TrackingRecord::name, nullptr, push_name)
        .field_readonly("value", &TrackingRecord::value)
        .add_member("points", &TrackingRecord::lists, nullptr, push_lists)
        .add_member("setup", &TrackingRecord::setup, nullptr, push_setup_view);
}
const LuaMethod kTrackMethods[] = {{"clear", track_clear}, {"item", track_item}};
const LuaProperty kTrackProperties[] = {{"direction_a", track_direction_a, nullptr}, {"direction_b", track_direction_b, nullptr}};
LuaBoundClass* const kTrackPrerequisites[] = {&g_lists_record_view_class, &g_flag_record_view_class, &g_tracking_sample_class,
                                              &g_float4_value_class};
constexpr LuaClassSpec kTrackSpec{.name = "TrackingRecord",
                              .bound = &g_tracking_record_class,
                              .alignment = 16,
                              .size_of = lua_size_of<TrackingRecord>,
                              .construct = construct_track,
                              .methods = kTrackMethods,
                              .properties = kTrackProperties,
                              .members = track_members,
                              .prerequisites = kTrackPrerequisites,
                              .size_method = true};

// ---- NamedRecord96.
void construct_named(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* r = static_cast<NamedRecord96*>(object);
    // Zeroing leaves the name null, so valid reads false until a name is set. The two times need
    // their -1 after it, because 0 would read as an ordinary tick.
    std::memset(r, 0, sizeof *r);
    r->time_a = -1;
    r->time_b = -1;
}
// Passes null for the Lua state and the descriptor, which works only as long as construct_named
// uses nothing but the object.
void init_named(uintptr_t, void* object) { construct_named(nullptr, nullptr, object, 0, 0); }
int named_valid(lua_State* L) {
    lua_pushboolean(L, lua_self<NamedRecord96>(L, g_named_record96_class)->name != nullptr);
    return 1;
}
void named_members(LuaClassBuilder& b) {
    b.add_member("anchor_name", &NamedRecord96::name, nullptr, push_name)
        .add_tick_field_readonly("time_a", offsetof(NamedRecord96, time_a))
        .add_vec2_field_readonly("vec_a", offsetof(NamedRecord96, vec_a))
        .add_vec2_field_readonly("vec_b", offsetof(NamedRecord96, vec_b))
        .add_bool_field_readonly("selected", offsetof(NamedRecord96, selected))
        .add_tick_field_readonly("time_b", offsetof(NamedRecord96, time_b))
        .add_vec2_field_readonly("vec_c", offsetof(NamedRecord96, vec_c))
        .add_vec2_field_readonly("vec_d", offsetof(NamedRecord96, vec_d))
        .add_vec2_field_readonly("vec_e", offsetof(NamedRecord96, vec_e))
        .add_vec2_field_readonly("vec_f", offsetof(NamedRecord96, vec_f))
        .field_readonly("intensity", &NamedRecord96::intensity);
}
const LuaProperty kNamedProperties[] = {{"valid", named_valid, nullptr}};
constexpr LuaClassSpec kNamedSpec{.name = "NamedRecord96",
                              .bound = &g_named_record96_class,
                              .alignment = 16,
                              .size_of = lua_size_of<NamedRecord96>,
                              .construct = construct_named,
                              .init_default = init_named,
                              .value_size = sizeof(NamedRecord96),
                              .properties = kNamedProperties,
                              .members = named_members};

// ---- Enum4D and Enum5A.
const LuaEnumValue kEnum4D[] = {{"Quarter0", 0}, {"Quarter1", 1}, {"Quarter2", 2}, {"Quarter3", 3}};
const LuaEnumValue kEnum5A[] = {{"Level0", 0}, {"Level1", 1}, {"Level2", 2}, {"Level3", 3}, {"Level4", 4}};
// Both enum specs use the same value4 converters and alignment, and differ only in name, bound
// class and value table.
constexpr LuaClassSpec kEnum4DSpec{.name = "Enum4D", .bound = &g_enum4d_class, .storage = kLuaStorageEnum, .alignment = 4,
                               .to_native = value4_to_native, .push = value4_push, .enum_values = kEnum4D};
constexpr LuaClassSpec kEnum5ASpec{.name = "Enum5A", .bound = &g_enum5a_class, .storage = kLuaStorageEnum, .alignment = 4,
                               .to_native = value4_to_native, .push = value4_push, .enum_values = kEnum5A};

}  // namespace

// The constexpr specs above have internal linkage, so these copies are what other code can link
// to. A const at namespace scope is internal too unless an extern declaration precedes it, so
// these names need one in an included header.
const LuaClassSpec g_enum4d_spec = kEnum4DSpec;

const LuaClassSpec g_enum5a_spec = kEnum5ASpec;

const LuaClassSpec g_named_record96_spec = kNamedSpec;

const LuaClassSpec g_lists_record_view_spec = kListsSpec;

const LuaClassSpec g_flag_record_view_spec = kFlagSpec;

const LuaClassSpec g_tracking_record_spec = kTrackSpec;
