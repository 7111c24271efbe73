// Reads and writes of members of bound instances through their class tables. A lookup in the
// fixed order (properties, methods, members) runs once per key and class; what it found is cached,
// so later reads and writes of the key go straight to the member, method or accessor.
#include "script/binding/member_access.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "script/binding/hash.h"
#include "script/binding/job_holds.h"
#include "script/binding/name_handle.h"

namespace binding_runtime {

namespace {

// Key lookups are cached by the identity of the key's string object (lua_topointer): the script
// machine interns strings, so a key seen before is the same object. Every cached key is anchored
// in a registry table, so its address is never reused by another string while the state lives.
// (A script machine that gave no pointer for strings would only leave every lookup uncached.) A slot records
// what a read and what a write of the key reach on an instance of the class, once the lookup in
// the fixed order (properties, methods, members) has found it: a member entry, or a method,
// getter or setter function held under a registry reference.
//
// A member's push and set functions and its offset are copied into the slot, so that a cached
// read or write loads one line and no entry; a member whose push is one of the plain number or
// boolean pushes is read in place (kPushFloat and the others), without the call.
enum KeyRead : uint8_t { kReadUnknown = 0, kReadMember, kReadMethod, kReadGetter };
enum KeyWrite : uint8_t { kWriteUnknown = 0, kWriteMember, kWriteSetter };
enum InlinePush : uint8_t { kPushCall = 0, kPushFloat, kPushInt32, kPushBool, kPushDouble, kPushUint32, kPushUint8, kPushUint16 };
// Descriptor-word bits that do not change what a member read does: an instance whose object lives
// outside it or that keeps values reads its plain members as any other.
constexpr uintptr_t kReadNeutralFlags = LuaBinding::kReferenceFlag | LuaBinding::kKeptFlag;
struct alignas(64) KeyCacheSlot {
    const void* key;
    const LuaClassDescriptor* descriptor;
    // For a member read in place (inline_push is not kPushCall): the descriptor with the neutral
    // flags set, which the descriptor word of an instance of the class that is no view equals
    // once those flags are set in it too; 0 otherwise (no word with those flags set is 0).
    uintptr_t inline_read_word;
    LuaMemberPush push;           // kReadMember
    LuaMemberSet set;             // kWriteMember; null for a read-only member
    int32_t offset;               // kReadMember, kWriteMember
    int32_t read_ref;             // kReadGetter
    int32_t write_ref;            // kWriteSetter
    uint8_t read;
    uint8_t write;
    uint8_t inline_push;          // kReadMember
    uint8_t plain;                // kWriteMember: the assignment takes no keep path
};
static_assert(sizeof(KeyCacheSlot) == 64);
constexpr size_t kKeyCacheSlots = 4096;
KeyCacheSlot g_key_cache[kKeyCacheSlots];
// Whether a slot was written since the cache was last cleared: until then the cache is still
// zero pages of the system, and clearing it would only touch them.
bool g_key_cache_written = false;

void clear_key_cache() {
    if (!g_key_cache_written) return;
    std::memset(g_key_cache, 0, sizeof g_key_cache);
    g_key_cache_written = false;
}

// The identity of the key at 2: its object's address, null for numbers and booleans (other objects
// never equal an anchored string).
[[gnu::always_inline]] inline const void* key_identity(lua_State* L) { return lua_topointer(L, 2); }

// Strings and descriptors are at least 8-byte aligned: the key's address bits above the alignment,
// mixed with the descriptor's, spread the slots in two operations (they lie on the read's critical
// path); a slot is one line, so the index scales by a shift. Keys that share a slot only take the
// full lookup in turn.
inline KeyCacheSlot& key_cache_slot(const void* key, const LuaClassDescriptor* d) {
    const uintptr_t k = reinterpret_cast<uintptr_t>(key);
    const uintptr_t h = (k ^ (reinterpret_cast<uintptr_t>(d) >> 3)) >> 4;
    return g_key_cache[h & (kKeyCacheSlots - 1)];
}

bool same_name(const LuaMemberEntry* e, const char* key, size_t length) {
    return e->name->length() == length && std::memcmp(e->name->c_str(), key, length) == 0;
}

// The cache slot of the key at 2 on the userdata at 1, when both are of the kinds the fast paths
// serve and the slot is the key's. The cache holds only registered descriptors and compares by
// address, so a foreign userdata's word can never select a slot; the slot found belongs to the
// instance's own class.
[[gnu::always_inline]] inline const KeyCacheSlot* cached_key(lua_State* L, LuaBinding::UserdataHeader*& h) {
    h = header_at(L, 1);
    if (!h || lua_objlen(L, 1) < sizeof(LuaBinding::UserdataHeader)) return nullptr;
    const void* key = key_identity(L);
    const LuaClassDescriptor* own = h->descriptor();
    const KeyCacheSlot& c = key_cache_slot(key, own);
    return c.key == key && c.descriptor == own ? &c : nullptr;
}

[[noreturn]] void destroyed_error(lua_State* L, const LuaClassDescriptor* d) {
    luaL_error(L, "%s: object has been destroyed", class_name(d));
    __builtin_unreachable();
}

// The class-table functions are reachable from scripts (through an instance's fields or its
// metatable), so argument 1 is checked to be an instance of the class before it is used.
LuaBinding::UserdataHeader* instance_at(lua_State* L, int arg, const LuaClassDescriptor* d) {
    auto* h = exact_instance(L, arg, d);
    if (!h) {
        LuaClassDescriptor* actual = LuaBinding::descriptor_of(L, arg);
        if (!actual || !actual->is_a(d)) luaL_argerror(L, arg, lua_pushfstring(L, "%s expected", class_name(d)));
        h = header_at(L, arg);
    }
    if (!usable(L, arg, h)) destroyed_error(L, d);
    return h;
}

int g_key_anchor_ref = LUA_NOREF;
// State-wide tables shared by every class: the references of cached getter and setter functions
// by function, and the metatable through which a derived class's getters or setters table
// inherits, by the base's table; and the one __tostring function of the class tables and the
// one __call function of their metatables.
int g_function_refs_ref = LUA_NOREF;

// The slot of the string key at 2 and d for recording what the key reaches; a slot of another
// key is taken over. Null when the script machine gives no identity for the key.
KeyCacheSlot* cache_key(lua_State* L, const LuaClassDescriptor* d) {
    const void* key = key_identity(L);
    if (!key) return nullptr;
    KeyCacheSlot& c = key_cache_slot(key, d);
    if (c.key == key && c.descriptor == d) return &c;
    lua_rawgeti(L, LUA_REGISTRYINDEX, g_key_anchor_ref);
    lua_pushvalue(L, 2);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    c = {key, d, 0, nullptr, nullptr, 0, LUA_NOREF, LUA_NOREF, kReadUnknown, kWriteUnknown, kPushCall, 0};
    g_key_cache_written = true;
    return &c;
}

// Records a member read of e in the slot.
void cache_member_read(KeyCacheSlot* c, const LuaMemberEntry* e) {
    c->read = kReadMember;
    c->push = e->push;
    c->offset = e->offset;
    c->inline_push = e->push == push_float_field    ? kPushFloat
                     : e->push == push_int32_field  ? kPushInt32
                     : e->push == push_bool_field   ? kPushBool
                     : e->push == push_double_field ? kPushDouble
                     : e->push == push_uint32_field ? kPushUint32
                     : e->push == push_uint8_field  ? kPushUint8
                     : e->push == push_uint16_field ? kPushUint16
                                                    : kPushCall;
    c->inline_read_word =
        c->inline_push == kPushCall ? 0 : reinterpret_cast<uintptr_t>(c->descriptor) | kReadNeutralFlags;
}

// Records a member write of e in the slot (the read side keeps its own offset: both come from the
// one entry of the key).
void cache_member_write(KeyCacheSlot* c, const LuaMemberEntry* e) {
    c->write = kWriteMember;
    c->set = e->set;
    c->offset = e->offset;
    c->plain = e->plain;
}

// A registry reference of the function on top, made once per function and kept in the table at
// `refs` (one for the whole state, keyed by the function: a slot taken over by another key and
// refilled later finds it there, and a getter shared by several classes has one reference).
int32_t function_ref(lua_State* L, int refs) {
    lua_pushvalue(L, -1);
    lua_rawget(L, refs);
    if (lua_type(L, -1) == LUA_TNUMBER) {
        const int32_t ref = static_cast<int32_t>(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return ref;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    const int32_t ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushvalue(L, -1);
    lua_pushinteger(L, ref);
    lua_rawset(L, refs);
    return ref;
}

// The string key at 2, or null for a key of another type.
const char* string_key(lua_State* L, size_t* length) {
    return lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, length) : nullptr;
}

// Pushes the running class's getters or setters table (`key`: the class table's field naming it)
// and returns its index.
int push_accessors(lua_State* L, const char* key) {
    lua_pushstring(L, key);
    lua_rawget(L, lua_upvalueindex(2));
    return lua_gettop(L);
}

// function_ref of the function on top in the state's table of accessor references.
int32_t cached_function_ref(lua_State* L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, g_function_refs_ref);
    lua_insert(L, -2);
    const int32_t ref = function_ref(L, lua_gettop(L) - 1);
    lua_remove(L, -2);
    return ref;
}

// A getter of an instance whose bytes running jobs write is refused, as a member read is (what the
// getter reads is not known, so the whole instance counts).
int call_getter(lua_State* L) {
    if (job_holds_any()) refuse_job_written_instance(L, 1);
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

[[gnu::noinline]] int class_index_slow(lua_State* L);

// A member read of an instance whose bytes (or the member's first byte) running jobs write is
// refused with the holder's reason: the read would race with the job's writes. What the jobs only
// read stays open.
[[gnu::noinline]] void refuse_written_member_read(lua_State* L, const LuaClassDescriptor* d, const void* object,
                                                  int32_t offset) {
    const int32_t size = d->size_of ? d->size_of() : d->value_size;
    const char* reason = job_hold_written_overlap(object, size > 0 ? static_cast<size_t>(size) : 1);
    if (!reason) reason = job_hold_written_overlap(static_cast<const unsigned char*>(object) + offset, 1);
    if (reason) luaL_error(L, "%s: %s", class_name(d), reason);
}

// Reads a member of the instance at index 1. A member that pushes a reference (an embedded record,
// list or array, or an object the instance points to) hands out a view, which keeps the instance
// through push_object; members that push copies take no keep path.
inline int push_member(lua_State* L, void* object, const LuaMemberEntry* e) {
    return e->push(L, static_cast<unsigned char*>(object) + e->offset);
}

// The member the slot caches, read in place when its kind is one of the plain ones (the same
// values their push functions give), through its push function otherwise.
[[gnu::noinline]] int push_other_field(lua_State* L, const unsigned char* field, const KeyCacheSlot* c) {
    switch (c->inline_push) {
    case kPushDouble: {
        double v;
        std::memcpy(&v, field, 8);
        lua_pushnumber(L, v);
        return 1;
    }
    case kPushUint32: {
        uint32_t v;
        std::memcpy(&v, field, 4);
        lua_pushinteger(L, static_cast<lua_Integer>(v));
        return 1;
    }
    case kPushUint8:
        lua_pushinteger(L, *field);
        return 1;
    case kPushUint16: {
        uint16_t v;
        std::memcpy(&v, field, 2);
        lua_pushinteger(L, v);
        return 1;
    }
    default:
        return c->push(L, field);
    }
}
// The commonest kinds (float, int32, bool) each take one compare, in that order.
[[gnu::always_inline]] inline int push_field(lua_State* L, const unsigned char* field, const KeyCacheSlot* c) {
    const uint8_t kind = c->inline_push;
    if (kind == kPushFloat) {
        float v;
        std::memcpy(&v, field, 4);
        lua_pushnumber(L, static_cast<double>(v));
        return 1;
    }
    if (kind == kPushInt32) {
        int32_t v;
        std::memcpy(&v, field, 4);
        lua_pushinteger(L, v);
        return 1;
    }
    if (kind == kPushBool) {
        lua_pushboolean(L, *field != 0);
        return 1;
    }
    return push_other_field(L, field, c);
}
[[gnu::always_inline]] inline int push_cached_member(lua_State* L, void* object, const KeyCacheSlot* c) {
    return push_field(L, static_cast<const unsigned char*>(object) + c->offset, c);
}

// __index of every class table. Upvalues: 1 descriptor, 2 class table. The fast paths need no
// more; the slow paths find the getters or setters table in the class table and the references
// of cached accessor functions in the registry, so that each class's two closures hold only what
// the collector must trace anyway.
// The cached reads other than a plain member, out of the member read's way.
[[gnu::noinline]] int class_index_cached(lua_State* L, const KeyCacheSlot* c, LuaBinding::UserdataHeader* h) {
    switch (c->read) {
    case kReadMember:
        // A view whose owner has gone, or a destroyed instance.
        if (!usable(L, 1, h)) destroyed_error(L, c->descriptor);
        if (job_holds_any()) refuse_written_member_read(L, c->descriptor, h->object, c->offset);
        return push_cached_member(L, h->object, c);
    case kReadMethod:
        // Methods are read from the class table each time, so a script that replaces or
        // removes a class-table function is seen at once.
        lua_pushvalue(L, 2);
        lua_gettable(L, lua_upvalueindex(2));
        if (!lua_isnil(L, -1)) return 1;
        lua_pop(L, 1);
        break;
    case kReadGetter:
        lua_rawgeti(L, LUA_REGISTRYINDEX, c->read_ref);
        return call_getter(L);
    default:
        break;
    }
    return class_index_slow(L);
}

// A cached method read. A method the class table holds itself is read raw; one it inherits (or
// one a script removed) goes through the table's base chain. Either way the function is the one
// the class table holds now.
[[gnu::always_inline]] inline int class_method(lua_State* L, const KeyCacheSlot* c, LuaBinding::UserdataHeader* h) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(2));
    if (lua_type(L, -1) != LUA_TNIL) return 1;
    lua_pop(L, 1);
    return class_index_cached(L, c, h);
}

// The cached key's other reads: members of views, of destroyed instances or of kinds read through
// their push function, methods and getters; a slot of another class takes the full lookup.
[[gnu::always_inline]] inline int class_index_other(lua_State* L, const KeyCacheSlot* c, LuaBinding::UserdataHeader* h) {
    const uintptr_t word = h->descriptor_word;
    if (c->descriptor != reinterpret_cast<const LuaClassDescriptor*>(word & ~LuaBinding::kHeaderFlags))
        return class_index_slow(L);
    // Any other member of an instance that is no view and has its object.
    if (c->read == kReadMember && h->object && !(word & LuaBinding::kViewFlag)) {
        if (job_holds_any()) refuse_written_member_read(L, c->descriptor, h->object, c->offset);
        return c->push(L, static_cast<const unsigned char*>(h->object) + c->offset);
    }
    if (c->read == kReadMethod) return class_method(L, c, h);
    return class_index_cached(L, c, h);
}

// A read class_index does not serve in line: the slot is another key's (the full lookup), or the
// key's other reads.
[[gnu::noinline]] int class_index_miss(lua_State* L, const KeyCacheSlot* c, LuaBinding::UserdataHeader* h,
                                       const void* key) {
    if (c->key != key) return class_index_slow(L);
    return class_index_other(L, c, h);
}

// A cached plain member of another kind than float.
[[gnu::noinline]] int push_field_not_float(lua_State* L, const unsigned char* field, const KeyCacheSlot* c) {
    return push_field(L, field, c);
}

}  // namespace

