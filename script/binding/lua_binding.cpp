// The script-binding runtime: class tables, userdata instances, conversions and the link between
// script-bound engine objects and their script values.
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_bound_object.h"

int g_class_table_ref = LUA_NOREF;
int g_enum_list_ref = LUA_NOREF;
lua_State* g_script_state = nullptr;

namespace {

// Keys of the class table's fixed fields.
constexpr const char* kGettersKey = "__getters";
constexpr const char* kSettersKey = "__setters";

int g_bound_ref = LUA_NOREF;  // handle -> userdata, weak values

constexpr int32_t kTypeEntryCapacity = 4096;
LuaBinding::LuaTypeEntry g_type_entries[kTypeEntryCapacity];
int32_t g_type_entry_count;
std::unordered_map<uintptr_t, int32_t>& type_slots() {
    static auto* s = new std::unordered_map<uintptr_t, int32_t>();
    return *s;
}

// Metatable address -> descriptor of every class table of the current state.
std::unordered_map<const void*, LuaClassDescriptor*>& class_by_table() {
    static auto* s = new std::unordered_map<const void*, LuaClassDescriptor*>();
    return *s;
}

// The descriptors registered into the current state, as an open-addressing set: a userdata's
// descriptor word is trusted only when it names one of them (scripts cannot write userdata bytes,
// so another library's userdata never holds such an address).
constexpr size_t kDescriptorSetSlots = 8192;
const LuaClassDescriptor* g_descriptor_set[kDescriptorSetSlots];

size_t descriptor_slot(const LuaClassDescriptor* d) {
    return (reinterpret_cast<uintptr_t>(d) * 0x9E3779B97F4A7C15ull >> 48) & (kDescriptorSetSlots - 1);
}
bool is_registered_descriptor(const LuaClassDescriptor* d) {
    for (size_t i = descriptor_slot(d);; i = (i + 1) & (kDescriptorSetSlots - 1)) {
        if (g_descriptor_set[i] == d) return d != nullptr;
        if (!g_descriptor_set[i]) return false;
    }
}
void add_registered_descriptor(const LuaClassDescriptor* d) {
    size_t i = descriptor_slot(d);
    while (g_descriptor_set[i] && g_descriptor_set[i] != d) i = (i + 1) & (kDescriptorSetSlots - 1);
    g_descriptor_set[i] = d;
}

std::vector<LuaClassDescriptor*>& registered_descriptors() {
    static auto* s = new std::vector<LuaClassDescriptor*>();
    return *s;
}

LuaBinding::UserdataHeader* header_at(lua_State* L, int arg) {
    return static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, arg));
}

unsigned char* payload_of(LuaBinding::UserdataHeader* h) { return LuaBinding::payload(h); }

void* make_userdata(lua_State* L, LuaClassDescriptor* d, size_t payload, bool reference) {
    auto* h = static_cast<LuaBinding::UserdataHeader*>(lua_newuserdata(L, sizeof(LuaBinding::UserdataHeader) + payload));
    h->object = payload_of(h);
    h->descriptor_word = reinterpret_cast<uintptr_t>(d) | (reference ? LuaBinding::kReferenceFlag : 0);
    LuaBinding::push_class_table(L, d);
    lua_setmetatable(L, -2);
    return payload_of(h);
}

const char* class_name(const LuaClassDescriptor* d) {
    return d && d->registered_name ? d->registered_name : "object";
}

[[noreturn]] void type_error(lua_State* L, LuaClassDescriptor* expected, int arg) {
    const char* got;
    LuaClassDescriptor* actual = LuaBinding::descriptor_of(L, arg);
    if (actual) got = class_name(actual);
    else got = luaL_typename(L, arg);
    const char* message = lua_pushfstring(L, "%s expected, got %s", class_name(expected), got);
    luaL_argerror(L, arg, message);
    __builtin_unreachable();
}

// Member lookups are cached by the address of the key's characters: the script machine interns
// strings, so a key seen before has the same address. Every cached key is anchored in a registry
// table, so its address is never reused by another string while the state lives.
struct MemberCacheSlot {
    const char* key;
    const LuaClassDescriptor* descriptor;
    const LuaMemberEntry* entry;
};
constexpr size_t kMemberCacheSlots = 4096;
MemberCacheSlot g_member_cache[kMemberCacheSlots];

