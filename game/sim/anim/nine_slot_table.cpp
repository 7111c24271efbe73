// Nine-slot transform table: checked row lookups, group sums and the script classes.
#include "game/sim/anim/nine_slot_table.h"

#include <cstring>
#include <new>

#include "geometry/delaunay_lookup.h"
#include "script/binding/blob_store.h"
#include "script/binding/hash.h"
#include "script/binding/lua_class.h"
#include "script/binding/transforms.h"
#include "script/binding/value_classes.h"

namespace {

// The copy goes through memcpy because an offset from the blob need not be a multiple of 4. On
// failure out keeps the caller's value, so callers preset it to 0.
bool read_u32(const NineSlotTable& t, uint64_t offset, uint32_t& out) {
    if (!t.bytes || offset + 4 > t.size) return false;
    std::memcpy(&out, t.bytes + offset, 4);
    return true;
}

// Index of the first directory entry with the hash, or -1.
int64_t directory_index(const NineSlotTable& t, uint32_t hash) {
    uint32_t dir = 0, count = 0;
    if (!read_u32(t, 8, dir) || !read_u32(t, dir, count)) return -1;
    const int32_t n = static_cast<int32_t>(count);
    // A count that reads as negative makes the loop run zero times, and a count larger than the
    // blob ends at the first hash that lies outside it. Both give -1.
    for (int32_t i = 0; i < n; ++i) {
        uint32_t h = 0;
        if (!read_u32(t, static_cast<uint64_t>(dir) + 4 + 4ull * static_cast<uint64_t>(i), h)) return -1;
        if (h == hash) return i;
    }
    return -1;
}

}  // namespace

uint32_t nine_slot_name_hash(const char* name) { return hash_name32(name ? name : ""); }

bool NineSlotTable::contains(const char* name) const { return directory_index(*this, nine_slot_name_hash(name)) >= 0; }

uint32_t NineSlotTable::row_offset(const char* name) const {
    // -1 stands for a hash that is not listed and also for a directory that cannot be read; both
    // lead to the default row's offset at byte 16. Index 2 reads byte 20 + 4 * 2 = 28.
    const int64_t i = directory_index(*this, nine_slot_name_hash(name));
    uint32_t row = 0;
    const uint64_t at = i >= 0 ? 20 + 4 * static_cast<uint64_t>(i) : 16;
    // Only the place of the offset is checked here. The offset itself may still point past the
    // blob, which slot() finds out.
    return read_u32(*this, at, row) ? row : 0;
}

const SlotTransform* NineSlotTable::slot(const char* name, int64_t index) const {
    const uint32_t row = row_offset(name);
    // Bounding index by the number of slots that could fit in the whole blob keeps the
    // multiplication below from overflowing. Row 0 means that no row was found.
    if (row == 0 || index < 0 || index > static_cast<int64_t>(size / sizeof(SlotTransform))) return nullptr;
    // With row 64 and index 10 the slot starts at 64 + 10 * 32 = 384, so the blob needs at least
    // 416 bytes.
    const uint64_t at = row + static_cast<uint64_t>(index) * sizeof(SlotTransform);
    if (at + sizeof(SlotTransform) > size) return nullptr;
    // Rows are 16-byte aligned within the blob by their writer; an unaligned row is refused too.
    if ((reinterpret_cast<uintptr_t>(bytes) + at) % alignof(SlotTransform) != 0) return nullptr;
    // The result points into the blob itself, so it is valid only as long as the blob's bytes are.
    return reinterpret_cast<const SlotTransform*>(bytes + at);
}

// Rotation goes into a local array first, so out may be the same array as v. The factor b scales
// the translation alone; with b = 0 the point is just the rotated vector.
void slot_point(const SlotTransform& s, const float v[3], float b, float out[3]) {
    float r[3];
    QuatTransform::rotate(r, s.rotation, v);
    for (int k = 0; k < 3; ++k) out[k] = r[k] + b * s.translation[k];
}