// class_index starts a 64-byte line, so where its hot path's branches fall in lines does not
// depend on how long the code before it happens to be. The front end of the machines this runs on
// predicts only a few branches per 64-byte line at full speed (two per entry of its branch target
// buffer): with the same instructions, a start that crowded four branches into one line took half
// as long again per read. The fast path keeps to one test of the cache hit and one of the kind,
// so that its branches spread at most three to a line (the calls count as branches too).
[[gnu::aligned(64)]] int class_index(lua_State* L) {
    auto* h = header_at(L, 1);
    if (__builtin_expect(!h || lua_objlen(L, 1) < sizeof(LuaBinding::UserdataHeader), 0)) return class_index_slow(L);
    const void* key = key_identity(L);
    const uintptr_t word = h->descriptor_word;
    const KeyCacheSlot& c = key_cache_slot(key, reinterpret_cast<const LuaClassDescriptor*>(word & ~LuaBinding::kHeaderFlags));
    unsigned char* object = static_cast<unsigned char*>(h->object);
    // A plain member of an instance of the slot's class that is no view and has its object, while
    // no job holds anything (a read of what jobs write is refused on the miss path): one compare of
    // the word covers the kind, the class and the view flag. The four tests are combined without
    // branches; a miss sorts them out of the way.
    const bool hit = (c.key == key) & ((word | kReadNeutralFlags) == c.inline_read_word) & (object != nullptr) &
                     !job_holds_any();
    if (__builtin_expect(!hit, 0)) return class_index_miss(L, &c, h, key);
    const unsigned char* field = object + c.offset;
    if (__builtin_expect(c.inline_push != kPushFloat, 0)) return push_field_not_float(L, field, &c);
    float v;
    std::memcpy(&v, field, 4);
    lua_pushnumber(L, static_cast<double>(v));
    return 1;
}