size_t member_cache_slot(const char* key, const LuaClassDescriptor* d) {
    uintptr_t h = reinterpret_cast<uintptr_t>(key) ^ (reinterpret_cast<uintptr_t>(d) >> 3);
    h ^= h >> 17;
    return (h * 0x9E3779B97F4A7C15ull >> 40) & (kMemberCacheSlots - 1);
}

bool same_name(const LuaMemberEntry* e, const char* key, size_t length) {
    return e->name->length() == length && std::memcmp(e->name->c_str(), key, length) == 0;
}

// The class-table functions are reachable from scripts (through an instance's fields or its
// metatable), so argument 1 is checked to be an instance of the class before it is used.
LuaBinding::UserdataHeader* instance_at(lua_State* L, int arg, const LuaClassDescriptor* d) {
    auto* h = header_at(L, arg);
    // The metamethod path: an instance of exactly this class (its descriptor word names it).
    // (A light userdata or a non-userdata has a null address or a length of 0 here.)
    const bool exact = h && lua_objlen(L, arg) >= sizeof(LuaBinding::UserdataHeader) && h->descriptor() == d;
    if (!exact) {
        LuaClassDescriptor* actual = LuaBinding::descriptor_of(L, arg);
        if (!actual || !actual->is_a(d)) luaL_argerror(L, arg, lua_pushfstring(L, "%s expected", class_name(d)));
    }
    if (!h->object) luaL_error(L, "%s: object has been destroyed", class_name(d));
    return h;
}

int push_member(lua_State* L, const LuaClassDescriptor* d, const LuaMemberEntry* e) {
    auto* h = instance_at(L, 1, d);
    return e->push(L, static_cast<unsigned char*>(h->object) + e->offset);
}

int g_key_anchor_ref = LUA_NOREF;

void cache_member(lua_State* L, int key_index, const char* key, const LuaClassDescriptor* d, const LuaMemberEntry* e) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, g_key_anchor_ref);
    lua_pushvalue(L, key_index);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    g_member_cache[member_cache_slot(key, d)] = {key, d, e};
}

const LuaMemberEntry* cached_member(const char* key, const LuaClassDescriptor* d) {
    const MemberCacheSlot& c = g_member_cache[member_cache_slot(key, d)];
    return (c.key == key && c.descriptor == d) ? c.entry : nullptr;
}

int class_index_slow(lua_State* L);

// __index of every class table. Upvalues: 1 descriptor, 2 class table, 3 method cache.
int class_index(lua_State* L) {
    // A cached member of the value's own class. The cache holds only registered descriptors and
    // is compared by address, so a foreign userdata's word can never select an entry.
    auto* h = header_at(L, 1);
    if (h && lua_type(L, 2) == LUA_TSTRING && lua_objlen(L, 1) >= sizeof(LuaBinding::UserdataHeader)) {
        const LuaClassDescriptor* own = h->descriptor();
        if (const LuaMemberEntry* e = cached_member(lua_tostring(L, 2), own)) {
            if (!h->object) return luaL_error(L, "%s: object has been destroyed", class_name(own));
            return e->push(L, static_cast<unsigned char*>(h->object) + e->offset);
        }
    }
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(3));
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
    return class_index_slow(L);
}

// The first lookup of a key: properties, then methods (cached), then members (cached).
int class_index_slow(lua_State* L) {
    // Properties.
    lua_getfield(L, lua_upvalueindex(2), kGettersKey);
    lua_pushvalue(L, 2);
    lua_gettable(L, -2);
    if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_call(L, 1, 1);
        return 1;
    }
    lua_pop(L, 2);

    // Methods, through the base chain of class tables.
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(2));
    if (!lua_isnil(L, -1)) {
        if (lua_isfunction(L, -1)) {
            lua_pushvalue(L, 2);
            lua_pushvalue(L, -2);
            lua_rawset(L, lua_upvalueindex(3));
        }
        return 1;
    }
    lua_pop(L, 1);

    // Data members by the hash of their name.
    if (lua_type(L, 2) == LUA_TSTRING) {
        size_t length = 0;
        const char* key = lua_tolstring(L, 2, &length);
        auto* d = static_cast<LuaClassDescriptor*>(lua_touserdata(L, lua_upvalueindex(1)));
        const LuaMemberEntry* e = d->members.find_member(static_cast<int32_t>(hash_name32(key, length)));
        if (e && e->push && same_name(e, key, length)) {
            cache_member(L, 2, key, d, e);
            return push_member(L, d, e);
        }
    }
    lua_pushnil(L);
    return 1;
}

