/*
 * Keeps named sets of joint weights, one float per joint, in a map keyed by a 32-bit hash of the
 * name, and exposes them to scripts. A set has to be added, with all weights 0, before single
 * weights can be written; writes to an unknown name are dropped. The table owns the weight arrays
 * and its interned names, and clear gives both back before the map's own storage.
 */
#include "script/modules/joint_weights.h"

#include <cstring>
#include <new>

#include "render/pose.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"
#include "script/binding/lua_class.h"

void joint_weight_name_cut(const char* text, char out[256]) {
    size_t n = std::strlen(text);
    // Byte 254 is the first one left out. If a three-byte character fills bytes 253 to 255, the
    // loop steps back to 253 and the whole character is dropped.
    if (n > 254) {
        n = 254;  // cut at the start of the character holding byte 254
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(out, text, n);
    out[n] = 0;
}

JointWeightTable::JointWeightTable() {
    map.init(-1, -1, sizeof(JointWeightEntry));
    map.reserve(10);
}

JointWeightTable::~JointWeightTable() {
    clear();
}

namespace {
int32_t key_of(const char* name) { return static_cast<int32_t>(hash_name_lower32(name)); }
}  // namespace

// Adding a name that is already there does nothing, so weights set earlier survive. The key comes
// from the full name, while the stored text may be cut.
void JointWeightTable::add(const Pose* skeleton, const char* name) {
    if (!skeleton || !name) return;
    const int32_t key = key_of(name);
    // A find result below the capacity is a hit; the lookups below rely on the same rule.
    if (map.find(key) < map.capacity()) return;
    char cut[256];
    joint_weight_name_cut(name, cut);
    const int32_t n = skeleton->joint_count;
    // Weights are stored in 16-byte groups of four: 5 joints take 2 groups, or 32 bytes. With no
    // joints one group is still allocated, so the pointer is not null, but the entry records 0
    // groups.
    const int32_t groups = (n + 3) / 4;
    auto* values = static_cast<float*>(engine_heap().allocate(16 * static_cast<size_t>(groups > 0 ? groups : 1), 16));
    if (!values) throw std::bad_alloc();  // nothing entered yet
    std::memset(values, 0, 16 * static_cast<size_t>(groups > 0 ? groups : 1));
    bool existed;
    // The key is known to be absent from the check above, so existed is not consulted.
    const int32_t slot = map.find_or_insert(&key, &existed);
    JointWeightEntry e{key, 0, StringPool::instance().intern(cut), n, groups, values};
    std::memcpy(map.slot(slot), &e, sizeof e);
}

const JointWeightEntry* JointWeightTable::find(const char* name) const {
    const int32_t at = map.find(key_of(name));
    return at < map.capacity() ? reinterpret_cast<const JointWeightEntry*>(map.slot(at)) : nullptr;
}

void JointWeightTable::set(const Pose* skeleton, const char* name, const char* joint, float value) {
    const JointWeightEntry* e = find(name);
    if (!e || !skeleton || !joint) return;
    const int16_t j = skeleton->find_joint(joint);
    // The bound is the joint count recorded when the set was added, since the skeleton passed now
    // may have more joints than the array has room for.
    if (j < 0 || j >= e->joint_count) return;
    e->values[j] = value;
}

// The handle stays the table's own and goes with clear; an unknown key gives the shared empty
// name.
NameHandle* JointWeightTable::name_of(int32_t key) const {
    const int32_t at = map.find(key);
    if (at >= map.capacity()) return g_empty_name;
    return reinterpret_cast<const JointWeightEntry*>(map.slot(at))->name;
}

void JointWeightTable::clear() {
    // The array pointers and names are held in the slots, so they must be released before the map
    // drops its storage.
    for (int32_t i = 0; i < map.capacity(); ++i) {
        if (!map.is_live(i)) continue;
        auto* e = reinterpret_cast<JointWeightEntry*>(map.slot(i));
        engine_heap().free(e->values);
        name_release(e->name);
    }
    map.release();  // the next insertion grows the map from nothing
}

// ---- Script class ----
LuaBoundClass g_joint_weight_table_class;
extern LuaBoundClass g_pose_class;

namespace {
JointWeightTable* self(lua_State* L) { return lua_self<JointWeightTable>(L, g_joint_weight_table_class); }
const Pose* skeleton_arg(lua_State* L, int arg) { return static_cast<const Pose*>(LuaBinding::to_native(L, &g_pose_class.descriptor, arg, nullptr)); }
int jw_release(lua_State* L) {
    // This empties the table but leaves the object usable, so sets can be added again.
    self(L)->clear();
    return 0;
}
int jw_ready(lua_State* L) {
    lua_pushboolean(L, self(L)->ready());
    return 1;
}
int jw_add(lua_State* L) {
    JointWeightTable* t = self(L);
    t->add(skeleton_arg(L, 2), luaL_checkstring(L, 3));
    return 0;
}
int jw_set(lua_State* L) {
    JointWeightTable* t = self(L);
    const Pose* s = skeleton_arg(L, 2);
    t->set(s, luaL_checkstring(L, 3), luaL_checkstring(L, 4), static_cast<float>(luaL_checknumber(L, 5)));
    return 0;
}
int jw_name_of(lua_State* L) {
    JointWeightTable* t = self(L);
    // Keeps the low 32 bits, so a script may pass a key as signed or unsigned: -1 and 4294967295
    // find the same entry.
    NameHandle* n = t->name_of(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(luaL_checkinteger(L, 2)))));
    if (n)
        lua_pushlstring(L, n->c_str(), n->length());
    else
        lua_pushliteral(L, "");
    return 1;
}
void construct_table(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) JointWeightTable(); }
const LuaMethod kMethods[] = {{"release", jw_release}, {"ready", jw_ready}, {"add_weights", jw_add}, {"set_weight", jw_set},
                              {"name_of", jw_name_of}};
// skeleton_arg converts through the descriptor of this class.
LuaBoundClass* const kPrerequisites[] = {&g_pose_class};
const LuaClassSpec kSpec{.name = "JointWeightTable",
                         .bound = &g_joint_weight_table_class,
                         .storage = kLuaStorageObject,
                         .alignment = 8,
                         .size_of = lua_size_of<JointWeightTable>,
                         .construct = construct_table,
                         .destruct = lua_destruct<JointWeightTable>,
                         .methods = kMethods,
                         .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kSpec);
}  // namespace
