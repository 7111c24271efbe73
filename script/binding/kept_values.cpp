// The values instances keep and the owners views keep (kept_values.h).
#include "script/binding/kept_values.h"

#include <atomic>
#include <climits>
#include <limits>
#include <cstring>

#include "script/binding/member_access.h"
#include "script/binding/script_bound_object.h"

namespace LuaBinding {
namespace {

// The registry's table of kept values: weak keys (the owners), each owner's table of its values
// by key. A weak-keyed table still marks its values, so a kept value outlives its owner by at least
// the collection in which the owner is finalised: the kept values of an owner that has become
// unreachable are marked before the collector picks what to finalise.
const char g_kept_values_key = 0;

// Pushes the registry's weak table under `key` (weak in `mode`), making it when the state has none
// (a state the bring-up did not make: the bring-up makes both tables of this file first).
void push_registry_table(lua_State* L, const char* key, const char* mode) {
    lua_pushlightuserdata(L, const_cast<char*>(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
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

void push_kept_values(lua_State* L) { push_registry_table(L, &g_kept_values_key, "k"); }

UserdataHeader* instance_header(lua_State* L, int index) {
    return descriptor_of(L, index) ? static_cast<UserdataHeader*>(lua_touserdata(L, index)) : nullptr;
}

// The registry's table of what memory no script value holds keeps, block by block: under each
// block's address (a number, exact and pushed without allocating) a table of what the block's
// views keep, as an instance's kept table holds it (values by the address of the field that
// stores them, until the field takes another). A framework object holds its own bytes, and what
// its script values keep lies there under the object's address, from the first keep until the
// object's destructor drops it: a new value of the object finds it, and a value collected while
// native code still holds the object takes nothing along. A handed-out object's
// block goes when its owner frees the object (detach_handed_out); a block the engine keeps for
// the state's whole life (a reference whose chain of owners ends without one: a service's own
// record, a static table) keeps its values as long as the state lives. Strong, as the memory is
// the engine's.
const char g_engine_held_key = 0;
void push_engine_held(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&g_engine_held_key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, const_cast<char*>(&g_engine_held_key));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}
void push_block_key(lua_State* L, const void* block) {
    lua_pushnumber(L, static_cast<lua_Number>(reinterpret_cast<uintptr_t>(block)));
}
// The blocks that keep a table in this process's states: while there are none, a free of a
// handed-out object or of a tween does not look (one relaxed load: a tween may go on any thread).
std::atomic<int64_t> g_kept_blocks{0};

// What keeps_under_key found or did.
enum class KeepsTable { none, found, replaced, made };

// With a table of keeps tables at the top of the stack, puts in its place the keeps table under
// the key push_key pushes: the one found (unless `fresh`), else, when `create`, a new one set
// under the key. With none found or made the holder is popped and nothing is pushed.
template <class PushKey>
KeepsTable keeps_under_key(lua_State* L, bool create, bool fresh, PushKey push_key) {
    push_key();
    lua_rawget(L, -2);
    const bool found = lua_istable(L, -1);
    if (found && !fresh) {
        lua_remove(L, -2);
        return KeepsTable::found;
    }
    lua_pop(L, 1);
    if (!create) {
        lua_pop(L, 1);
        return KeepsTable::none;
    }
    lua_createtable(L, 0, 2);
    push_key();
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
    return found ? KeepsTable::replaced : KeepsTable::made;
}

// Pushes the table of what the block at `block` keeps and returns true (made when `create`);
// false, with nothing pushed, when it keeps nothing. With `fresh` a new table takes the place of
// what the block kept (an object that never kept anything in memory where one was made before).
bool push_block_keeps(lua_State* L, const void* block, bool create, bool fresh = false) {
    push_engine_held(L);
    const KeepsTable t = keeps_under_key(L, create, fresh, [&] { push_block_key(L, block); });
    if (t == KeepsTable::made) g_kept_blocks.fetch_add(1, std::memory_order_relaxed);
    return t != KeepsTable::none;
}

// The framework object whose script value is the instance at `index` (header h), else null: the
// value stands for the object, which holds its own bytes.
ScriptBoundObject* framework_holder(lua_State* L, int index, const UserdataHeader* h) {
    const LuaClassDescriptor* d = h->descriptor();
    return d && d->storage_kind == kLuaStorageFrameworkRef ? object_of_bound_value(L, index, d, h) : nullptr;
}

// Pushes the table of what a framework object's values keep and returns true (made when `create`;
// a table left in memory an object that kept nothing takes over is replaced); false, with nothing
// pushed, when it keeps nothing.
bool push_object_keeps(lua_State* L, ScriptBoundObject* object, bool create) {
    if (!object->values_kept && !create) return false;
    if (!push_block_keeps(L, object->owner, create, !object->values_kept)) return false;
    object->values_kept = 1;
    return true;
}

// Pushes the kept table of the owner at the absolute index `owner` (a bound instance, or a table
// bound to an object), making it when `create` is set. Pushes nothing and returns false for a
// value that can keep nothing, or that keeps nothing yet when `create` is not set.
bool push_kept_table(lua_State* L, int owner, bool create) {
    UserdataHeader* h = instance_header(L, owner);
    if (h) {
        if (ScriptBoundObject* object = framework_holder(L, owner, h)) return push_object_keeps(L, object, create);
        // An instance that never kept anything needs no lookup.
        if (!(h->descriptor_word & kKeptFlag) && !create) return false;
    } else if (lua_type(L, owner) != LUA_TTABLE || !bound_descriptor_of(L, owner)) {
        return false;
    }
    push_kept_values(L);
    const KeepsTable t = keeps_under_key(L, create, false, [&] { lua_pushvalue(L, owner); });
    if (t == KeepsTable::made && h) h->descriptor_word |= kKeptFlag;
    return t != KeepsTable::none;
}

// Pushes the value whose bytes hold the object of the instance at `instance` and returns true:
// the instance itself when its object is its own (its memory, or a block its collection frees),
// it is a framework object's value or a table bound to an object; for a reference (a view into
// memory another value holds), the first value up its chain of owners that is one of those.
// False, with nothing pushed, for a reference whose chain ends in a reference without an owner
// (`root`, when given, is then set to that reference's object: the block the engine holds), or
// for a value that is no instance. `framework`, when given, is set to the object of a holder that
// is a framework object's value.
bool push_bytes_holder(lua_State* L, int instance, const void** root = nullptr,
                       ScriptBoundObject** framework = nullptr) {
    instance = lua_absindex_compat(L, instance);
    const int top = lua_gettop(L);
    lua_pushvalue(L, instance);
    // A chain of views is short; the bound only guards against a cycle of views made by hand.
    for (int depth = 0; depth < 256; ++depth) {
        UserdataHeader* h = instance_header(L, -1);
        if (!h) {
            if (lua_type(L, -1) == LUA_TTABLE && bound_descriptor_of(L, -1)) break;
            lua_settop(L, top);
            return false;
        }
        if (!(h->descriptor_word & kReferenceFlag)) break;
        if (ScriptBoundObject* object = framework_holder(L, -1, h)) {
            if (framework) *framework = object;
            break;
        }
        if (root) *root = h->object;
        push_kept_value(L, -1, kViewOwnerKey);
        lua_remove(L, -2);
        if (lua_isnil(L, -1)) {
            lua_settop(L, top);
            return false;
        }
    }
    if (lua_gettop(L) != top + 1) lua_settop(L, top);
    return lua_gettop(L) == top + 1;
}

// Whether what member offset `key` of the instance at `owner` keeps lies with another value: the
// instance is a reference into memory another value (or the engine) holds. Such a value is kept by
// the holder of the bytes under the member's address, so that every view of the same bytes finds
// it (a view of a table's element, dropped and made again, reads what an earlier one stored).
UserdataHeader* reference_member(lua_State* L, int owner, int32_t key) {
    if (key < 0) return nullptr;
    UserdataHeader* h = instance_header(L, owner);
    return h && (h->descriptor_word & kReferenceFlag) && h->object ? h : nullptr;
}

// For a reference_member: pushes the table that keeps the member's values (the holder's kept
// table, made when `create`; for memory no value holds, the table of the block the engine holds)
// and the member's address as its key. False, with nothing pushed, when there is none and `create`
// is not set.
bool push_member_slot(lua_State* L, int owner, UserdataHeader* h, int32_t key, bool create) {
    void* address = static_cast<unsigned char*>(h->object) + key;
    const void* root = nullptr;
    ScriptBoundObject* object = nullptr;
    if (push_bytes_holder(L, owner, &root, &object)) {
        const bool found = object ? push_object_keeps(L, object, create) : push_kept_table(L, lua_gettop(L), create);
        lua_remove(L, found ? -2 : -1);
        if (!found) return false;
    } else if (!root || !push_block_keeps(L, root, create)) {
        return false;
    }
    lua_pushlightuserdata(L, address);
    return true;
}

// Keeps the value at value_index under the key on top of the stack (popped); nil drops. With
// `member_key` the key is a member offset (an integer).
void keep_under_key_on_top(lua_State* L, int owner, int value_index, bool member_key = false) {
    const bool none = lua_isnoneornil(L, value_index);
    if (member_key) {
        const auto key = static_cast<int32_t>(lua_tointeger(L, -1));
        if (UserdataHeader* h = reference_member(L, owner, key)) {
            lua_pop(L, 1);
            if (!push_member_slot(L, owner, h, key, !none)) return;
            if (none) lua_pushnil(L);
            else lua_pushvalue(L, value_index);
            lua_rawset(L, -3);
            lua_pop(L, 1);
            return;
        }
    }
    if (!push_kept_table(L, owner, !none)) {
        lua_pop(L, 1);
        return;
    }
    lua_insert(L, -2);  // kept, key
    if (none) lua_pushnil(L);
    else lua_pushvalue(L, value_index);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Whether the value at index is an instance of an object class: what a stored pointer may point
// into and what only its script value keeps alive. Values of value classes and enumerations are
// copied; framework objects count their references themselves.
bool is_object_value(lua_State* L, int index) {
    LuaClassDescriptor* d = descriptor_of(L, index);
    return d && d->storage_kind == kLuaStorageObject;
}

// Whether the instance keeps the value at value_index under the key at key_index (or, with
// key_index 0, under `offset`).
bool kept_under_key(lua_State* L, int instance, int value_index, int key_index, int32_t offset) {
    value_index = lua_absindex_compat(L, value_index);
    instance = lua_absindex_compat(L, instance);
    if (key_index) key_index = lua_absindex_compat(L, key_index);
    if (UserdataHeader* h = key_index ? nullptr : reference_member(L, instance, offset)) {
        if (!push_member_slot(L, instance, h, offset, false)) return false;
    } else {
        if (!push_kept_table(L, instance, false)) return false;
        if (key_index) lua_pushvalue(L, key_index);
        else lua_pushinteger(L, offset);
    }
    lua_rawget(L, -2);
    const bool same = lua_rawequal(L, -1, value_index) != 0;
    lua_pop(L, 2);
    return same;
}

}  // namespace

void keep_with_owner(lua_State* L, int owner_index, int32_t key, int value_index) {
    owner_index = lua_absindex_compat(L, owner_index);
    value_index = lua_absindex_compat(L, value_index);
    lua_pushinteger(L, key);
    keep_under_key_on_top(L, owner_index, value_index, key >= 0);
    if (key == kViewOwnerKey && !lua_isnoneornil(L, value_index))
        if (UserdataHeader* h = instance_header(L, owner_index)) h->descriptor_word |= kViewFlag;
}

void keep_with_owner(lua_State* L, int owner_index, const void* key, int value_index) {
    owner_index = lua_absindex_compat(L, owner_index);
    if (value_index == 0) lua_pushnil(L);
    else lua_pushvalue(L, value_index);
    const int value = lua_gettop(L);
    lua_pushlightuserdata(L, const_cast<void*>(key));
    keep_under_key_on_top(L, owner_index, value);
    lua_pop(L, 1);
}

namespace {
// Marks a userdata's environment table as the instance's own (a new userdata has the environment
// of the function that made it).
const char g_own_table_key = 0;
constexpr int32_t kOwnTableKeptKey = kOwnKeys + 1;
}  // namespace

bool push_own_table(lua_State* L, int instance, bool create) {
    instance = lua_absindex_compat(L, instance);
    if (lua_type(L, instance) == LUA_TUSERDATA) {
        lua_getfenv(L, instance);
        if (lua_istable(L, -1)) {
            lua_pushlightuserdata(L, const_cast<char*>(&g_own_table_key));
            lua_rawget(L, -2);
            const bool own = lua_toboolean(L, -1) != 0;
            lua_pop(L, 1);
            if (own) return true;
        }
        lua_pop(L, 1);
        if (!create) return false;
        lua_createtable(L, 0, 2);
        lua_pushlightuserdata(L, const_cast<char*>(&g_own_table_key));
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
        lua_pushvalue(L, -1);
        lua_setfenv(L, instance);
        return true;
    }
    if (lua_type(L, instance) != LUA_TTABLE || !bound_descriptor_of(L, instance)) return false;
    push_kept_value(L, instance, kOwnTableKeptKey);
    if (lua_istable(L, -1)) return true;
    lua_pop(L, 1);
    if (!create) return false;
    lua_createtable(L, 0, 2);
    keep_with_owner(L, instance, kOwnTableKeptKey, -1);
    return true;
}

void push_kept_value(lua_State* L, int owner_index, int32_t key) {
    owner_index = lua_absindex_compat(L, owner_index);
    if (UserdataHeader* h = reference_member(L, owner_index, key)) {
        if (!push_member_slot(L, owner_index, h, key, false)) {
            lua_pushnil(L);
            return;
        }
        lua_rawget(L, -2);
        lua_remove(L, -2);
        return;
    }
    if (!push_kept_table(L, owner_index, false)) {
        lua_pushnil(L);
        return;
    }
    lua_rawgeti(L, -1, key);
    lua_remove(L, -2);
}

bool push_kept_reference(lua_State* L, int32_t key, LuaClassDescriptor* d, const void* object) {
    if (!object || !d) return false;
    push_kept_value(L, 1, key);
    LuaClassDescriptor* kept_class = nullptr;
    void* kept = nullptr;
    if (UserdataHeader* h = instance_header(L, -1)) {
        kept_class = h->descriptor();
        kept = native_identity(L, d, -1);
        if (kept_class && kept_class->is_a(d) && (kept == object || !h->object)) return true;
    } else if (!lua_isnil(L, -1) && native_identity(L, d, -1) == object) {
        return true;  // a table bound to the object
    }
    lua_pop(L, 1);
    return false;
}

bool push_kept_member(lua_State* L, const void* field, LuaClassDescriptor* d, const void* object) {
    UserdataHeader* h = instance_header(L, 1);
    if (!h || !h->object) return false;
    const auto* base = static_cast<const unsigned char*>(h->object);
    const auto* at = static_cast<const unsigned char*>(field);
    if (at < base || at - base > INT32_MAX) return false;
    return push_kept_reference(L, static_cast<int32_t>(at - base), d, object);
}

bool kept_value_reaches(lua_State* L, int owner_index, int32_t key, LuaClassDescriptor* d, const void* object) {
    if (!object || !d) return false;
    push_kept_value(L, owner_index, key);
    const bool reaches = native_identity(L, d, -1) == object;
    lua_pop(L, 1);
    return reaches;
}

bool kept_value_reaches(lua_State* L, int owner_index, const void* key, LuaClassDescriptor* d, const void* object) {
    if (!object || !d || !push_kept_table(L, lua_absindex_compat(L, owner_index), false)) return false;
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_rawget(L, -2);
    const bool reaches = native_identity(L, d, -1) == object;
    lua_pop(L, 2);
    return reaches;
}

void copy_kept_values(lua_State* L, int from_index, int to_index) {
    from_index = lua_absindex_compat(L, from_index);
    to_index = lua_absindex_compat(L, to_index);
    if (!push_kept_table(L, from_index, false)) return;
    push_kept_table(L, to_index, true);
    lua_pushnil(L);
    while (lua_next(L, -3)) {  // from, to, key, value: to[key] = value, the key stays for the next step
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
    }
    lua_pop(L, 2);
    UserdataHeader* from = instance_header(L, from_index);
    UserdataHeader* to = instance_header(L, to_index);
    if (from && to) to->descriptor_word |= from->descriptor_word & kViewFlag;
}

namespace {

// The payload of a view whose object is found again at each use: an element view (`at` set: the
// container and the position) or a call's value (`at` null: its call scope's depth and serial).
// The marker tells it from any other reference with a payload of that size.
struct ResolvedView {
    uint64_t marker;
    ElementAt at;
    union {
        const void* where;  // an element view's container
        uint64_t depth;     // a call's value: the depth of its scope
    };
    uint64_t key;  // an element view's position; a call's value: its scope's serial
};
static_assert(sizeof(ResolvedView) == 32);
constexpr uint64_t kResolvedViewMarker = 0x5245534f4c564544ull;

// The call scopes open on this thread, innermost last: each has a serial number of its own, so a
// value pushed in a scope that has ended never matches a scope opened later at any depth. The
// serials count 64 bits: at one scope a nanosecond the count would take 584 years to wrap, so a
// retired serial never comes back. Scopes nest no deeper than the script machine's native calls
// do (200); a value pushed in a scope past the depth kept here reads as destroyed at once.
constexpr uint32_t kCallScopeDepth = 256;
using CallScopeSerial = uint64_t;
static_assert(std::numeric_limits<CallScopeSerial>::digits >= 64,
              "a call scope's serial must not wrap in the life of a process");
[[gnu::tls_model("initial-exec")]] constinit thread_local uint32_t t_call_depth = 0;
[[gnu::tls_model("initial-exec")]] constinit thread_local CallScopeSerial t_call_serial = 0;
[[gnu::tls_model("initial-exec")]] constinit thread_local CallScopeSerial t_call_serials[kCallScopeDepth] = {};

// A call's value made in the innermost scope; serial 0 is no scope and never alive.
ResolvedView call_value_view(const void* object) {
    ResolvedView view{};
    view.marker = kResolvedViewMarker;
    view.at = nullptr;
    if (t_call_depth == 0 || t_call_depth > kCallScopeDepth) {
        view.where = object;
        view.key = 0;
        return view;
    }
    view.depth = t_call_depth - 1;
    view.key = t_call_serials[t_call_depth - 1];
    return view;
}
bool call_scope_alive(const ResolvedView& r) {
    return r.key != 0 && r.depth < t_call_depth && r.depth < kCallScopeDepth && t_call_serials[r.depth] == r.key;
}

ResolvedView* resolved_view(lua_State* L, int index, UserdataHeader* h) {
    constexpr uintptr_t kBoth = kReferenceFlag | kViewFlag;
    if ((h->descriptor_word & kBoth) != kBoth || lua_objlen(L, index) != sizeof(UserdataHeader) + sizeof(ResolvedView))
        return nullptr;
    auto* r = reinterpret_cast<ResolvedView*>(payload(h));
    return r->marker == kResolvedViewMarker ? r : nullptr;
}
// Finds a resolved view's object again (into the header); false when it is gone.
bool resolve(const ResolvedView& r, UserdataHeader* h) {
    if (!r.at) return call_scope_alive(r);
    const void* element = r.at(r.where, static_cast<int32_t>(r.key));
    if (!element) return false;
    h->object = const_cast<void*>(element);
    return true;
}

UserdataHeader* push_resolved_view(lua_State* L, LuaClassDescriptor* d, const void* object, const ResolvedView& view) {
    UserdataHeader* h = binding_runtime::new_reference(L, d, object, sizeof(ResolvedView));
    std::memcpy(payload(h), &view, sizeof view);
    h->descriptor_word |= kViewFlag;
    return h;
}

}  // namespace

LuaCallScope::LuaCallScope() : depth_(t_call_depth++) {
    if (depth_ < kCallScopeDepth) t_call_serials[depth_] = ++t_call_serial;
}
LuaCallScope::~LuaCallScope() {
    if (depth_ < kCallScopeDepth) t_call_serials[depth_] = 0;
    t_call_depth = depth_;
}

int push_for_call(lua_State* L, LuaClassDescriptor* d, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    push_resolved_view(L, d, object, call_value_view(object));
    return 1;
}

int push_element_view(lua_State* L, LuaClassDescriptor* d, const void* container, int32_t index, ElementAt at,
                      int owner_index) {
    const void* element = at(container, index);
    if (!element) {
        lua_pushnil(L);
        return 1;
    }
    if (owner_index != kStateOwned) owner_index = lua_absindex_compat(L, owner_index);
    push_resolved_view(L, d, element, {kResolvedViewMarker, at, {container}, static_cast<uint64_t>(static_cast<uint32_t>(index))});
    if (owner_index != kStateOwned) keep_with_owner(L, -1, kViewOwnerKey, owner_index);
    return 1;
}

void keep_member_value(lua_State* L, int arg, const void* field) {
    if (arg != kMemberValueIndex) return;
    keep_argument(L, arg, field);
}

void keep_argument(lua_State* L, int arg, const void* field) {
    UserdataHeader* h = instance_header(L, 1);
    if (!h || !h->object) return;
    const auto* object = static_cast<const unsigned char*>(h->object);
    const auto* at = static_cast<const unsigned char*>(field);
    if (at < object || at - object > INT32_MAX) return;
    keep_with_owner(L, 1, static_cast<int32_t>(at - object), arg);
}

bool view_owner_alive(lua_State* L, int index) {
    const int top = lua_gettop(L);
    lua_pushvalue(L, index);
    bool alive = true;
    // The resolved views of the chain (their stack slots), found again once their owners are
    // known to be alive, outermost first: a container lies in its owner.
    constexpr int kResolvedLimit = 16;
    int resolved[kResolvedLimit];
    int resolved_count = 0;
    auto note_resolved = [&](int slot) {
        UserdataHeader* h = instance_header(L, slot);
        if (h && resolved_view(L, slot, h)) {
            if (resolved_count == kResolvedLimit) alive = false;  // a chain no engine call makes
            else resolved[resolved_count++] = slot;
        }
    };
    note_resolved(top + 1);
    // A chain of views is short; the bound only guards against a cycle of views made by hand.
    for (int depth = 0; depth < 256 && alive; ++depth) {
        const int view = lua_gettop(L);
        push_kept_value(L, view, kViewOwnerKey);
        if (lua_isnil(L, -1)) break;
        if (UserdataHeader* owner = instance_header(L, -1)) {
            if (!owner->object) {
                alive = false;
                break;
            }
            if (!(owner->descriptor_word & kViewFlag)) break;
            note_resolved(lua_gettop(L));
            continue;
        }
        // A table bound to an object is alive while it is still bound.
        if (lua_type(L, -1) == LUA_TTABLE && !bound_descriptor_of(L, -1)) alive = false;
        break;
    }
    for (int i = resolved_count - 1; i >= 0 && alive; --i) {
        UserdataHeader* h = instance_header(L, resolved[i]);
        alive = resolve(*resolved_view(L, resolved[i], h), h);
    }
    lua_settop(L, top);
    return alive;
}

void keep_caller_with_reference(lua_State* L) {
    if (lua_gettop(L) < 2) return;
    // (A reference to argument 1's own object keeps it too: a first member lies at its address.)
    if (!instance_header(L, 1) && (lua_type(L, 1) != LUA_TTABLE || !bound_descriptor_of(L, 1))) return;
    // Native code pushing outside any call has no function whose argument 1 could own the view.
    lua_Debug ar;
    if (!lua_getstack(L, 0, &ar)) return;
    keep_with_owner(L, -1, kViewOwnerKey, 1);
}

void settle_constructed_keeps(lua_State* L, int instance) {
    instance = lua_absindex_compat(L, instance);
    UserdataHeader* h = instance_header(L, instance);
    if (!h || !(h->descriptor_word & kKeptFlag) || !framework_holder(L, instance, h)) return;
    push_kept_values(L);
    lua_pushvalue(L, instance);
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 2);
        return;
    }
    push_kept_table(L, instance, true);
    lua_pushnil(L);
    while (lua_next(L, -3)) {  // values, from, to, key, value: to[key] = value
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -4);
    }
    lua_pop(L, 2);
    lua_pushvalue(L, instance);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    h->descriptor_word &= ~kKeptFlag;
}

void keep_constructor_argument(lua_State* L, int arg, int32_t position) {
    arg = lua_absindex_compat(L, arg);
    keep_with_owner(L, lua_gettop(L), kConstructorArgumentKey - position, arg);
}

void keep_assigned_value(lua_State* L, int instance, int value_index, int key_index, int32_t offset) {
    UserdataHeader* h = instance_header(L, instance);
    if (!h) return;
    const bool keep = is_object_value(L, value_index);
    if (!keep && !(h->descriptor_word & kKeptFlag)) return;
    // A setter that stored a pointer into a value of a value class keeps that value itself
    // (keep_member_value); dropping what is kept under the key would let the collector free it.
    if (!keep && !lua_isnoneornil(L, value_index) && kept_under_key(L, instance, value_index, key_index, offset)) return;
    // Nil below the key stands for the value when what was kept is dropped.
    lua_pushnil(L);
    const int value = keep ? value_index : lua_gettop(L);
    if (key_index) lua_pushvalue(L, key_index);
    else lua_pushinteger(L, offset);
    keep_under_key_on_top(L, instance, value, key_index == 0);
    lua_pop(L, 1);
}

namespace {
// The registry's table of values handed out for objects their owners free: weak values, keyed by
// the object's address as a number (exact: an address has fewer than 53 bits). A number is pushed
// without allocating, where a light userdata from an address range the state has not seen yet
// grows the state's table of ranges: a detach, which destructors run from finalisers with
// whatever memory is left, must not allocate.
const char g_handed_out_key = 0;

void push_handed_out_table(lua_State* L) { push_registry_table(L, &g_handed_out_key, "v"); }
void push_handed_out_key(lua_State* L, const void* object) {
    lua_pushnumber(L, static_cast<lua_Number>(reinterpret_cast<uintptr_t>(object)));
}
// Pushes what the table holds for the object (nil when nothing).
void push_handed_out_entry(lua_State* L, const void* object) {
    push_handed_out_table(L);
    push_handed_out_key(L, object);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

// The owner index of a hand-out that keeps the running function's argument 1 (push_object's own
// keep).
constexpr int kCallerOwner = INT32_MIN;

int hand_out(lua_State* L, LuaClassDescriptor* d, const void* object, int owner_index) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    if (owner_index != kCallerOwner && owner_index != kStateOwned) owner_index = lua_absindex_compat(L, owner_index);
    push_handed_out_entry(L, object);
    UserdataHeader* h = instance_header(L, -1);
    if (h && h->object == object && h->descriptor() && h->descriptor()->is_a(d)) return 1;
    lua_pop(L, 1);
    // Making the value allocates, and the collection step an allocation runs may call a script
    // finaliser that has the owner free the object (a grid cleared from a __gc): the object's
    // entry reads false while the value is made, and an owner's detach of it in the meantime
    // removes the entry, so the new value is handed out as destroyed instead of pointing into
    // freed memory.
    push_handed_out_table(L);
    push_handed_out_key(L, object);
    lua_pushboolean(L, 0);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    if (owner_index == kCallerOwner) push_object(L, d, object);
    else push_object(L, d, object, owner_index);
    push_handed_out_entry(L, object);
    const bool freed = lua_isnil(L, -1);
    lua_pop(L, 1);
    if (freed) {
        if (UserdataHeader* h = instance_header(L, -1)) h->object = nullptr;
        return 1;
    }
    set_handed_out(L, object, -1);
    return 1;
}

}  // namespace

int push_handed_out(lua_State* L, LuaClassDescriptor* d, const void* object) { return hand_out(L, d, object, kCallerOwner); }
int push_handed_out(lua_State* L, LuaClassDescriptor* d, const void* object, int owner_index) {
    return hand_out(L, d, object, owner_index);
}

bool push_handed_out_value(lua_State* L, const void* object) {
    if (!object) return false;
    push_handed_out_entry(L, object);
    if (UserdataHeader* h = instance_header(L, -1); h && h->object == object) return true;
    lua_pop(L, 1);
    return false;
}

void set_handed_out(lua_State* L, const void* object, int value_index) {
    value_index = lua_absindex_compat(L, value_index);
    push_handed_out_table(L);
    push_handed_out_key(L, object);
    lua_pushvalue(L, value_index);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void detach_handed_out(lua_State* L, const void* object) {
    if (!object) return;
    drop_block_keeps(L, object);
    // Destructors run this from finalisers, whatever memory is left: nothing here allocates or
    // raises. The table is made at the bring-up (a state without it handed nothing out), and only
    // a key the table has is cleared: setting an absent one, even to nil, may grow the table.
    lua_pushlightuserdata(L, const_cast<char*>(&g_handed_out_key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    push_handed_out_key(L, object);
    lua_rawget(L, -2);
    const bool held = !lua_isnil(L, -1);
    if (UserdataHeader* h = instance_header(L, -1); h && h->object == object) h->object = nullptr;
    lua_pop(L, 1);
    if (held) {
        push_handed_out_key(L, object);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

void detach_handed_out(const void* object) {
    if (lua_State* L = script_calling_state()) detach_handed_out(L, object);
}

namespace {
// Pushes the own table that keeps the script-value members of the instance at `instance` (made
// when `create`) and returns true; false, with nothing pushed, when there is none. A framework
// object's are kept by its value's own table, which is pinned while native code holds the object;
// an object whose class has no pin keeps them with the object itself (push_kept_table), as memory
// no value holds does with its block.
bool push_member_own_table(lua_State* L, int instance, bool create) {
    const void* root = nullptr;
    if (!push_bytes_holder(L, instance, &root)) return root && push_block_keeps(L, root, create);
    const int holder = lua_gettop(L);
    bool found;
    if (ScriptBoundObject* object = bound_object_at(L, holder))
        found = object->value_pin() ? object->push_callback_table(L, holder, create)
                                    : push_kept_table(L, holder, create);
    else
        found = push_own_table(L, holder, create);
    lua_remove(L, holder);
    return found;
}
// The registry's index of script-value members by field address, weak in its values: native code
// that calls a member's handler finds it there without its holder, and the index keeps nothing.
const char g_script_members_key = 0;
void push_script_members(lua_State* L) { push_registry_table(L, &g_script_members_key, "v"); }
}  // namespace

void keep_in_holder(lua_State* L, int instance, const void* key, int value_index) {
    instance = lua_absindex_compat(L, instance);
    if (value_index != 0) value_index = lua_absindex_compat(L, value_index);
    const bool none = value_index == 0 || lua_isnoneornil(L, value_index);
    if (!push_member_own_table(L, instance, !none)) return;
    lua_pushlightuserdata(L, const_cast<void*>(key));
    if (none) lua_pushnil(L);
    else lua_pushvalue(L, value_index);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void push_from_holder(lua_State* L, int instance, const void* key) {
    if (!push_member_own_table(L, instance, false)) {
        lua_pushnil(L);
        return;
    }
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

void keep_script_member(lua_State* L, int instance, int32_t* field, int value_index) {
    if (value_index != 0) value_index = lua_absindex_compat(L, value_index);
    // A registry reference the engine stored in the field goes with the value that replaces it.
    if (*field >= 0) release_ref(L, field);
    const bool none = value_index == 0 || lua_isnoneornil(L, value_index);
    *field = -1;
    keep_in_holder(L, instance, field, none ? 0 : value_index);
    push_script_members(L);
    lua_pushlightuserdata(L, field);
    if (none) lua_pushnil(L);
    else lua_pushvalue(L, value_index);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    if (!none) *field = kScriptMemberKept;
}

void push_script_member(lua_State* L, const int32_t* field) {
    if (*field >= 0) {
        push_ref(L, *field);
        return;
    }
    if (*field != kScriptMemberKept) {
        lua_pushnil(L);
        return;
    }
    push_script_members(L);
    lua_pushlightuserdata(L, const_cast<int32_t*>(field));
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

void install_kept_tables(lua_State* L) {
    push_kept_values(L);
    push_handed_out_table(L);
    push_script_members(L);
    push_engine_held(L);
    lua_pop(L, 4);
}

void drop_block_keeps(const void* block) {
    // An object freed on another thread than the script's leaves its block to the state's close.
    if (g_kept_blocks.load(std::memory_order_relaxed) == 0 || !on_script_thread()) return;
    if (lua_State* L = script_calling_state()) drop_block_keeps(L, block);
}

void drop_block_keeps(lua_State* L, const void* block) {
    if (g_kept_blocks.load(std::memory_order_relaxed) == 0 || !block) return;
    // Destructors run this from finalisers, whatever memory is left: as detach_handed_out, it
    // clears only a key the table has.
    lua_pushlightuserdata(L, const_cast<char*>(&g_engine_held_key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    push_block_key(L, block);
    lua_rawget(L, -2);
    const bool held = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (held) {
        push_block_key(L, block);
        lua_pushnil(L);
        lua_rawset(L, -3);
        g_kept_blocks.fetch_sub(1, std::memory_order_relaxed);
    }
    lua_pop(L, 1);
}

void charge_native_bytes(lua_State* L, uint64_t bytes) {
    const uint64_t kilobytes = bytes >> 10;
    lua_gc(L, LUA_GCSTEP, kilobytes > INT32_MAX ? INT32_MAX : static_cast<int>(kilobytes));
}

}  // namespace LuaBinding