// __newindex: property setters first, then writable data members.
int class_newindex(lua_State* L) {
    auto* d = static_cast<LuaClassDescriptor*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_getfield(L, lua_upvalueindex(2), kSettersKey);
    lua_pushvalue(L, 2);
    lua_gettable(L, -2);
    if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 0);
        return 0;
    }
    lua_pop(L, 2);
    size_t length = 0;
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &length) : nullptr;
    if (!key) return luaL_error(L, "%s: cannot assign to a non-name key", class_name(d));
    const LuaMemberEntry* e = cached_member(key, d);
    if (!e) {
        e = d->members.find_member(static_cast<int32_t>(hash_name32(key, length)));
        if (!e || !same_name(e, key, length)) return luaL_error(L, "%s has no member '%s'", class_name(d), key);
        cache_member(L, 2, key, d, e);
    }
    if (!e->set) return luaL_error(L, "member '%s' of %s is read-only", key, class_name(d));
    auto* h = instance_at(L, 1, d);
    e->set(L, 3, static_cast<unsigned char*>(h->object) + e->offset);
    return 0;
}

int class_tostring(lua_State* L) {
    LuaClassDescriptor* d = LuaBinding::descriptor_of(L, 1);
    lua_pushfstring(L, "%s: %p", class_name(d), d ? header_at(L, 1)->object : nullptr);
    return 1;
}

// Constructs an instance: through Class(...) the class table is argument 1, through Class.new(...)
// the arguments start at 1.
int construct_instance(lua_State* L, int first_arg) {
    auto* d = static_cast<LuaClassDescriptor*>(lua_touserdata(L, lua_upvalueindex(1)));
    // Missing constructor arguments read as nil, and the new userdata lands after them.
    const int wanted = first_arg - 1 + d->ctor_arg_count;
    if (lua_gettop(L) < wanted) lua_settop(L, wanted);
    int32_t size = d->size_of ? d->size_of() : 0;
    void* object = d->new_instance(L, d, size, 0);
    int ud = lua_gettop(L);
    auto* h = header_at(L, ud);
    // Until construction succeeds the finaliser must not destroy the half-built object, and the
    // heap block of an object held by reference is freed when the constructor raises (script
    // errors unwind through this frame).
    void* saved = h && lua_type(L, ud) == LUA_TUSERDATA ? h->object : nullptr;
    if (saved) h->object = nullptr;
    struct FreeOnUnwind {
        void* block;
        ~FreeOnUnwind() {
            if (block) engine_heap().free(block);
        }
    } guard{d->storage_kind == kLuaStorageFrameworkRef ? object : nullptr};
    d->construct(L, d, object, 0, first_arg);
    guard.block = nullptr;
    if (saved) h->object = saved;
    lua_settop(L, ud);
    if (d->bind) d->bind(L, d, object, 0);
    lua_settop(L, ud);
    return 1;
}
int construct_call(lua_State* L) { return construct_instance(L, 2); }
int construct_new(lua_State* L) { return construct_instance(L, 1); }

}  // namespace

namespace LuaBinding {

void push_class_table(lua_State* L, const LuaClassDescriptor* d) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, g_class_table_ref);
    lua_pushlightuserdata(L, const_cast<LuaClassDescriptor*>(d));
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

LuaClassDescriptor* descriptor_of(lua_State* L, int arg) {
    if (lua_type(L, arg) != LUA_TUSERDATA || lua_objlen(L, arg) < sizeof(UserdataHeader)) return nullptr;
    LuaClassDescriptor* d = header_at(L, arg)->descriptor();
    return is_registered_descriptor(d) ? d : nullptr;
}