// Fills out slot by slot, so after a false return the first entries may already be written.
// Callers use the points only on true.
bool NineSlotTable::group_points(const char* name, int64_t group, const float v[3], float b, float out[9][3]) const {
    if (group < 1 || group > (int64_t{1} << 40)) return false;  // past any blob; keeps the index arithmetic in range
    for (int i = 0; i < kNineSlotGroupSize; ++i) {
        // Groups count from 1 and slots from 0: group 1 covers slots 0 to 8, group 3 covers slots
        // 18 to 26.
        const SlotTransform* s = slot(name, 9 * (group - 1) + i);
        if (!s) return false;
        slot_point(*s, v, b, out[i]);
    }
    return true;
}

bool NineSlotTable::weighted_sum(const char* name, int64_t group, const float v[3], float b, float c, float& out) const {
    float pts[9][3];
    if (!group_points(name, group, v, b, pts)) return false;
    float sum = 0.0f;
    // Multiplying each z by c and the sum by one ninth gives c times the mean z. Nine points with
    // z = 2 and c = 0.5 sum to 9, and the result is about 1.
    for (const auto& p : pts) sum += p[2] * c;
    out = sum * kNineSlotSumScale;
    return true;
}

bool NineSlotTable::collect_points(DelaunayLookup2D& lookup, const char* name, int64_t group, const float p[3], float b,
                                   float s, const float q[4], const float r[3], int32_t mode, const float query[2],
                                   int32_t corners[3], float weights[3]) const {
    float pts[9][3];
    // A group outside the blob returns before the lookup is touched, so a lookup passed in keeps
    // the mesh it had.
    if (!group_points(name, group, p, b, pts)) return false;
    float xy[18];
    for (int i = 0; i < 9; ++i) {
        // The scale is applied before the rotation, while z is still the slot's own axis. It
        // reaches the planar result only as far as q tilts that axis into x or y; the rotated z
        // and r[2] are not used.
        pts[i][2] *= s;
        float u[3];
        QuatTransform::rotate(u, q, pts[i]);
        xy[2 * i] = u[0] + r[0];
        xy[2 * i + 1] = u[1] + r[1];
    }
    // The mesh replaces what the lookup held and stays in it after the return, also when the query
    // is not located.
    lookup.build(xy, 9, nullptr, 0);
    float used[2];
    return lookup.weights(query, mode >= 0, mode, corners, weights, used) >= 0;
}

extern LuaBoundClass g_delaunay_lookup_class;

LuaBoundClass g_slot_transform_class;
LuaBoundClass g_nine_slot_table_class;
LuaBoundClass g_nine_slot_iterator_class;

namespace {

// State of one script loop. The row name is copied in, so the loop does not depend on the script's
// string staying alive between steps.
struct NineSlotIterator {
    const NineSlotTable* table;  // engine-owned, outlives the loop
    // Counted from 1. The field next runs from 0 to 9, and 9 means that the group is used up.
    int32_t group;
    int32_t next;
    char name[64];  // the row name, empty for none (names longer than 63 characters are refused)
    uint8_t has_name;
};

NineSlotTable* table_self(lua_State* L) { return lua_self<NineSlotTable>(L, g_nine_slot_table_class); }
// The pointer belongs to the Lua string and holds while the argument stays on the stack. A missing
// name becomes null, which selects the row of the empty name.
const char* opt_name(lua_State* L, int arg) { return lua_isnoneornil(L, arg) ? nullptr : luaL_checkstring(L, arg); }

void read_vec3(lua_State* L, int arg, float v[3]) {
    // Takes the first three components of a four-component value; the fourth is ignored.
    const auto* p = static_cast<const float*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, arg, nullptr));
    if (!p) luaL_argerror(L, arg, "vector expected");
    for (int k = 0; k < 3; ++k) v[k] = p[k];
}

// luaL_argerror does not return, so a caller gets a non-null slot. The arg parameter is just the
// argument number that the error message blames.
const SlotTransform* check_slot(lua_State* L, const NineSlotTable* t, const char* name, int64_t index, int arg) {
    const SlotTransform* s = t->slot(name, index);
    if (!s) luaL_argerror(L, arg, "slot outside the table");
    return s;
}

