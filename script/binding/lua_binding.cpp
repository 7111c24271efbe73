// The script-binding runtime: class tables, userdata instances, conversions and the link between
// script-bound engine objects and their script values. Reads and writes of members through the
// class tables are in member_access.cpp.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "script/binding/class_keys.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/member_access.h"
#include "script/binding/ptr_hash_map.h"
#include "script/binding/registered_classes.h"
#include "script/binding/script_bound_object.h"
#include "script/binding/script_state.h"

int g_enum_list_ref = LUA_NOREF;
int g_enum_methods_ref = LUA_NOREF;
lua_State* g_script_state = nullptr;
[[gnu::tls_model("initial-exec")]] constinit thread_local lua_State* t_calling_state = nullptr;

lua_State* script_calling_state(lua_State* kept) {
    lua_State* calling = t_calling_state;
    if (!calling || !kept || calling == kept) return kept;
    return ScriptState::main_thread(calling) == ScriptState::main_thread(kept) ? calling : kept;
}

namespace {

using binding_runtime::class_name;
using binding_runtime::exact_instance;
using binding_runtime::header_at;
using binding_runtime::kGettersKey;
using binding_runtime::kSettersKey;
using binding_runtime::usable;

int g_bound_ref = LUA_NOREF;  // handle -> userdata, weak values
// Set on the thread that made the current state (LuaBinding::on_script_thread).
[[gnu::tls_model("initial-exec")]] constinit thread_local bool t_script_thread = false;

// Class table address -> descriptor of every class table of the current state, in open addressing
// (no block per class). Class tables are never at address 0, the free key.
struct ClassTableEntry {
    uintptr_t table;
    LuaClassDescriptor* descriptor;
};
static_assert(sizeof(ClassTableEntry) == 16);
constinit PtrHashMap g_class_tables{};

LuaClassDescriptor* class_of_table(const void* table) {
    const int32_t i = g_class_tables.find(reinterpret_cast<uintptr_t>(table));
    return i < 0 ? nullptr : reinterpret_cast<const ClassTableEntry*>(g_class_tables.slot(i))->descriptor;
}
void set_class_of_table(const void* table, LuaClassDescriptor* d) {
    bool found = false;
    const uintptr_t key = reinterpret_cast<uintptr_t>(table);
    auto* e = reinterpret_cast<ClassTableEntry*>(g_class_tables.slot(g_class_tables.find_or_insert(key, &found)));
    e->table = key;
    e->descriptor = d;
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

unsigned char* payload_of(LuaBinding::UserdataHeader* h) { return LuaBinding::payload(h); }

void* make_userdata(lua_State* L, LuaClassDescriptor* d, size_t payload, bool reference) {
    auto* h = static_cast<LuaBinding::UserdataHeader*>(lua_newuserdata(L, sizeof(LuaBinding::UserdataHeader) + payload));
    h->object = payload_of(h);
    h->descriptor_word = reinterpret_cast<uintptr_t>(d) | (reference ? LuaBinding::kReferenceFlag : 0);
    LuaBinding::push_instance_metatable(L, d);
    lua_setmetatable(L, -2);
    return payload_of(h);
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

// A table bound to an object (bind_to_table) keeps the object's ScriptBoundObject part and its
// class as light userdata under these two keys. The registry's weak-valued map under the third
// key finds the table from the object, so that the object's destruction unbinds it: neither side
// keeps the other alive.
const char g_bound_table_object_key = 0;
const char g_bound_table_class_key = 0;
const char g_bound_tables_key = 0;

void* raw_light_field(lua_State* L, int table, const char* key) {
    lua_pushlightuserdata(L, const_cast<char*>(key));
    lua_rawget(L, table);
    void* p = lua_type(L, -1) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, -1) : nullptr;
    lua_pop(L, 1);
    return p;
}

// The object a table at arg was bound to and its class; null (and no class) for anything else.
ScriptBoundObject* bound_table_object(lua_State* L, int arg, LuaClassDescriptor** d) {
    *d = nullptr;
    if (lua_type(L, arg) != LUA_TTABLE) return nullptr;
    arg = lua_absindex_compat(L, arg);
    auto* object = static_cast<ScriptBoundObject*>(raw_light_field(L, arg, &g_bound_table_object_key));
    if (!object) return nullptr;
    *d = static_cast<LuaClassDescriptor*>(raw_light_field(L, arg, &g_bound_table_class_key));
    return object;
}

// Pushes the registry's map from bound objects to their tables, making it when `make` is set;
// pushes nil when there is none.
// Pushes the registry's weak table under `key` (weak in `mode`: "k" or "v"); with `make` false,
// nil when there is none yet.
void push_weak_registry_table(lua_State* L, const char* key, const char* mode, bool make) {
    lua_pushlightuserdata(L, const_cast<char*>(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_isnil(L, -1) || !make) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushstring(L, mode);
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, const_cast<char*>(key));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

void push_bound_tables(lua_State* L, bool make) { push_weak_registry_table(L, &g_bound_tables_key, "v", make); }

// State-wide tables shared by every class: the metatable through which a derived class's getters
// or setters table inherits, by the base's table; and the one __tostring function of the class
// tables and the one __call function of their metatables.
int g_inherit_ref = LUA_NOREF;
int g_tostring_ref = LUA_NOREF;
int g_construct_call_ref = LUA_NOREF;
// The tables classes share (empty accessor tables, class-table metatables), each kept under what
// it depends on: the parent accessor table or base class table, one of the keys below for a
// class without a base, or the plain metatable for its callable variant.
int g_shared_tables_ref = LUA_NOREF;
const char g_root_accessor_keys[2] = {0, 0};
const char g_root_metatable_key = 0;
// The field names begin_class and register_class store in class tables or look up in their
// metatables, pushed once for the state (not hashed and looked up again per class) and kept in the
// order of LuaBinding::LuaClassKey (from 1) in the table under g_class_keys_ref.
int g_class_keys_ref = LUA_NOREF;
constexpr const char* kClassKeys[] = {kGettersKey, kSettersKey, "__index", "__newindex",
                                      "__tostring", "__name",    "new",     "__call", "__gc"};
static_assert(LuaBinding::kClassKeyGc == static_cast<int>(std::size(kClassKeys)));

// Pushes the shared table kept under the key at `key`, or nil.
void push_shared_table(lua_State* L, int key) {
    key = lua_absindex_compat(L, key);
    lua_rawgeti(L, LUA_REGISTRYINDEX, g_shared_tables_ref);
    lua_pushvalue(L, key);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}
// push_shared_table with the table of shared tables already at `shared` (an absolute index).
void push_shared_table_from(lua_State* L, int shared, int key) {
    lua_pushvalue(L, key);
    lua_rawget(L, shared);
}
// Keeps the table on top under the key at `key`; the table stays on top.
void keep_shared_table(lua_State* L, int key) {
    key = lua_absindex_compat(L, key);
    lua_rawgeti(L, LUA_REGISTRYINDEX, g_shared_tables_ref);
    lua_pushvalue(L, key);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}
// Gives the accessor table on top the metatable through which it inherits the parent accessor
// table at `parent`: one metatable per parent table, shared by every table inheriting from it.
void inherit_accessors(lua_State* L, int parent) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, g_inherit_ref);
    lua_pushvalue(L, parent);
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 1);
        lua_pushvalue(L, parent);
        lua_setfield(L, -2, "__index");
        lua_pushvalue(L, parent);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_setmetatable(L, -3);
    lua_pop(L, 1);
}
// The registry slot the next class table is tried at (0: not found yet for this state). Class
// tables are appended to the registry's array where luaL_ref would put them with no slot freed,
// without its search for the array's length once per class.
int g_next_class_slot = 0;