namespace {

int push_member_names(lua_State* L, const LuaClassDescriptor* d) {
    std::vector<std::string_view> names;
    const LuaMemberTable& members = d->members;
    for (int32_t i = 0; i < members.fields.capacity && members.entries; ++i) {
        const LuaMemberEntry* e = members.entry_at(i);
        if (e->key != members.fields.empty_key && e->name) names.emplace_back(e->name->c_str(), e->name->length());
    }
    std::sort(names.begin(), names.end());
    lua_createtable(L, static_cast<int>(names.size()), 0);
    for (size_t i = 0; i < names.size(); ++i) {
        lua_pushlstring(L, names[i].data(), names[i].size());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

// A lookup not cached yet: properties, then methods, then members; what is found is cached for
// string keys.
int class_index_slow(lua_State* L) {
    auto* d = static_cast<LuaClassDescriptor*>(lua_touserdata(L, lua_upvalueindex(1)));
    size_t length = 0;
    const char* key = string_key(L, &length);

    // Properties.
    const int getters = push_accessors(L, kGettersKey);
    lua_pushvalue(L, 2);
    lua_gettable(L, getters);
    if (lua_isfunction(L, -1)) {
        if (key) {
            const int32_t ref = cached_function_ref(L);
            if (KeyCacheSlot* c = cache_key(L, d)) {
                c->read = kReadGetter;
                c->read_ref = ref;
            }
        }
        return call_getter(L);
    }
    lua_pop(L, 2);

    // Methods, through the base chain of class tables.
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(2));
    if (!lua_isnil(L, -1)) {
        if (key && lua_isfunction(L, -1)) {
            if (KeyCacheSlot* c = cache_key(L, d)) c->read = kReadMethod;
        }
        return 1;
    }
    lua_pop(L, 1);

    // Data members by the hash of their name.
    if (key) {
        const LuaMemberEntry* e = d->members.find_member(static_cast<int32_t>(hash_name32(key, length)));
        if (e && e->push && same_name(e, key, length)) {
            if (KeyCacheSlot* c = cache_key(L, d)) cache_member_read(c, e);
            auto* h = instance_at(L, 1, d);
            if (job_holds_any()) refuse_written_member_read(L, d, h->object, e->offset);
            return push_member(L, h->object, e);
        }
        // The names of the class's data members, sorted, for scripts that look an object over
        // (its properties are the keys of the class's __getters, its methods the class's functions).
        if (length == 9 && std::memcmp(key, "__members", 9) == 0) return push_member_names(L, d);
    }
    lua_pushnil(L);
    return 1;
}

// Calls the setter on top with the instance and the value; the instance keeps the value under the
// property's key (a setter that stores a pointer into it needs it alive).
int call_setter(lua_State* L) {
    if (job_holds_any()) refuse_job_held_instance(L, 1);
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 3);
    lua_call(L, 2, 0);
    LuaBinding::keep_assigned_value(L, 1, 3, 2, 0);
    return 0;
}

[[noreturn]] void read_only_error(lua_State* L, const LuaClassDescriptor* d, const char* key) {
    luaL_error(L, "member '%s' of %s is read-only", key, class_name(d));
    __builtin_unreachable();
}

[[gnu::noinline]] int class_newindex_slow(lua_State* L);

// A member write into an object a job on another thread reads (its instance or the field lies in
// a held range) is refused with the holder's reason.
[[gnu::noinline]] void refuse_held_member_write(lua_State* L, const LuaClassDescriptor* d, const void* object,
                                                int32_t offset) {
    refuse_job_held_write(L, object, class_name(d));
    refuse_job_held_write(L, static_cast<const unsigned char*>(object) + offset, class_name(d));
}

// __newindex: property setters first, then writable data members. Upvalues: 1 descriptor, 2
// class table (as for __index).
}  // namespace