int table_contains(lua_State* L) {
    const NineSlotTable* t = table_self(L);
    lua_pushboolean(L, t->contains(opt_name(L, 2)));
    return 1;
}
// (table, row name, a, b): slot a * 9 + b.
int table_slot(lua_State* L) {
    const NineSlotTable* t = table_self(L);
    const char* name = opt_name(L, 2);
    const int64_t a = luaL_checkinteger(L, 3), b = luaL_checkinteger(L, 4);
    constexpr int64_t kLimit = int64_t{1} << 40;  // far past any blob, and a * 9 + b cannot overflow
    if (a < -kLimit || a > kLimit || b < -kLimit || b > kLimit) luaL_argerror(L, 3, "slot outside the table");
    // a = 2, b = 3 is slot 21. b may be outside 0 to 8, even negative, as long as the sum is a
    // slot inside the blob: a = 1, b = -1 is slot 8.
    const SlotTransform* s = check_slot(L, t, name, a * 9 + b, 3);
    // The const is cast away to fit push_object; the script class exposes both fields read-only.
    return LuaBinding::push_object(L, &g_slot_transform_class.descriptor, const_cast<SlotTransform*>(s));
}
// (table, row name, group, vector, b, c)
int table_weighted_sum(lua_State* L) {
    const NineSlotTable* t = table_self(L);
    const char* name = opt_name(L, 2);
    const int64_t g = luaL_checkinteger(L, 3);
    float v[3];
    read_vec3(L, 4, v);
    const float b = static_cast<float>(luaL_checknumber(L, 5)), c = static_cast<float>(luaL_checknumber(L, 6));
    float out = 0.0f;
    // Covers groups below 1 as well as those past the blob, since group_points refuses both.
    if (!t->weighted_sum(name, g, v, b, c, out)) luaL_argerror(L, 3, "group outside the table");
    lua_pushnumber(L, out);
    return 1;
}
// (iterator, previous slot): the generic for passes the iterator as its state.
// (table, [lookup,] row name, group, vector p, b, s, quaternion q, vector r, mode, query point):
// a table of the query's weights keyed by slot number (1 to 9), or nil when the query is not
// located. A lookup given as the second argument receives the mesh over the nine points and
// keeps it for further queries; without one the mesh lasts for this call only.
int table_collect_points(lua_State* L) {
    const NineSlotTable* t = table_self(L);
    auto* given = static_cast<DelaunayLookup2D*>(LuaBinding::test_native(L, &g_delaunay_lookup_class.descriptor, 2));
    // A lookup in second place shifts the arguments after it by one: the row name is then argument
    // 3 and the group argument 4.
    const int o = given ? 1 : 0;
    const char* name = opt_name(L, 2 + o);
    const int64_t g = luaL_checkinteger(L, 3 + o);
    float p[3], q[4], r[3];
    read_vec3(L, 4 + o, p);
    const float b = static_cast<float>(luaL_checknumber(L, 5 + o)), s = static_cast<float>(luaL_checknumber(L, 6 + o));
    const auto* qv = static_cast<const float*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, 7 + o, nullptr));
    for (int k = 0; k < 4; ++k) q[k] = qv[k];
    read_vec3(L, 8 + o, r);
    const int32_t mode = lua_check_int32(L, 9 + o);
    const auto* query = static_cast<const float*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, 10 + o, nullptr));
    float pts[9][3];
    // Testing the group here gives it an error of its own, so a false from collect_points below
    // means that the query was not located. It also comes before local.init(), because
    // luaL_argerror does not return and would skip the release.
    if (!t->group_points(name, g, p, b, pts)) luaL_argerror(L, 3 + o, "group outside the table");
    DelaunayLookup2D local;
    if (!given) local.init();
    DelaunayLookup2D& lookup = given ? *given : local;
    int32_t corners[3];
    float w[3];
    const bool found = t->collect_points(lookup, name, g, p, b, s, q, r, mode, query, corners, w);
    // Released before the results are pushed, since lua_createtable can raise an error and would
    // then leave the local mesh behind.
    if (!given) local.release();
    if (!found) {
        lua_pushnil(L);
        return 1;
    }
    lua_createtable(L, 9, 0);
    for (int i = 0; i < 3; ++i) {
        lua_pushnumber(L, w[i]);
        // Corners count from 0 and script keys from 1: corners 0, 4 and 8 fill keys 1, 5 and 9,
        // and the other keys stay nil.
        lua_rawseti(L, -2, corners[i] + 1);
    }
    return 1;
}
int table_iterate_next(lua_State* L) {
    auto* it = static_cast<NineSlotIterator*>(LuaBinding::to_native(L, &g_nine_slot_iterator_class.descriptor, 1, nullptr));
    const NineSlotTable* t = it->table;
    // A nil first result is what ends a generic for loop.
    if (it->next >= kNineSlotGroupSize) {
        lua_pushnil(L);
        return 1;
    }
    // For group 2 the first step reads slot 9 and the last slot 17. A group past the blob is first
    // noticed here, as an error in the step and not in table_iterate.
    const int32_t index = it->next++;
    const SlotTransform* s =
        check_slot(L, t, it->has_name ? it->name : nullptr, 9 * (static_cast<int64_t>(it->group) - 1) + index, 1);
    return LuaBinding::push_object(L, &g_slot_transform_class.descriptor, const_cast<SlotTransform*>(s));
}
// (table, optional row name, group): the step function, the iterator and the table.
int table_iterate(lua_State* L) {
    const NineSlotTable* t = table_self(L);
    size_t length = 0;
    const char* name = lua_isnoneornil(L, 2) ? nullptr : luaL_checklstring(L, 2, &length);
    // Leaves room for the terminating zero, which the memset below supplies.
    if (length >= sizeof(NineSlotIterator::name)) luaL_argerror(L, 2, "row name too long");
    const int64_t g = luaL_checkinteger(L, 3);
    // The upper bound keeps the group within the iterator's 32-bit field.
    if (g < 1 || g > INT32_MAX / 9) luaL_argerror(L, 3, "group outside the table");
    // The three results are returned in push order, so the function has to go on the stack before
    // the iterator and the table.
    lua_pushcfunction(L, lua_writes<table_iterate_next>);  // each step advances the iterator
    auto* it = static_cast<NineSlotIterator*>(
        LuaBinding::new_instance(L, &g_nine_slot_iterator_class.descriptor, sizeof(NineSlotIterator), 0));
    // Zeroing sets next to the first slot and has_name to none, and it terminates the copied name.
    std::memset(static_cast<void*>(it), 0, sizeof *it);
    it->table = t;
    it->group = static_cast<int32_t>(g);
    if (name) {
        std::memcpy(it->name, name, length);
        it->has_name = 1;
    }
    lua_pushvalue(L, 1);
    return 3;
}