// Stores the value on top (popping it) in the first empty registry slot from g_next_class_slot
// on and returns that slot. Only empty slots are taken, so a reference made by luaL_ref in
// between is never overwritten; luaL_ref in turn takes a slot past the last filled one.
int append_to_registry(lua_State* L) {
    if (g_next_class_slot <= 0) g_next_class_slot = static_cast<int>(lua_objlen(L, LUA_REGISTRYINDEX)) + 1;
    for (;;) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, g_next_class_slot);
        const bool empty = lua_isnil(L, -1);
        lua_pop(L, 1);
        if (empty) break;
        ++g_next_class_slot;
    }
    lua_rawseti(L, LUA_REGISTRYINDEX, g_next_class_slot);
    return g_next_class_slot++;
}

// Fields every class table holds from begin_class on: the getters and setters tables, __index,
// __newindex, __tostring and __name.
constexpr int32_t kClassTableFixedFields = 6;

int class_tostring(lua_State* L) {
    LuaClassDescriptor* d = LuaBinding::descriptor_of(L, 1);
    lua_pushfstring(L, "%s: %p", class_name(d), d ? header_at(L, 1)->object : nullptr);
    return 1;
}

// Native memory a constructor takes from which on the collector is told of it.
constexpr uint64_t kNativeStepBytes = 256 * 1024;

// Native memory of instances charged to the script heap's budget, by userdata block, until the
// instance is finalised: the budget then bounds what a script holds through the engine's
// objects as it bounds its own values, and a full collection gives back what dropped ones held.
struct NativeChargeEntry {
    uintptr_t block;
    uint64_t bytes;
};
static_assert(sizeof(NativeChargeEntry) == 16);
constinit PtrHashMap g_native_charges{};

}  // namespace

[[gnu::tls_model("initial-exec")]] constinit thread_local int64_t LuaBinding::t_settled_native_bytes = 0;

void LuaBinding::check_native_request(lua_State* L, int arg, uint64_t bytes) {
    const ScriptMemoryBudget* budget = ScriptState::memory_budget(L);
    if (!budget || bytes <= budget->limit) return;
    char mib[24];
    std::snprintf(mib, sizeof mib, "%llu", static_cast<unsigned long long>(bytes >> 20));
    luaL_argerror(L, arg, lua_pushfstring(L, "a size of %s MiB of native memory, past the script memory budget", mib));
}

void LuaBinding::release_native_charge(lua_State* L, const void* block) {
    if (g_native_charges.count == 0) return;
    const int32_t i = g_native_charges.find(reinterpret_cast<uintptr_t>(block));
    if (i < 0) return;
    const uint64_t bytes = reinterpret_cast<const NativeChargeEntry*>(g_native_charges.slot(i))->bytes;
    g_native_charges.erase_at(i);
    if (ScriptMemoryBudget* budget = ScriptState::memory_budget(L)) budget->used -= bytes < budget->used ? bytes : budget->used;
}