LuaClassDescriptor* class_table_descriptor(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TTABLE) return nullptr;
    auto it = class_by_table().find(lua_topointer(L, index));
    return it == class_by_table().end() ? nullptr : it->second;
}

void begin_class(lua_State* L, const char* name, int has_base) {
    auto* d = static_cast<LuaClassDescriptor*>(lua_touserdata(L, -1));
    LuaClassDescriptor* base = nullptr;
    int base_table = 0;
    if (has_base) {
        base_table = lua_gettop(L) - 1;
        auto it = class_by_table().find(lua_topointer(L, base_table));
        if (it != class_by_table().end()) base = it->second;
    }
    lua_newtable(L);
    int t = lua_gettop(L);

    // Sub-tables for properties; a derived class's tables inherit the base's.
    const char* keys[2] = {kGettersKey, kSettersKey};
    for (const char* key : keys) {
        lua_newtable(L);
        if (has_base) {
            lua_newtable(L);
            lua_getfield(L, base_table, key);
            lua_setfield(L, -2, "__index");
            lua_setmetatable(L, -2);
        }
        lua_setfield(L, t, key);
    }
    // The class table's own metatable: method lookups fall through to the base class table, and
    // calling the class constructs an instance once the class is constructible.
    lua_newtable(L);
    if (has_base) {
        lua_pushvalue(L, base_table);
        lua_setfield(L, -2, "__index");
    }
    lua_setmetatable(L, t);

    lua_pushlightuserdata(L, d);
    lua_pushvalue(L, t);
    lua_newtable(L);  // method cache
    lua_pushcclosure(L, class_index, 3);
    lua_setfield(L, t, "__index");
    lua_pushlightuserdata(L, d);
    lua_pushvalue(L, t);
    lua_pushcclosure(L, class_newindex, 2);
    lua_setfield(L, t, "__newindex");
    lua_pushcfunction(L, class_tostring);
    lua_setfield(L, t, "__tostring");
    lua_pushstring(L, name);
    lua_setfield(L, t, "__name");

    // Record the class under the descriptor's address.
    lua_rawgeti(L, LUA_REGISTRYINDEX, g_class_table_ref);
    lua_pushlightuserdata(L, d);
    lua_pushvalue(L, t);
    lua_rawset(L, -3);
    lua_pop(L, 1);

    d->base = base;
    d->class_table = lua_topointer(L, t);
    if (!d->registered) {
        d->registered_name = StringPool::instance().intern(name)->c_str();
        d->registered = 1;
        registered_descriptors().push_back(d);
    }
    class_by_table()[d->class_table] = d;
    add_registered_descriptor(d);

    // Replace the descriptor's light userdata (and the base class table) by the class table.
    lua_replace(L, has_base ? base_table : t - 1);
    if (has_base) lua_settop(L, base_table);
}

void finish_class_table(lua_State* L) {
    // The class table is itself the instances' metatable, complete from begin_class on.
    (void)L;
}

void register_class(lua_State* L, LuaClassDescriptor* d) {
    int t = lua_gettop(L);
    lua_pushlightuserdata(L, d);
    lua_pushcclosure(L, construct_new, 1);
    lua_setfield(L, t, "new");
    lua_getmetatable(L, t);
    lua_pushlightuserdata(L, d);
    lua_pushcclosure(L, construct_call, 1);
    lua_setfield(L, -2, "__call");
    lua_pop(L, 1);
}

int32_t type_index(uintptr_t, const uintptr_t* identity, bool* is_new) {
    auto& slots = type_slots();
    auto it = slots.find(*identity);
    if (it != slots.end()) {
        *is_new = false;
        return it->second;
    }
    if (g_type_entry_count >= kTypeEntryCapacity) return -1;
    int32_t slot = g_type_entry_count++;
    slots.emplace(*identity, slot);
    *is_new = true;
    return slot;
}

LuaClassDescriptor* descriptor_for_identity(uintptr_t identity) {
    auto it = type_slots().find(identity);
    return it == type_slots().end() ? nullptr : g_type_entries[it->second].descriptor;
}