// A table that scripts make from a blob store and an optional blob name: the table over the
// blob's bytes, the store's handle that keeps them, the name and a reference to the store.
struct StoredNineSlotTable {
    NineSlotTable table;  // first: the methods read the object as a NineSlotTable
    BlobStoreHandle* handle;
    NameHandle* name;
    int32_t store_ref;
};

// Serves both a failed construction, where the handle is null, and the destructor. The emptied
// table afterwards reads as having no names and no slots.
void release_stored(StoredNineSlotTable* t) {
    BlobStore::release(t->handle);
    name_release(t->name);
    t->handle = nullptr;
    t->name = nullptr;
    t->table = NineSlotTable{};
}

// (store, [name]): a store without a blob of the name is a script error.
void construct_stored(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* t = static_cast<StoredNineSlotTable*>(object);
    std::memset(static_cast<void*>(t), 0, sizeof *t);
    // The object is put into an empty state before the argument reads below, which can raise
    // script errors. -1 marks that no store reference is held yet.
    t->store_ref = -1;
    auto* store = static_cast<BlobStore*>(LuaBinding::to_native(L, &g_blob_store_class.descriptor, first, nullptr));
    size_t length = 0;
    const char* name = lua_isnoneornil(L, first + 1) ? "" : luaL_checklstring(L, first + 1, &length);
    t->name = StringPool::instance().intern(name, static_cast<uint32_t>(length));
    t->handle = store->load(t->name);
    if (!t->handle) {
        // The name has to be given back first, because luaL_error does not return.
        release_stored(t);
        luaL_error(L, "NineSlotTable('%s'): no blob of that name", name);
        return;
    }
    // The table is a view of the handle's bytes without a copy, so the handle must be held as long
    // as the table is used.
    t->table.bytes = t->handle->bytes;
    t->table.size = t->handle->size;
    lua_pushvalue(L, first);
    // luaL_ref pops the pushed store, and the registry entry keeps the collector from taking the
    // store while this table refers to it.
    t->store_ref = luaL_ref(L, LUA_REGISTRYINDEX);
}
void destruct_stored(LuaClassDescriptor*, void* object) {
    auto* t = static_cast<StoredNineSlotTable*>(object);
    // No Lua state is passed to a destructor, so the one for dropping the reference comes from
    // script_calling_state().
    LuaBinding::release_ref(script_calling_state(), &t->store_ref);
    release_stored(t);
}