namespace {

// The framework objects this thread is constructing in place, innermost first. A construct
// callback may raise a script error after it built the object (keeping its arguments needs
// memory): the unwinding then destroys the object before its block goes, so nothing it joined
// (a context's node list) keeps pointing into the freed block. A constructor that threw has
// destroyed what it built already: the bound part's destructor (detach) marks the record.
struct PendingConstruction {
    const ScriptBoundObject* part;
    PendingConstruction* outer;
    bool destroyed;
};
[[gnu::tls_model("initial-exec")]] constinit thread_local PendingConstruction* t_pending_constructions = nullptr;

void note_destroyed_while_constructed(const ScriptBoundObject* object) {
    for (PendingConstruction* p = t_pending_constructions; p; p = p->outer)
        if (p->part == object) p->destroyed = true;
}

// A framework object's block while its construct callback runs: freed if the callback unwinds,
// with the object destroyed first when it was built and not destroyed since. The bound part's
// first word (where its table of virtual functions goes) is cleared before the callback, as raw
// bytes; the part's constructor sets it.
class ConstructionGuard {
public:
    ConstructionGuard(LuaClassDescriptor* d, void* object) {
        if (d->storage_kind != kLuaStorageFrameworkRef || !object) return;
        block_ = object;
        part_ = bound_part_of(d, object);
        std::memset(static_cast<void*>(part_), 0, sizeof(void*));
        record_ = {part_, t_pending_constructions, false};
        t_pending_constructions = &record_;
    }
    // The callback returned: the object is the value's.
    void finish() {
        if (!block_) return;
        t_pending_constructions = record_.outer;
        block_ = nullptr;
    }
    ~ConstructionGuard() {
        if (!block_) return;
        t_pending_constructions = record_.outer;
        void* built = nullptr;
        std::memcpy(&built, static_cast<const void*>(part_), sizeof built);
        if (built && !record_.destroyed) static_cast<PolymorphicBase*>(part_)->~PolymorphicBase();
        engine_heap().free(block_);
    }
    ConstructionGuard(const ConstructionGuard&) = delete;
    ConstructionGuard& operator=(const ConstructionGuard&) = delete;

private:
    void* block_ = nullptr;
    ScriptBoundObject* part_ = nullptr;
    PendingConstruction record_{};
};

// Charges the native bytes of the instance at stack index `ud`, whose userdata block is `block`;
// false when the budget has no room for them even after a full collection. Only an instance
// with a finaliser is charged: that is where its memory, and the charge, go back.
bool charge_instance(lua_State* L, int ud, const void* block, uint64_t bytes) {
    ScriptMemoryBudget* budget = ScriptState::memory_budget(L);
    if (!budget || bytes == 0) return true;
    if (!luaL_getmetafield(L, ud, "__gc")) return true;
    lua_pop(L, 1);
    if (g_native_charges.count >= g_native_charges.limit) {
        if (g_native_charges.entry_size != sizeof(NativeChargeEntry)) g_native_charges.init(sizeof(NativeChargeEntry), 0, -1);
        if (!g_native_charges.reserve(g_native_charges.count * 2 + 16)) return true;  // uncounted, not refused
    }
    bool found = false;
    const int32_t i = g_native_charges.find_or_insert(reinterpret_cast<uintptr_t>(block), &found);
    auto* e = reinterpret_cast<NativeChargeEntry*>(g_native_charges.slot(i));
    if (!found) {
        e->block = reinterpret_cast<uintptr_t>(block);
        e->bytes = 0;
    }
    e->bytes += bytes;
    budget->used += static_cast<size_t>(bytes);
    if (budget->used <= budget->limit) return true;
    // A refused allocation first runs a full collection (the new instance stays, it is on the
    // stack): dropped instances give their native memory back in their finalisers.
    lua_gc(L, LUA_GCCOLLECT, 0);
    return budget->used <= budget->limit;
}

// Room in the script heap's budget for a new block of `bytes`; when there is none a full
// collection runs first, so the allocation is refused only when the script really holds that
// much.
void make_room(lua_State* L, size_t bytes) {
    const ScriptMemoryBudget* budget = ScriptState::memory_budget(L);
    if (budget && (budget->used > budget->limit || bytes > budget->limit - budget->used)) lua_gc(L, LUA_GCCOLLECT, 0);
}

// Constructs an instance of d from the arguments at first_arg on; its class table is at `table`
// (0: found through the descriptor).
int construct_instance(lua_State* L, LuaClassDescriptor* d, int table, int first_arg) {
    // Missing constructor arguments read as nil, and the new userdata lands after them.
    const int wanted = first_arg - 1 + d->ctor_arg_count;
    int top = lua_gettop(L);
    if (top < wanted) {
        lua_settop(L, wanted);
        top = wanted;
    }
    const int32_t size = d->size_of ? d->size_of() : 0;
    // A framework object (a view model) is a web of small blocks (its own, its properties'):
    // what the construction keeps of them is taken from the heap's count of the thread's small
    // blocks, from before its memory is taken.
    const int64_t small_before = Heap::thread_small_bytes();
    // Until construction succeeds the finaliser must not destroy the half-built object, and the
    // heap block of an object held by reference is freed when the constructor raises (script
    // errors unwind through this frame).
    void* object;
    LuaBinding::UserdataHeader* h;
    void* saved = nullptr;
    int ud;
    if (d->new_instance == default_new_instance) {
        // The default instance: a userdata holding the object, its metatable the class table.
        make_room(L, sizeof(LuaBinding::UserdataHeader) + static_cast<size_t>(size < 0 ? 0 : size));
        h = static_cast<LuaBinding::UserdataHeader*>(
            lua_newuserdata(L, sizeof(LuaBinding::UserdataHeader) + static_cast<size_t>(size < 0 ? 0 : size)));
        object = saved = payload_of(h);
        h->object = nullptr;
        h->descriptor_word = reinterpret_cast<uintptr_t>(d);
        // A class table that is not the descriptor's own (one registration's table under another
        // name) is the metatable itself, as it was made.
        if (table && lua_topointer(L, table) != d->class_table) lua_pushvalue(L, table);
        else LuaBinding::push_instance_metatable(L, d);
        lua_setmetatable(L, -2);
        ud = top + 1;
    } else {
        object = d->new_instance(L, d, size, 0);
        ud = lua_gettop(L);
        h = header_at(L, ud);
        if (h && lua_type(L, ud) == LUA_TUSERDATA) saved = h->object;
        if (saved) h->object = nullptr;
    }
    ConstructionGuard guard(d, object);
    const int64_t native_before = Heap::thread_native_bytes();
    d->construct(L, d, object, 0, first_arg);
    guard.finish();
    if (saved) h->object = saved;
    if (lua_gettop(L) != ud) lua_settop(L, ud);
    if (d->bind && d->bind != empty_bind) {
        d->bind(L, d, object, 0);
        if (lua_gettop(L) != ud) lua_settop(L, ud);
    }
    if (d->storage_kind == kLuaStorageFrameworkRef) LuaBinding::settle_constructed_keeps(L, ud);
    // Native memory the constructor took is invisible to the collector, which counts only the
    // userdata, and a large userdata is one allocation to it however much it weighs: it advances
    // by the whole weight, so dropped instances are collected in step with what they really
    // hold. The native part (what the constructor kept, from the engine heap or operator new; a
    // constructor that gave back more than it took keeps none) is charged to the script heap's
    // budget until the instance goes.
    const int64_t kept = Heap::thread_native_bytes() - native_before;
    // Settled here, whatever the outcome: the call that constructs does not charge it again.
    LuaBinding::t_settled_native_bytes += kept;
    // An object its class keeps outside the userdata is native memory the collector does not see
    // either, however small its blocks: it is charged with what the constructor kept (a large
    // block was counted by the heap already). A framework object is charged every small block its
    // construction kept; any other, its object's own block.
    uint64_t outside = 0;
    if (d->storage_kind == kLuaStorageFrameworkRef) {
        const int64_t small_kept = Heap::thread_small_bytes() - small_before;
        outside = small_kept > 0 ? static_cast<uint64_t>(small_kept) : 0;
    } else if (h && lua_type(L, ud) == LUA_TUSERDATA && object && size > 0) {
        const auto* at = static_cast<const unsigned char*>(object);
        const auto* block = reinterpret_cast<const unsigned char*>(h);
        if (at < block || at >= block + lua_objlen(L, ud)) outside = static_cast<uint64_t>(Heap::uncounted_bytes(static_cast<size_t>(size)));
    }
    const uint64_t native = (kept > 0 ? static_cast<uint64_t>(kept) : 0) + outside;
    const uint64_t weight = native + static_cast<uint64_t>(size < 0 ? 0 : size);
    if (native > 0 && h && lua_type(L, ud) == LUA_TUSERDATA && !charge_instance(L, ud, h, native)) {
        lua_settop(L, ud - 1);
        // The instance goes with this collection; its finaliser gives back its memory and charge.
        lua_gc(L, LUA_GCCOLLECT, 0);
        // The script machine's formatter knows no 64-bit conversions: the size is written here.
        char kib[24];
        std::snprintf(kib, sizeof kib, "%llu", static_cast<unsigned long long>(native >> 10));
        return luaL_error(L, "not enough memory for a %s (%s KiB of native memory past the script memory budget)",
                          class_name(d), kib);
    }
    if (weight >= kNativeStepBytes) LuaBinding::charge_native_bytes(L, weight);
    return 1;
}
// __call of every constructible class's metatable (one function for the state): the class is
// the table called. The class table leaves the stack first, so the constructor's arguments (and
// the positions its errors name) count from 1, as through Class.new(...).
int construct_call(lua_State* L) {
    LuaClassDescriptor* d = LuaBinding::class_table_descriptor(L, 1);
    if (!d || !d->construct) return luaL_argerror(L, 1, "constructible class expected");
    lua_remove(L, 1);
    return construct_instance(L, d, 0, 1);
}
// `new` of a class. Upvalues: 1 descriptor, 2 class table.
int construct_new(lua_State* L) {
    return construct_instance(L, static_cast<LuaClassDescriptor*>(lua_touserdata(L, lua_upvalueindex(1))),
                              lua_upvalueindex(2), 1);
}

}  // namespace

bool LuaBinding::charge_value(lua_State* L, int index, uint64_t bytes) {
    index = lua_absindex_compat(L, index);
    if (lua_type(L, index) != LUA_TUSERDATA || !descriptor_of(L, index)) return true;
    return charge_instance(L, index, header_at(L, index), bytes);
}

int LuaBinding::settle_call_growth(lua_State* L, int64_t grown, int results) {
    t_settled_native_bytes += grown;
    LuaBinding::UserdataHeader* h = lua_type(L, 1) == LUA_TUSERDATA && descriptor_of(L, 1) ? header_at(L, 1) : nullptr;
    if (grown < 0) {
        if (!h || g_native_charges.count == 0) return results;
        const int32_t i = g_native_charges.find(reinterpret_cast<uintptr_t>(h));
        if (i < 0) return results;
        auto* e = reinterpret_cast<NativeChargeEntry*>(g_native_charges.slot(i));
        const uint64_t back = std::min(e->bytes, static_cast<uint64_t>(-grown));
        e->bytes -= back;
        if (ScriptMemoryBudget* budget = ScriptState::memory_budget(L)) budget->used -= back < budget->used ? back : budget->used;
        return results;
    }
    const uint64_t bytes = static_cast<uint64_t>(grown);
    if (h && ScriptState::memory_budget(L)) {
        // The message is made first: once the growth is charged the budget may have no room for it.
        char kib[24];
        std::snprintf(kib, sizeof kib, "%llu", static_cast<unsigned long long>(bytes >> 10));
        const char* name = call_name(L);
        luaL_where(L, 1);
        if (name)
            lua_pushfstring(L, "not enough memory in '%s' (%s KiB of native memory past the script memory budget)",
                            name, kib);
        else
            lua_pushfstring(L, "not enough memory in a bound call (%s KiB of native memory past the script memory "
                               "budget)",
                            kib);
        lua_concat(L, 2);
        if (!charge_instance(L, 1, h, bytes)) return lua_error(L);
        lua_pop(L, 1);
    }
    // The collector is not stepped here (a constructor's weight steps it): the charge alone brings
    // the budget's scheduled collection in time, at the script's next safe point.
    return results;
}

namespace LuaBinding {

LuaTypeTable type_table(~uint64_t{0});

// A class registered into the current state has its reference from begin_class on; any other
// has no class table here.
void push_class_table(lua_State* L, const LuaClassDescriptor* d) {
    if (d->class_ref) lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<int>(d->class_ref));
    else lua_pushnil(L);
}