void* to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out) {
    LuaClassDescriptor* actual = descriptor_of(L, arg);
    if (!actual || !actual->is_a(d)) type_error(L, d, arg);
    auto* h = header_at(L, arg);
    if (!h->object) luaL_argerror(L, arg, lua_pushfstring(L, "%s has been destroyed", class_name(actual)));
    (void)out;
    return h->object;
}

void* test_native(lua_State* L, LuaClassDescriptor* d, int arg) {
    LuaClassDescriptor* actual = descriptor_of(L, arg);
    if (!actual || !actual->is_a(d)) return nullptr;
    return header_at(L, arg)->object;
}

int push_object(lua_State* L, LuaClassDescriptor* d, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    LuaClassDescriptor* target = d;
    if (d->type_identity) {
        uintptr_t identity = *static_cast<const uintptr_t*>(object);
        LuaClassDescriptor* most_derived = descriptor_for_identity(identity);
        if (most_derived && most_derived->is_a(d)) target = most_derived;
    }
    make_userdata(L, target, 0, true);
    header_at(L, -1)->object = const_cast<void*>(object);
    return 1;
}

void* new_instance(lua_State* L, LuaClassDescriptor* d, int32_t size, uintptr_t) {
    return make_userdata(L, d, static_cast<size_t>(size < 0 ? 0 : size), false);
}

void* new_value(lua_State* L, LuaClassDescriptor* d, int32_t size, uintptr_t) {
    void* p = make_userdata(L, d, static_cast<size_t>(size < 0 ? 0 : size), false);
    std::memset(p, 0, static_cast<size_t>(size < 0 ? 0 : size));
    return p;
}

int push_enum_value(lua_State* L, LuaClassDescriptor* d, int32_t value) {
    push_class_table(L, d);
    lua_rawgeti(L, -1, value);
    if (lua_isnil(L, -1)) {
        // A value the enumeration does not list still carries its integer.
        lua_pop(L, 1);
        int32_t* p = static_cast<int32_t*>(new_value(L, d, 4, 0));
        *p = value;
    }
    lua_remove(L, -2);
    return 1;
}