void slot_members(LuaClassBuilder& b) {
    // The offsets are those of SlotTransform, two blocks of four floats; a change of its layout
    // has to be made here too.
    b.add_value_field_readonly<g_float4_value_class>("rotation", 0)
        .add_value_field_readonly<g_float4_value_class>("translation", 16);
}
void iterator_members(LuaClassBuilder& b) {
    // Scripts see the loop's progress but not the table pointer or the copied name.
    b.field_readonly("group", &NineSlotIterator::group)
        .field_readonly("next", &NineSlotIterator::next);
}

// slot and slot_at share one function, as do slots and iterate. The script's slot therefore takes
// two numbers, unlike the C++ method; a plain slot index is passed as a = 0, b = index.
constexpr LuaMethod kTableMethods[] = {{"contains", table_contains},
                                       {"slot", table_slot},
                                       {"slot_at", table_slot},
                                       {"slots", table_iterate},
                                       {"weighted_sum", table_weighted_sum},
                                       {"collect_points", table_collect_points},
                                       {"iterate", table_iterate}};
LuaBoundClass* const kSlotPrerequisites[] = {&g_float4_value_class};
// The classes that the methods return or accept, and the store class that the constructor takes.
LuaBoundClass* const kTablePrerequisites[] = {&g_slot_transform_class, &g_nine_slot_iterator_class,
                                              &g_blob_store_class, &g_delaunay_lookup_class};

const LuaClassSpec kSlotSpec{.name = "SlotTransform", .bound = &g_slot_transform_class, .storage = kLuaStorageObject,
                             .alignment = 16, .members = slot_members, .prerequisites = kSlotPrerequisites};
const LuaClassSpec kIteratorSpec{.name = "NineSlotIterator", .bound = &g_nine_slot_iterator_class,
                                 .storage = kLuaStorageObject, .alignment = 8,
                                 .size_of = lua_size_of<NineSlotIterator>, .members = iterator_members};
// Script-made objects have the size of StoredNineSlotTable, while table_self reads them as
// NineSlotTable. This works because the table is the first member.
const LuaClassSpec kTableSpec{.name = "NineSlotTable", .bound = &g_nine_slot_table_class, .storage = kLuaStorageObject,
                              .alignment = 8, .size_of = lua_size_of<StoredNineSlotTable>,
                              .construct = construct_stored, .ctor_arg_count = 2, .destruct = destruct_stored,
                              .methods = kTableMethods, .prerequisites = kTablePrerequisites};
LUA_REGISTER_CLASS(kSlotSpec);
LUA_REGISTER_CLASS(kIteratorSpec);
LUA_REGISTER_CLASS(kTableSpec);

}  // namespace