namespace {
// The record of a metamethod a class's registration stored as a value of its own (store_class_
// metamethod): the value is kept in the registry's table under g_anchored_metamethods_key, by
// descriptor and then by key.
int anchored_metamethod(lua_State*) { return 0; }
const char g_anchored_metamethods_key = 0;

void push_anchored_table(lua_State* L, const LuaClassDescriptor* d, bool make) {
    lua_pushlightuserdata(L, const_cast<char*>(&g_anchored_metamethods_key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        if (!make) {
            lua_pushnil(L);
            return;
        }
        lua_newtable(L);
        lua_pushlightuserdata(L, const_cast<char*>(&g_anchored_metamethods_key));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_pushlightuserdata(L, const_cast<LuaClassDescriptor*>(d));
    lua_rawget(L, -2);
    if (lua_isnil(L, -1) && make) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, const_cast<LuaClassDescriptor*>(d));
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_remove(L, -2);
}
// Pushes the value recorded for d under the class key `key` (at `keys`, the table of class keys).
void push_anchored_metamethod(lua_State* L, const LuaClassDescriptor* d, int keys, int key) {
    push_anchored_table(L, d, false);
    if (lua_isnil(L, -1)) return;
    lua_rawgeti(L, keys, key);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}
}  // namespace

void store_class_metamethod(lua_State* L, LuaClassDescriptor* d, const char* key) {
    const int value = lua_gettop(L);
    push_anchored_table(L, d, true);
    lua_pushvalue(L, value);
    lua_setfield(L, -2, key);
    lua_pop(L, 1);
    note_class_metamethod(d, key, anchored_metamethod);
    lua_setfield(L, value - 1, key);
}

// The instances' metatable is not the class table itself but a table made from it when the
// class's first instance is made, holding the class table's metamethods (every "__" key), whose
// __metatable is the class table (so getmetatable gives the class table, as ever) and whose other
// keys read through to the class table. Scripts can write their class tables; what they write
// there never reaches the instances' __index, __newindex and __gc, which come from what the
// registration stored (the descriptor's record of them), so no script can take an instance's
// finaliser (and the native memory it gives back) away, or give it another's, even before the
// first instance. A class that never has an instance in a run costs no table: the state's
// bring-up and every full collection see only the metatables of classes in use.
void push_instance_metatable(lua_State* L, LuaClassDescriptor* d) {
    if (d->instance_metatable_ref > 0) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, d->instance_metatable_ref);
        return;
    }
    push_class_table(L, d);
    if (lua_isnil(L, -1)) return;
    const int class_table = lua_gettop(L);
    lua_newtable(L);
    const int metatable = class_table + 1;
    lua_pushnil(L);
    while (lua_next(L, class_table)) {
        size_t length = 0;
        const char* key = lua_type(L, -2) == LUA_TSTRING ? lua_tolstring(L, -2, &length) : nullptr;
        if (key && length > 2 && key[0] == '_' && key[1] == '_') {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, metatable);
        } else {
            lua_pop(L, 1);
        }
    }
    push_class_keys(L);
    const int keys = lua_gettop(L);
    const struct {
        int key;
        lua_CFunction registered;
        lua_CFunction member_lookup;
    } lookups[] = {{kClassKeyIndex, d->registered_index, binding_runtime::class_index},
                   {kClassKeyNewindex, d->registered_newindex, binding_runtime::class_newindex}};
    for (const auto& lookup : lookups) {
        lua_rawgeti(L, keys, lookup.key);
        if (lookup.registered == anchored_metamethod) {
            push_anchored_metamethod(L, d, keys, lookup.key);
        } else if (!lookup.registered || lookup.registered == lookup.member_lookup) {
            lua_pushlightuserdata(L, d);
            lua_pushvalue(L, class_table);
            lua_pushcclosure(L, lookup.member_lookup, 2);
        } else {
            lua_pushcfunction(L, lookup.registered);
        }
        lua_rawset(L, metatable);
    }
    lua_rawgeti(L, keys, kClassKeyGc);
    if (d->registered_collector == anchored_metamethod) push_anchored_metamethod(L, d, keys, kClassKeyGc);
    else push_collector(L, d);
    lua_rawset(L, metatable);
    lua_settop(L, metatable);
    lua_pushliteral(L, "__metatable");
    lua_pushvalue(L, class_table);
    lua_rawset(L, metatable);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "__index");
    lua_pushvalue(L, class_table);
    lua_rawset(L, -3);
    lua_setmetatable(L, metatable);
    lua_pushvalue(L, metatable);
    d->instance_metatable_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_replace(L, class_table);
}

void refresh_instance_metatables(lua_State* L) {
    for (LuaClassDescriptor* d : registered_descriptors()) forget_instance_metatable(L, d);
}

void forget_instance_metatable(lua_State* L, LuaClassDescriptor* d) {
    if (d->instance_metatable_ref <= 0) return;
    luaL_unref(L, LUA_REGISTRYINDEX, d->instance_metatable_ref);
    d->instance_metatable_ref = 0;
}

}  // namespace LuaBinding

void binding_runtime::note_stored_metamethod(lua_State* L, int table, const LuaMethod& m) {
    if (LuaClassDescriptor* d = class_of_table(lua_topointer(L, table))) LuaBinding::note_class_metamethod(d, m.name, m.function);
}