int finalize(lua_State* L) {
    auto* d = static_cast<LuaClassDescriptor*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (descriptor_of(L, 1) != d) return 0;  // only an instance of exactly this class
    auto* h = header_at(L, 1);
    if ((h->descriptor_word & kReferenceFlag) || !h->object) return 0;
    void* object = h->object;
    h->object = nullptr;
    if (d && d->destruct) d->destruct(d, object);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Script-bound objects. Each bound userdata keeps its own handle in its payload, so collecting a
// userdata always returns exactly that handle, whether or not the object is still linked to it.

namespace {

void push_bound_table(lua_State* L) { lua_rawgeti(L, LUA_REGISTRYINDEX, g_bound_ref); }

// The userdata block of every handle in use, until its finaliser returns the handle. The weak
// handle table forgets a userdata as soon as the collector picks it, while its finaliser may run
// much later: detaching goes through this table, so an object destroyed in between is never
// reached through a stale block.
UserdataHeader* g_bound_headers[kScriptHandleCount];

uint16_t take_handle() {
    if (g_script_handle_free_count >= kScriptHandleCount) fatal_error();
    return g_script_handle_free_list[g_script_handle_free_count++];
}

void link(ScriptBoundObject* object, lua_State* L, int index) {
    index = lua_absindex_compat(L, index);
    uint16_t handle = take_handle();
    auto* h = header_at(L, index);
    *reinterpret_cast<uint16_t*>(payload_of(h)) = handle;
    // A value of the object still waiting for its finaliser no longer reaches the object.
    if (object->script_handle != kNoScriptHandle && g_bound_headers[object->script_handle])
        g_bound_headers[object->script_handle]->object = nullptr;
    g_bound_headers[handle] = h;
    object->script_handle = handle;
    push_bound_table(L);
    lua_pushvalue(L, index);
    lua_rawseti(L, -2, handle);
    lua_pop(L, 1);
}

}  // namespace

void push_bound(ScriptBoundObject* object, lua_State* L, LuaClassDescriptor* fallback) {
    if (!object) {
        lua_pushnil(L);
        return;
    }
    if (object->script_handle != kNoScriptHandle) {
        push_bound_table(L);
        lua_rawgeti(L, -1, object->script_handle);
        lua_remove(L, -2);
        if (!lua_isnil(L, -1)) return;
        lua_pop(L, 1);
    }
    // Find the most-derived registered class of the object.
    uintptr_t identity = *reinterpret_cast<const uintptr_t*>(object->owner);
    LuaClassDescriptor* d = descriptor_for_identity(identity);
    if (!d || (fallback && !d->is_a(fallback))) d = fallback;
    if (!d) {
        lua_pushnil(L);
        return;
    }
    make_userdata(L, d, sizeof(uint16_t), true);
    header_at(L, -1)->object = object->owner;
    link(object, L, -1);
}

void bind_new(ScriptBoundObject* object, lua_State* L, int index, uintptr_t) {
    index = lua_absindex_compat(L, index);
    header_at(L, index)->object = object->owner;
    link(object, L, index);
}

void* new_bound_instance(lua_State* L, int32_t size, LuaClassDescriptor* d, uintptr_t) {
    int32_t alignment = d->alignment > 0 ? d->alignment : 8;
    void* memory = engine_heap().allocate(static_cast<size_t>(size), static_cast<size_t>(alignment));
    if (!memory) fatal_error();
    make_userdata(L, d, sizeof(uint16_t), true);
    header_at(L, -1)->object = memory;
    *reinterpret_cast<uint16_t*>(payload_of(header_at(L, -1))) = kNoScriptHandle;
    return memory;
}

void detach(ScriptBoundObject* object) {
    if (object->script_handle == kNoScriptHandle) return;
    if (UserdataHeader* h = g_bound_headers[object->script_handle]) h->object = nullptr;
    object->script_handle = kNoScriptHandle;
}

void release_bound_handle(uint16_t handle) {
    g_bound_headers[handle] = nullptr;
    g_script_handle_free_count -= 1;
    g_script_handle_free_list[g_script_handle_free_count] = handle;
}

void pin(ScriptBoundObject* object) { object->pinned = 1; }
void unpin(ScriptBoundObject* object) { object->pinned = 0; }

void store_ref(lua_State* L, int index, int* slot) {
    lua_pushvalue(L, index);
    *slot = luaL_ref(L, LUA_REGISTRYINDEX);
}

void release_ref(lua_State* L, int* slot) {
    if (*slot >= 0 && L) luaL_unref(L, LUA_REGISTRYINDEX, *slot);
    *slot = -1;
}

void push_ref(lua_State* L, int ref) {
    if (ref < 0) lua_pushnil(L);
    else lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
}

void assign_slot(lua_State* L, int index, int* slot) {
    index = lua_absindex_compat(L, index);
    release_ref(L, slot);
    if (!lua_isnoneornil(L, index)) store_ref(L, index, slot);
}

void read_name_arg(lua_State* L, int arg, NameHandle** slot) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, arg, &length);
    NameHandle* name = StringPool::instance().intern(text, static_cast<uint32_t>(length));
    name_release(*slot);
    *slot = name;
}

NameArg check_name_arg(lua_State* L, int arg) { return NameArg(luaL_checkstring(L, arg)); }

int32_t registered_class_count() { return static_cast<int32_t>(registered_descriptors().size()); }

void reset_state_tables() {
    for (LuaClassDescriptor* d : registered_descriptors()) {
        d->registered = 0;
        d->registered_name = nullptr;
        d->class_table = nullptr;
    }
    registered_descriptors().clear();
    class_by_table().clear();
    std::memset(g_descriptor_set, 0, sizeof g_descriptor_set);
    type_slots().clear();
    g_type_entry_count = 0;
    std::memset(g_member_cache, 0, sizeof g_member_cache);
    std::memset(g_bound_headers, 0, sizeof g_bound_headers);
    reset_script_handles();
}

void install_state_tables(lua_State* L) {
    lua_newtable(L);
    g_class_table_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    g_enum_list_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    g_bound_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    g_key_anchor_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    std::memset(g_member_cache, 0, sizeof g_member_cache);
}

LuaTypeEntry* type_entry(int32_t index) { return &g_type_entries[index]; }

}  // namespace LuaBinding