int class_newindex(lua_State* L) {
    LuaBinding::UserdataHeader* h;
    if (const KeyCacheSlot* c = cached_key(L, h)) {
        if (c->write == kWriteMember) {
            if (!c->set) read_only_error(L, c->descriptor, lua_tostring(L, 2));
            if (!usable(L, 1, h)) destroyed_error(L, c->descriptor);
            if (job_holds_any()) refuse_held_member_write(L, c->descriptor, h->object, c->offset);
            c->set(L, LuaBinding::kMemberValueIndex, static_cast<unsigned char*>(h->object) + c->offset);
            if (!c->plain) LuaBinding::keep_assigned_value(L, 1, LuaBinding::kMemberValueIndex, 0, c->offset);
            return 0;
        }
        if (c->write == kWriteSetter) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, c->write_ref);
            return call_setter(L);
        }
    }
    return class_newindex_slow(L);
}

namespace {

int class_newindex_slow(lua_State* L) {
    auto* d = static_cast<LuaClassDescriptor*>(lua_touserdata(L, lua_upvalueindex(1)));
    size_t length = 0;
    const char* key = string_key(L, &length);
    const int setters = push_accessors(L, kSettersKey);
    lua_pushvalue(L, 2);
    lua_gettable(L, setters);
    if (lua_isfunction(L, -1)) {
        if (key) {
            const int32_t ref = cached_function_ref(L);
            if (KeyCacheSlot* c = cache_key(L, d)) {
                c->write = kWriteSetter;
                c->write_ref = ref;
            }
        }
        return call_setter(L);
    }
    lua_pop(L, 2);
    if (!key) return luaL_error(L, "%s: cannot assign to a non-name key", class_name(d));
    const LuaMemberEntry* e = d->members.find_member(static_cast<int32_t>(hash_name32(key, length)));
    if (!e || !same_name(e, key, length)) return luaL_error(L, "%s has no member '%s'", class_name(d), key);
    if (KeyCacheSlot* c = cache_key(L, d)) cache_member_write(c, e);
    if (!e->set) read_only_error(L, d, key);
    auto* h = instance_at(L, 1, d);
    if (job_holds_any()) refuse_held_member_write(L, d, h->object, e->offset);
    e->set(L, LuaBinding::kMemberValueIndex, static_cast<unsigned char*>(h->object) + e->offset);
    if (!e->plain) LuaBinding::keep_assigned_value(L, 1, LuaBinding::kMemberValueIndex, 0, e->offset);
    return 0;
}

}  // namespace

void install_member_access(lua_State* L) {
    lua_newtable(L);
    g_function_refs_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    g_key_anchor_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    clear_key_cache();
}

void clear_member_cache() { clear_key_cache(); }

}  // namespace binding_runtime