namespace LuaBinding {

void note_class_metamethod(LuaClassDescriptor* d, const char* key, lua_CFunction function, const void* extra) {
    if (std::strcmp(key, "__index") == 0) {
        d->registered_index = function;
    } else if (std::strcmp(key, "__newindex") == 0) {
        d->registered_newindex = function;
    } else if (std::strcmp(key, "__gc") == 0) {
        d->registered_collector = function;
        d->collector_extra = extra;
    }
}

namespace {
// debug.getmetatable and debug.setmetatable as the state's scripts see them. Upvalue 1: the
// library's own function.
int guarded_debug_getmetatable(lua_State* L) {
    if (LuaBinding::descriptor_of(L, 1)) {
        if (!lua_getmetatable(L, 1)) return 0;
        lua_getfield(L, -1, "__metatable");
        if (!lua_isnil(L, -1)) return 1;
        lua_pop(L, 1);
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}
int guarded_debug_setmetatable(lua_State* L) {
    if (LuaClassDescriptor* d = LuaBinding::descriptor_of(L, 1))
        return luaL_argerror(L, 1, lua_pushfstring(L, "the metatable of a %s cannot be changed", class_name(d)));
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}
// debug.setupvalue: a native function's upvalues are the engine's (an iterator's position, the
// address of the map it walks, the function that pushes its values) and no script's to replace;
// a script function's are set as the library sets them.
int guarded_debug_setupvalue(lua_State* L) {
    if (lua_iscfunction(L, 1)) return luaL_argerror(L, 1, "the upvalues of a native function cannot be changed");
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}
}  // namespace

void guard_debug_metatables(lua_State* L) {
    lua_getglobal(L, "debug");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    const struct {
        const char* name;
        lua_CFunction guard;
    } functions[] = {{"getmetatable", guarded_debug_getmetatable},
                     {"setmetatable", guarded_debug_setmetatable},
                     {"setupvalue", guarded_debug_setupvalue}};
    for (const auto& f : functions) {
        lua_getfield(L, -1, f.name);
        if (lua_isfunction(L, -1)) {
            lua_pushcclosure(L, f.guard, 1);
            lua_setfield(L, -2, f.name);
        } else {
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

LuaClassDescriptor* descriptor_of(lua_State* L, int arg) {
    if (lua_type(L, arg) != LUA_TUSERDATA || lua_objlen(L, arg) < sizeof(UserdataHeader)) return nullptr;
    LuaClassDescriptor* d = header_at(L, arg)->descriptor();
    return is_registered_descriptor(d) ? d : nullptr;
}

LuaClassDescriptor* bound_descriptor_of(lua_State* L, int arg) {
    LuaClassDescriptor* bound_class = nullptr;
    if (bound_table_object(L, arg, &bound_class)) return bound_class;
    return descriptor_of(L, arg);
}

LuaClassDescriptor* class_table_descriptor(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TTABLE) return nullptr;
    return class_of_table(lua_topointer(L, index));
}

void begin_class(lua_State* L, const char* name, int has_base, const LuaClassSizes& sizes, int name_at,
                 std::span<const LuaMethod> methods, bool constructible) {
    auto* d = static_cast<LuaClassDescriptor*>(lua_touserdata(L, -1));
    LuaClassDescriptor* base = nullptr;
    int base_table = 0;
    if (has_base) {
        base_table = lua_gettop(L) - 1;
        base = class_of_table(lua_topointer(L, base_table));
    }
    // Sized for what the registration will store, so the table is never rebuilt on the way.
    lua_createtable(L, sizes.array, kClassTableFixedFields + sizes.fields);
    const int t = lua_gettop(L);
    // The interned field names and the table of shared tables stay above the class table while
    // it is filled. The class table's metatable never has __newindex, so raw stores do what plain
    // ones would.
    push_class_keys(L);
    const int keys = t + 1;
    lua_rawgeti(L, LUA_REGISTRYINDEX, g_shared_tables_ref);
    const int shared = t + 2;

    // __index and __newindex go in first, then the names of the methods and "new". Every read and
    // write of an instance's member looks the first two up in this table (it is the instances'
    // metatable), and every method call and construction its key. The script machine's string
    // hash is seeded afresh for each state: a key stored later may find its main node taken and be
    // chained behind another key, and each lookup then walks the chain. The first keys stored in
    // a table made at its final size always sit in their main nodes, whatever the seed. The
    // methods are stored here; "new" holds false until register_class stores it.
    lua_rawgeti(L, keys, kClassKeyIndex);
    lua_pushlightuserdata(L, d);
    lua_pushvalue(L, t);
    lua_pushcclosure(L, binding_runtime::class_index, 2);
    lua_rawset(L, t);
    lua_rawgeti(L, keys, kClassKeyNewindex);
    lua_pushlightuserdata(L, d);
    lua_pushvalue(L, t);
    lua_pushcclosure(L, binding_runtime::class_newindex, 2);
    lua_rawset(L, t);
    binding_runtime::store_functions(L, t, methods, binding_runtime::FunctionSet::kBeforeFixedFields);
    if (constructible) {
        lua_rawgeti(L, keys, kClassKeyNew);
        lua_pushboolean(L, 0);
        lua_rawset(L, t);
    }

    // Sub-tables for properties; a derived class's tables inherit the base's. A class with no
    // getters (or no setters) of its own shares one empty table with every such class of the same
    // base (or with none): lookups through it find the base's accessors as a table of its own
    // would, and no registration writes into it. Sharing keeps the collector from tracing one
    // empty table per class.
    const int32_t counts[2] = {sizes.getters, sizes.setters};
    for (int which = 0; which < 2; ++which) {
        lua_rawgeti(L, keys, kClassKeyGetters + which);
        if (has_base) {
            lua_pushvalue(L, -1);
            lua_rawget(L, base_table);
        } else {
            lua_pushlightuserdata(L, const_cast<char*>(&g_root_accessor_keys[which]));
        }
        const int parent = lua_gettop(L);
        if (counts[which] > 0) {
            lua_createtable(L, 0, counts[which]);
            if (has_base) inherit_accessors(L, parent);
        } else {
            push_shared_table_from(L, shared, parent);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                lua_newtable(L);
                if (has_base) inherit_accessors(L, parent);
                keep_shared_table(L, parent);
            }
        }
        lua_replace(L, parent);
        lua_rawset(L, t);
    }
    // The class table's own metatable: method lookups fall through to the base class table, and
    // calling the class constructs an instance once the class is constructible. Its contents
    // depend on the base alone, so every class of one base (or of none) shares it.
    if (has_base) lua_pushvalue(L, base_table);
    else lua_pushlightuserdata(L, const_cast<char*>(&g_root_metatable_key));
    push_shared_table_from(L, shared, lua_gettop(L));
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 2);
        if (has_base) {
            lua_pushvalue(L, base_table);
            lua_setfield(L, -2, "__index");
        }
        keep_shared_table(L, lua_gettop(L) - 1);
    }
    lua_setmetatable(L, t);
    lua_pop(L, 1);

    lua_rawgeti(L, keys, kClassKeyTostring);
    lua_rawgeti(L, LUA_REGISTRYINDEX, g_tostring_ref);
    lua_rawset(L, t);
    lua_rawgeti(L, keys, kClassKeyName);
    if (name_at) lua_pushvalue(L, name_at);
    else lua_pushstring(L, name);
    lua_rawset(L, t);
    lua_settop(L, t);

    // A registry reference of the class table, through which instances and lookups by descriptor
    // find it.
    lua_pushvalue(L, t);
    d->class_ref = static_cast<uintptr_t>(append_to_registry(L));

    d->base = base;
    d->class_table = lua_topointer(L, t);
    // A new class table holds the binding's own member lookups and no collector until the
    // registration stores others.
    d->registered_index = nullptr;
    d->registered_newindex = nullptr;
    d->registered_collector = nullptr;
    d->collector_extra = nullptr;
    if (!d->registered) {
        // Every caller passes a name that lives as long as the process (a literal, a static
        // description's name or a pinned interned name), so it is kept as given.
        d->registered_name = name;
        d->registered = 1;
        registered_descriptors().push_back(d);
    }
    set_class_of_table(d->class_table, d);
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
    // The class table's metatable has no __newindex, so a raw store does what a plain one would.
    push_class_keys(L);
    const int keys = t + 1;
    lua_rawgeti(L, keys, kClassKeyNew);
    lua_pushlightuserdata(L, d);
    lua_pushvalue(L, t);
    lua_pushcclosure(L, construct_new, 2);
    lua_rawset(L, t);
    // The metatable gains __call by being swapped for the callable one of the same base, kept
    // under the plain one, so the plain one still serves the base's other classes.
    lua_getmetatable(L, t);
    const int plain = lua_gettop(L);
    lua_rawgeti(L, keys, kClassKeyCall);
    lua_rawget(L, plain);
    const bool callable = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!callable) {
        push_shared_table(L, plain);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_createtable(L, 0, 2);
            lua_pushliteral(L, "__index");
            lua_rawget(L, plain);
            lua_setfield(L, -2, "__index");
            lua_rawgeti(L, LUA_REGISTRYINDEX, g_construct_call_ref);
            lua_setfield(L, -2, "__call");
            keep_shared_table(L, plain);
        }
        lua_setmetatable(L, t);
    }
    lua_settop(L, t);
}

void push_class_keys(lua_State* L) { lua_rawgeti(L, LUA_REGISTRYINDEX, g_class_keys_ref); }

int32_t type_index(uintptr_t, const uintptr_t* identity, bool* is_new) {
    bool found = false;
    const int32_t slot = type_table.find_or_insert(*identity, &found);
    *is_new = !found;
    return slot;
}

LuaClassDescriptor* descriptor_for_identity(uintptr_t identity) {
    const int32_t slot = type_table.find(identity);
    return slot < 0 ? nullptr : type_entry(slot)->descriptor;
}

namespace {
// What a conversion hands a bound call while anything is held: a value running jobs write is
// refused (job_holds.h).
void* checked_native(lua_State* L, const LuaClassDescriptor* d, void* object) {
    if (job_holds_any()) refuse_job_written_argument(L, d, object);
    return object;
}

// Everything but an exact instance that is no view while nothing is held: bound tables, derived
// classes, views, destroyed objects, type errors and the holds' check.
[[gnu::noinline]] void* to_native_slow(lua_State* L, LuaClassDescriptor* d, int arg) {
    LuaClassDescriptor* bound_class = nullptr;
    if (ScriptBoundObject* object = bound_table_object(L, arg, &bound_class)) {
        if (!bound_class || !bound_class->is_a(d)) type_error(L, d, arg);
        return checked_native(L, bound_class, object->owner);
    }
    LuaClassDescriptor* actual = descriptor_of(L, arg);
    if (!actual || !actual->is_a(d)) type_error(L, d, arg);
    auto* h = header_at(L, arg);
    if (!usable(L, arg, h)) luaL_argerror(L, arg, lua_pushfstring(L, "%s has been destroyed", class_name(actual)));
    return checked_native(L, actual, h->object);
}
}  // namespace

void* to_native(lua_State* L, LuaClassDescriptor* d, int arg, void*) {
    // An instance of exactly the class (the common case) needs no walk of the base chain.
    if (LuaBinding::UserdataHeader* h = exact_instance(L, arg, d);
        h && h->object && !(h->descriptor_word & kViewFlag) && !job_holds_any())
        return h->object;
    return to_native_slow(L, d, arg);
}

void* any_native(lua_State* L, int arg, LuaClassDescriptor** d) {
    LuaClassDescriptor* actual = descriptor_of(L, arg);
    if (!actual) {
        luaL_argerror(L, arg, lua_pushfstring(L, "bound object expected, got %s", luaL_typename(L, arg)));
        __builtin_unreachable();
    }
    auto* h = header_at(L, arg);
    if (!usable(L, arg, h)) luaL_argerror(L, arg, lua_pushfstring(L, "%s has been destroyed", class_name(actual)));
    if (d) *d = actual;
    return checked_native(L, actual, h->object);
}

void* optional_any_native(lua_State* L, int arg, LuaClassDescriptor** d) {
    if (lua_isnoneornil(L, arg)) {
        if (d) *d = nullptr;
        return nullptr;
    }
    return any_native(L, arg, d);
}

int push_owned(lua_State* L, LuaClassDescriptor* d, void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    make_userdata(L, d, 0, false);
    header_at(L, -1)->object = object;
    return 1;
}

void release_owned(lua_State* L, LuaClassDescriptor* d, int arg) {
    if (lua_isnoneornil(L, arg)) return;
    LuaClassDescriptor* actual = descriptor_of(L, arg);
    if (!actual || !actual->is_a(d)) type_error(L, d, arg);
    auto* h = header_at(L, arg);
    if (!h->object) return;
    if (h->descriptor_word & kReferenceFlag)
        luaL_argerror(L, arg, lua_pushfstring(L, "%s does not own its object", class_name(actual)));
    void* object = h->object;
    h->object = nullptr;
    if (actual->destruct) actual->destruct(actual, object);
}

void* take_owned(lua_State* L, LuaClassDescriptor* d, int arg) {
    void* object = to_native(L, d, arg, nullptr);
    auto* h = header_at(L, arg);
    const auto* at = static_cast<const unsigned char*>(object);
    const auto* block = reinterpret_cast<const unsigned char*>(h);
    if (!object || (h->descriptor_word & kReferenceFlag) || (at >= block && at < block + lua_objlen(L, arg))) return nullptr;
    h->descriptor_word |= kReferenceFlag;
    return object;
}

void* new_reference_instance(lua_State* L, LuaClassDescriptor* d, void* object) {
    make_userdata(L, d, 0, true);
    header_at(L, -1)->object = object;
    return object;
}

void* take_native(lua_State* L, LuaClassDescriptor* d, int arg) {
    void* object = to_native(L, d, arg, nullptr);
    header_at(L, arg)->object = nullptr;
    return object;
}

void* native_identity(lua_State* L, LuaClassDescriptor* d, int arg) {
    LuaClassDescriptor* bound_class = nullptr;
    if (ScriptBoundObject* object = bound_table_object(L, arg, &bound_class))
        return bound_class && bound_class->is_a(d) ? object->owner : nullptr;
    LuaClassDescriptor* actual = descriptor_of(L, arg);
    if (!actual || !actual->is_a(d)) return nullptr;
    auto* h = header_at(L, arg);
    return usable(L, arg, h) ? h->object : nullptr;
}

void* test_native(lua_State* L, LuaClassDescriptor* d, int arg) {
    void* object = native_identity(L, d, arg);
    if (object && job_holds_any()) refuse_job_written_argument(L, bound_descriptor_of(L, arg), object);
    return object;
}

}  // namespace LuaBinding

LuaBinding::UserdataHeader* binding_runtime::new_reference(lua_State* L, LuaClassDescriptor* d, const void* object,
                                                           size_t payload) {
    LuaClassDescriptor* target = d;
    if (d->type_identity) {
        uintptr_t identity = *static_cast<const uintptr_t*>(object);
        LuaClassDescriptor* most_derived = LuaBinding::descriptor_for_identity(identity);
        if (most_derived && most_derived->is_a(d)) target = most_derived;
    }
    make_userdata(L, target, payload, true);
    LuaBinding::UserdataHeader* h = header_at(L, -1);
    h->object = const_cast<void*>(object);
    return h;
}

namespace LuaBinding {

int push_object(lua_State* L, LuaClassDescriptor* d, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    binding_runtime::new_reference(L, d, object, 0);
    keep_caller_with_reference(L);
    return 1;
}

int push_object(lua_State* L, LuaClassDescriptor* d, const void* object, int owner_index) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    if (owner_index == kStateOwned) {
        binding_runtime::new_reference(L, d, object, 0);
        return 1;
    }
    owner_index = lua_absindex_compat(L, owner_index);
    binding_runtime::new_reference(L, d, object, 0);
    keep_with_owner(L, -1, kViewOwnerKey, owner_index);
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
    LuaBinding::release_native_charge(L, h);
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
// Handles below this have had a block since the table was last cleared (handles are taken from
// the bottom of the free list, so a state that bound n objects at once wrote only the first n).
int32_t g_bound_headers_reach = 0;

// Whether a handle is free for a new bound value; a full table runs a full collection first, so
// that the values scripts dropped give theirs back.
bool make_handle_room(lua_State* L) {
    if (g_script_handle_free_count < kScriptHandleCount) return true;
    lua_gc(L, LUA_GCCOLLECT, 0);
    return g_script_handle_free_count < kScriptHandleCount;
}

// Raises the script error of a full handle table (does not return).
void handles_in_use(lua_State* L, LuaClassDescriptor* d) {
    luaL_error(L, "%s: no script handle is free (all %d are held by live values)", d ? class_name(d) : "bound object",
               static_cast<int>(kScriptHandleCount));
}

uint16_t take_handle() {
    if (g_script_handle_free_count >= kScriptHandleCount) fatal_error("script handles: every handle is in use");
    const int32_t at = g_script_handle_free_count++;
    if (at >= g_script_handle_list_written) {
        g_script_handle_free_list[at] = static_cast<uint16_t>(at);
        g_script_handle_list_written = at + 1;
    }
    return g_script_handle_free_list[at];
}

// A free handle taken for a new bound value, with no script allocation between the check for room
// and the taking: a collector step an allocation runs may call finalisers that bind objects of
// their own, and those must find the table as it is once this handle is gone. Raises the script
// error of a full table (after a full collection) when none is free. A handle taken this way goes
// back to the free stack when the value it was taken for is never made (an allocation failure
// raising through push_bound).
uint16_t reserve_handle(lua_State* L, LuaClassDescriptor* d) {
    if (!make_handle_room(L)) handles_in_use(L, d);
    return take_handle();
}
struct ReservedHandle {
    int32_t handle;
    ~ReservedHandle() {
        if (handle >= 0) LuaBinding::release_bound_handle(static_cast<uint16_t>(handle));
    }
};

void link_handle(ScriptBoundObject* object, lua_State* L, int index, uint16_t handle) {
    index = lua_absindex_compat(L, index);
    auto* h = header_at(L, index);
    *reinterpret_cast<uint16_t*>(payload_of(h)) = handle;
    // A value of the object still waiting for its finaliser no longer reaches the object, and
    // what that value kept goes with it.
    if (object->script_handle != kNoScriptHandle && g_bound_headers[object->script_handle]) {
        g_bound_headers[object->script_handle]->object = nullptr;
        object->forget_value_pin();
    }
    g_bound_headers[handle] = h;
    if (handle >= g_bound_headers_reach) g_bound_headers_reach = handle + 1;
    object->script_handle = handle;
    push_bound_table(L);
    lua_pushvalue(L, index);
    lua_rawseti(L, -2, handle);
    lua_pop(L, 1);
}

void link(ScriptBoundObject* object, lua_State* L, int index) { link_handle(object, L, index, take_handle()); }

// The objects this thread is making a new script value for, innermost first. Making the value
// (and making room for its handle) runs the collector, whose finalisers may destroy the object
// being pushed (a script's __gc disposing its parent, clearing its list): the object's
// destruction (detach) marks its record, and the push then hands out a value that reads as
// destroyed instead of linking freed memory. A record lives on the pushing frame; finalisers that
// push in turn nest theirs inside it.
struct PendingPush {
    const ScriptBoundObject* object;
    PendingPush* outer;
    bool destroyed;
};
[[gnu::tls_model("initial-exec")]] constinit thread_local PendingPush* t_pending_pushes = nullptr;

class PendingPushScope {
public:
    explicit PendingPushScope(const ScriptBoundObject* object) : record_{object, t_pending_pushes, false} {
        t_pending_pushes = &record_;
    }
    ~PendingPushScope() { t_pending_pushes = record_.outer; }
    PendingPushScope(const PendingPushScope&) = delete;
    PendingPushScope& operator=(const PendingPushScope&) = delete;
    bool destroyed() const { return record_.destroyed; }

private:
    PendingPush record_;
};

void note_destroyed_while_pushed(const ScriptBoundObject* object) {
    for (PendingPush* p = t_pending_pushes; p; p = p->outer)
        if (p->object == object) p->destroyed = true;
}

}  // namespace

bool push_bound(ScriptBoundObject* object, lua_State* L, LuaClassDescriptor* fallback) {
    if (!object) {
        lua_pushnil(L);
        return false;
    }
    if (object->script_handle != kNoScriptHandle) {
        push_bound_table(L);
        lua_rawgeti(L, -1, object->script_handle);
        lua_remove(L, -2);
        if (!lua_isnil(L, -1)) return true;
        lua_pop(L, 1);
    }
    // Find the most-derived registered class of the object.
    uintptr_t identity = *reinterpret_cast<const uintptr_t*>(object->owner);
    LuaClassDescriptor* d = descriptor_for_identity(identity);
    if (!d || (fallback && !d->is_a(fallback))) d = fallback;
    if (!d) {
        lua_pushnil(L);
        return false;
    }
    // The object is read again only once its record says it is still there.
    const uint16_t before = object->script_handle;
    const PendingPushScope pending(object);
    ReservedHandle reserved{reserve_handle(L, d)};
    make_userdata(L, d, sizeof(uint16_t), true);
    UserdataHeader* h = header_at(L, -1);
    if (pending.destroyed() || (object->script_handle != before && push_bound_value(object, L))) {
        // The object went (its handle goes back with `reserved`), or a finaliser that pushed it
        // meanwhile gave it a value (a handle that was not free before), which is handed out: the
        // value made here stays detached.
        h->object = nullptr;
        *reinterpret_cast<uint16_t*>(payload_of(h)) = kNoScriptHandle;
        if (pending.destroyed()) return false;
        lua_remove(L, -2);
        return true;
    }
    h->object = object->owner;
    link_handle(object, L, -1, static_cast<uint16_t>(reserved.handle));
    reserved.handle = -1;
    return true;
}

ScriptBoundObject* bound_object_at(lua_State* L, int index) {
    if (LuaClassDescriptor* d = descriptor_of(L, index)) {
        if (d->storage_kind != kLuaStorageFrameworkRef) return nullptr;
        void* object = header_at(L, index)->object;
        return object ? bound_part_of(d, object) : nullptr;
    }
    LuaClassDescriptor* d = nullptr;
    return bound_table_object(L, index, &d);
}

ScriptBoundObject* object_of_bound_value(lua_State* L, int index, const LuaClassDescriptor* d,
                                         const UserdataHeader* h) {
    if (d->storage_kind != kLuaStorageFrameworkRef) return nullptr;
    if (!h->object || lua_objlen(L, index) != sizeof(UserdataHeader) + sizeof(uint16_t)) return nullptr;
    ScriptBoundObject* object = bound_part_of(d, h->object);
    const uint16_t handle = *reinterpret_cast<const uint16_t*>(payload(const_cast<UserdataHeader*>(h)));
    return handle != kNoScriptHandle && handle == object->script_handle && g_bound_headers[handle] == h ? object
                                                                                                         : nullptr;
}

bool on_script_thread() { return t_script_thread; }

bool push_bound_value(ScriptBoundObject* object, lua_State* L) {
    if (!object || object->script_handle == kNoScriptHandle) return false;
    push_bound_table(L);
    lua_rawgeti(L, -1, object->script_handle);
    lua_remove(L, -2);
    if (!lua_isnil(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

void bind_to_table(ScriptBoundObject* object, LuaStackRef table, LuaClassDescriptor* d) {
    lua_State* L = table.state;
    const int index = lua_absindex_compat(L, table.index);
    // The object's most-derived registered class, as its script value would have.
    LuaClassDescriptor* actual = descriptor_for_identity(*reinterpret_cast<const uintptr_t*>(object->owner));
    if (!actual || (d && !actual->is_a(d))) actual = d;
    unbind_table(object);
    lua_pushlightuserdata(L, const_cast<char*>(&g_bound_table_object_key));
    lua_pushlightuserdata(L, object);
    lua_rawset(L, index);
    lua_pushlightuserdata(L, const_cast<char*>(&g_bound_table_class_key));
    lua_pushlightuserdata(L, actual);
    lua_rawset(L, index);
    push_bound_tables(L, true);
    lua_pushlightuserdata(L, object);
    lua_pushvalue(L, index);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    object->table_bound = 1;
}

void unbind_table(ScriptBoundObject* object) {
    if (!object->table_bound) return;
    object->table_bound = 0;
    lua_State* L = script_calling_state();
    if (!L) return;
    push_bound_tables(L, false);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, object);
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            for (const char* key : {&g_bound_table_object_key, &g_bound_table_class_key}) {
                lua_pushlightuserdata(L, const_cast<char*>(key));
                lua_pushnil(L);
                lua_rawset(L, -3);
            }
        }
        lua_pop(L, 1);
        lua_pushlightuserdata(L, object);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

void bind_new(ScriptBoundObject* object, lua_State* L, int index, uintptr_t) {
    index = lua_absindex_compat(L, index);
    if (!make_handle_room(L)) {
        // The new object goes as its last script value would take it; the value stays detached.
        LuaClassDescriptor* d = descriptor_of(L, index);
        header_at(L, index)->object = nullptr;
        if (!object->pinned) object->on_script_released();
        handles_in_use(L, d);
    }
    header_at(L, index)->object = object->owner;
    link(object, L, index);
}

void* new_bound_instance(lua_State* L, int32_t size, LuaClassDescriptor* d, uintptr_t) {
    int32_t alignment = d->alignment > 0 ? d->alignment : 8;
    // The value first, holding nothing: a script heap that cannot take it raises before a block
    // is taken, and a value whose block cannot be had is garbage its finaliser passes over.
    make_userdata(L, d, sizeof(uint16_t), true);
    UserdataHeader* h = header_at(L, -1);
    h->object = nullptr;
    *reinterpret_cast<uint16_t*>(payload_of(h)) = kNoScriptHandle;
    void* memory = engine_heap().allocate(static_cast<size_t>(size), static_cast<size_t>(alignment));
    if (!memory) {
        // A block that cannot be had, even after a full collection has given back what dropped
        // values held, is a script error (nothing is made yet).
        lua_gc(L, LUA_GCCOLLECT, 0);
        memory = engine_heap().allocate(static_cast<size_t>(size), static_cast<size_t>(alignment));
        if (!memory) luaL_error(L, "%s: not enough memory for an instance of %d bytes", class_name(d), static_cast<int>(size));
    }
    h->object = memory;
    return memory;
}

void* new_bound_instance_in(lua_State* L, LuaClassDescriptor* d, void* memory) {
    make_userdata(L, d, sizeof(uint16_t), true);
    header_at(L, -1)->object = memory;
    *reinterpret_cast<uint16_t*>(payload_of(header_at(L, -1))) = kNoScriptHandle;
    return memory;
}

void detach(ScriptBoundObject* object) {
    if (t_pending_pushes) note_destroyed_while_pushed(object);
    if (t_pending_constructions) note_destroyed_while_constructed(object);
    unbind_table(object);
    object->forget_value_pin();
    if (object->script_handle == kNoScriptHandle) return;
    if (UserdataHeader* h = g_bound_headers[object->script_handle]) h->object = nullptr;
    object->script_handle = kNoScriptHandle;
}

void release_bound_handle(uint16_t handle) {
    g_bound_headers[handle] = nullptr;
    g_script_handle_free_count -= 1;
    g_script_handle_free_list[g_script_handle_free_count] = handle;
}

void* bound_object(uint16_t handle) {
    if (handle == kNoScriptHandle) return nullptr;
    const UserdataHeader* h = g_bound_headers[handle];
    return h ? h->object : nullptr;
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

namespace {
// What a script error about the call's names is about: the class of the bound value the call
// works on (its first argument), else the called function's name.
const char* name_call_subject(lua_State* L) {
    if (const LuaClassDescriptor* d = bound_descriptor_of(L, 1)) return class_name(d);
    if (const char* name = call_name(L)) return name;
    return "name";
}
}  // namespace

NameHandle* intern_script_name(lua_State* L, const char* text, size_t length) {
    if (length > UINT32_MAX) luaL_error(L, "%s: a name of more than 4 GiB", name_call_subject(L));
    StringPool& pool = StringPool::instance();
    if (NameHandle* name = pool.try_intern(text, static_cast<uint32_t>(length))) return name;
    // The names of values the script dropped go back with their values.
    lua_gc(L, LUA_GCCOLLECT, 0);
    if (NameHandle* name = pool.try_intern(text, static_cast<uint32_t>(length))) return name;
    char bytes[24];
    std::snprintf(bytes, sizeof bytes, "%zu", length);
    luaL_error(L, "%s: not enough memory for the name of %s bytes", name_call_subject(L), bytes);
    __builtin_unreachable();
}

void make_name_room(lua_State* L) {
    StringPool& pool = StringPool::instance();
    if (pool.make_room(kNameRoomPerArgument)) return;
    lua_gc(L, LUA_GCCOLLECT, 0);
    if (pool.make_room(kNameRoomPerArgument)) return;
    luaL_error(L, "%s: not enough memory for the table of names", name_call_subject(L));
}

void read_name_arg(lua_State* L, int arg, NameHandle** slot) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, arg, &length);
    NameHandle* name = intern_script_name(L, text, length);
    name_release(*slot);
    *slot = name;
}

NameArg check_name_arg(lua_State* L, int arg) {
    const char* text = luaL_checkstring(L, arg);
    make_name_room(L);
    return NameArg(text);
}

int32_t registered_class_count() { return static_cast<int32_t>(registered_descriptors().size()); }
LuaClassDescriptor* registered_class(int32_t index) {
    return index >= 0 && index < registered_class_count() ? registered_descriptors()[static_cast<size_t>(index)]
                                                           : nullptr;
}

void reset_state_tables() {
    t_script_thread = false;
    for (LuaClassDescriptor* d : registered_descriptors()) {
        d->registered = 0;
        d->registered_name = nullptr;
        d->class_table = nullptr;
        d->class_ref = 0;
        d->instance_metatable_ref = 0;
        d->registered_index = nullptr;
        d->registered_newindex = nullptr;
        d->registered_collector = nullptr;
        d->collector_extra = nullptr;
    }
    registered_descriptors().clear();
    g_class_tables.release();
    g_native_charges.release();
    g_next_class_slot = 0;
    std::memset(g_descriptor_set, 0, sizeof g_descriptor_set);
    type_table.clear();
    binding_runtime::clear_member_cache();
    std::memset(g_bound_headers, 0, static_cast<size_t>(g_bound_headers_reach) * sizeof g_bound_headers[0]);
    g_bound_headers_reach = 0;
    reset_script_handles();
}

void install_state_tables(lua_State* L) {
    t_script_thread = true;
    g_next_class_slot = 0;
    // The instances' metatables of an earlier state are no references of this one.
    for (LuaClassDescriptor* d : registered_descriptors()) d->instance_metatable_ref = 0;
    // Room for every class the registry may register, so neither grows while classes register.
    if (g_class_tables.limit < g_lua_class_registry.count && !g_class_tables.reserve(g_lua_class_registry.count))
        throw std::bad_alloc();  // the script's start out of memory
    registered_descriptors().reserve(static_cast<size_t>(g_lua_class_registry.count));
    binding_runtime::install_member_access(L);
    lua_newtable(L);
    g_inherit_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    g_shared_tables_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, class_tostring);
    g_tostring_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, construct_call);
    g_construct_call_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    g_enum_list_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    g_enum_methods_ref = LUA_NOREF;
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    g_bound_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_createtable(L, static_cast<int>(std::size(kClassKeys)), 0);
    for (size_t i = 0; i < std::size(kClassKeys); ++i) {
        lua_pushstring(L, kClassKeys[i]);
        lua_rawseti(L, -2, static_cast<int>(i) + 1);
    }
    g_class_keys_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    install_kept_tables(L);
    // The map from objects to the tables bound to them too: no bind_to_table makes it.
    push_bound_tables(L, true);
    lua_pop(L, 1);
    guard_debug_metatables(L);
}

LuaTypeEntry* type_entry(int32_t index) { return reinterpret_cast<LuaTypeEntry*>(type_table.slot(index)); }

}  // namespace LuaBinding

namespace {
// The script machine's own formatting knows neither 64-bit integers nor %g.
void format_integer_range(char (&text)[112], lua_Number n, int64_t lo, int64_t hi) {
    std::snprintf(text, sizeof text, "integer from %lld to %lld expected, got %.17g", static_cast<long long>(lo),
                  static_cast<long long>(hi), n);
}
}  // namespace

void lua_integer_range_error(lua_State* L, int arg, lua_Number n, int64_t lo, int64_t hi) {
    char text[112];
    format_integer_range(text, n, lo, hi);
    luaL_argerror(L, arg, text);
    __builtin_unreachable();
}

void lua_number_range_error(lua_State* L, int arg, lua_Number lo, lua_Number hi) {
    char text[112];
    std::snprintf(text, sizeof text, "number from %.15g to %.15g expected, got %.17g", lo, hi, lua_tonumber(L, arg));
    luaL_argerror(L, arg, text);
    __builtin_unreachable();
}

void lua_integer_range_error(lua_State* L, const char* what, lua_Number n, int64_t lo, int64_t hi) {
    char text[112];
    format_integer_range(text, n, lo, hi);
    luaL_error(L, "%s: %s", what, text);
    __builtin_unreachable();
}

void lua_field_range_error(lua_State* L, int arg, const char* what, lua_Number n, int64_t lo, int64_t hi) {
    char text[112];
    format_integer_range(text, n, lo, hi);
    luaL_argerror(L, arg, lua_pushfstring(L, "%s: %s", what, text));
    __builtin_unreachable();
}
