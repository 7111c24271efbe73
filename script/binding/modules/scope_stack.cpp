/*
 * Keeps a stack of keyed scopes whose entries come from fixed pools, and exposes it to Lua. The
 * constructor builds both pools and links the stack into a global list; from then on scopes and
 * entries are taken from the pools and go back together in reset, not one by one. Lookups search
 * from the top of the stack down and can climb outward, because a scope's key may be the id of an
 * entry listed further out. Entries belong to the pool and scopes only list them, so reset must
 * detach the Lua values naming a slot before that slot can be reused.
 */
#include "script/binding/modules/scope_stack.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "script/binding/heap.h"
#include "script/binding/kept_values.h"
#include "script/binding/script_record_array.h"

LuaBoundClass g_scope_stack_class;
LuaBoundClass g_scope_node_class;
LuaBoundClass g_scope_entry_class;
LuaBoundClass g_entry_ptr_array_class;

// ---- pools ------------------------------------------------------------------------------------

void ScopeNodePool::build(int32_t count, int32_t size, const char* debug) {
    capacity = count;
    node_size = size;
    used = 0;
    high_water = 0;
    flag = 0;
    // Zeroed, so that a node never taken reads as not live when the pool is walked; the zeroes
    // come from the system, so untaken nodes cost no memory.
    storage = engine_heap().allocate_zeroed(static_cast<size_t>(count) * static_cast<size_t>(size), 8);
    // Without storage the capacity becomes 0, so take returns null and empty reports true instead
    // of either computing addresses from a null base.
    if (!storage) capacity = 0;
    std::memset(debug_name, 0, sizeof(debug_name));
    // At most 63 characters are copied into the 64-byte buffer; the memset before it supplies the
    // terminator that strncpy leaves out for longer text.
    std::strncpy(debug_name, debug, sizeof(debug_name) - 1);
    relink();
}

// Only the bookkeeping changes: node contents stay as they were and high_water keeps its peak.
// Whatever the nodes still own must therefore be released before this call, as reset does.
void ScopeNodePool::relink() {
    free = nullptr;
    used = 0;
    fresh = 0;
}

void* ScopeNodePool::take() {
    void* node = free;
    if (node) {
        // A free node's first word holds the link to the next free one. It is copied bytewise
        // because the memory was last used as another type.
        std::memcpy(&free, node, sizeof(void*));
    } else {
        // With the free list empty, the next untouched node is handed out. In the entry pool
        // (40-byte nodes) fresh = 2 gives the node at byte 80 and leaves fresh at 3.
        if (fresh >= capacity) return nullptr;
        node = static_cast<unsigned char*>(storage) + static_cast<size_t>(fresh) * static_cast<size_t>(node_size);
        ++fresh;
    }
    if (++used > high_water) high_water = used;
    return node;
}

void ScopeNodePool::give_back(void* node) {
    std::memcpy(node, &free, sizeof(void*));
    free = node;
    --used;
}

// Works on the address alone and never reads through the pointer, so a dangling one may be passed.
// With 40-byte nodes and fresh = 3, offsets 0, 40 and 80 pass the first test, while 44 (not a
// node's start) and 120 (not yet taken) fail. The free-list walk then rules out nodes that were
// given back.
bool ScopeNodePool::holds_taken(const void* node) const {
    if (!storage || !node || node_size <= 0) return false;
    const auto address = reinterpret_cast<uintptr_t>(node);
    const auto first = reinterpret_cast<uintptr_t>(storage);
    const auto size = static_cast<uintptr_t>(node_size);
    // Compared as addresses: the pointer may name memory that is no longer the pool's.
    if (address < first || address >= first + static_cast<uintptr_t>(fresh) * size || (address - first) % size)
        return false;
    for (const void* f = free; f; std::memcpy(&f, f, sizeof(void*)))
        if (f == node) return false;
    return true;
}

void ScopeNodePool::release() {
    engine_heap().free(storage);
    storage = nullptr;
    free = nullptr;
    capacity = 0;
    used = 0;
    fresh = 0;
}

// ---- the stack --------------------------------------------------------------------------------

namespace {
// The stacks that exist, linked through next_stack_ (the engine has one; tests make their own).
std::mutex g_stacks_mutex;
// The head and every next_stack_ link are read and written under g_stacks_mutex.
ScopeStack* g_stacks = nullptr;
}  // namespace

ScopeStack::ScopeStack() {
    scope_pool.build(kScopeStackDepth, static_cast<int32_t>(sizeof(ScopeNode)), "scope stack: scopes");
    entry_pool.build(kScopeEntryPoolSize, static_cast<int32_t>(sizeof(ScopeEntry)), "scope stack: entries");
    const std::lock_guard<std::mutex> lock(g_stacks_mutex);
    next_stack_ = g_stacks;
    g_stacks = this;
}

// The stack leaves the global list before its pools go, under the same lock is_live_entry holds
// while walking, so that walk cannot reach a stack whose storage is being freed here. The lock is
// dropped before reset, which does not need the list. release_pools calls reset again, which then
// finds nothing left to do.
ScopeStack::~ScopeStack() {
    {
        const std::lock_guard<std::mutex> lock(g_stacks_mutex);
        for (ScopeStack** p = &g_stacks; *p; p = &(*p)->next_stack_)
            if (*p == this) {
                *p = next_stack_;
                break;
            }
    }
    reset();
    release_pools();
    name_release_and_clear(name);
}

// The pool is asked first and entry->live is read only once a pool confirms the address, because
// the pointer may lead to freed memory. An address in no existing stack's pool gives false.
bool ScopeStack::is_live_entry(const ScopeEntry* entry) {
    const std::lock_guard<std::mutex> lock(g_stacks_mutex);
    for (const ScopeStack* s = g_stacks; s; s = s->next_stack_)
        if (s->entry_pool.holds_taken(entry)) return entry->live != 0;
    return false;
}

// The scope is placed at index depth, and the counter rises only after a node was obtained, so
// serial and index stay in step: the third push since a reset gets serial 3 and sits in scopes[2].
// resolve_owner starts its search from that relation.
ScopeNode* ScopeStack::push_scope(int32_t scope_key, NameHandle* scope_name) {
    if (depth >= kScopeStackDepth) return nullptr;
    void* memory = scope_pool.take();
    if (!memory) return nullptr;
    ++scope_counter;
    // A reused slot still holds the bytes of an earlier scope. Constructing in place restores the
    // virtual table pointer and zeroes the entry list, which is why the list's capacity is set
    // afterwards.
    ScopeNode* node = new (memory) ScopeNode();
    node->name = name_add_ref(scope_name);
    node->entries.capacity = kScopeEntryCapacity;
    node->serial = scope_counter;
    node->key = scope_key;
    scopes[depth++] = node;
    return node;
}

ScopeNode* ScopeStack::scope_at(int32_t position) const {
    return position >= 1 && position <= depth ? scopes[position - 1] : nullptr;
}

// Duplicates are not checked: the same entry may be listed twice, or in several scopes. Listing
// takes no ownership, as the entry stays with its pool.
bool ScopeStack::add_to_scope(int32_t position, ScopeEntry* entry) {
    ScopeNode* s = scope_at(position);
    if (!s || !entry || s->entries.count >= kScopeEntryCapacity) return false;
    s->entries.items[s->entries.count++] = entry;
    return true;
}

// Makes an entry that no scope lists yet; add_to_scope does that separately. Ids start at 1 after
// a reset, and a failed take uses none up. If copying the record runs out of memory, the entry is
// still returned, with a null object.
ScopeEntry* ScopeStack::create_entry(NameHandle* entry_name, NameHandle* entry_tag, ElementRecord* object, bool a,
                                     bool b, bool c) {
    void* memory = entry_pool.take();
    if (!memory) return nullptr;
    auto* e = static_cast<ScopeEntry*>(memory);
    e->name = name_add_ref(entry_name);
    e->id = ++entry_counter;
    e->tag = name_add_ref(entry_tag);
    e->flag_a = a, e->flag_b = b, e->flag_c = c;
    e->live = 1;
    // Must come before set_entry_object, which treats a non-null pointer here as an earlier record
    // to detach and free.
    e->object = nullptr;
    set_entry_object(e, object);
    return e;
}

// The new copy is made before the old record is freed, so `object` may be the entry's own current
// record, as when a script assigns entry.object back to itself. If the allocation fails, the old
// record is still freed and the entry ends up with none.
void ScopeStack::set_entry_object(ScopeEntry* entry, const ElementRecord* object) {
    ElementRecord* old = entry->object;
    entry->object = nullptr;
    if (object) {
        void* memory = engine_heap().allocate(sizeof(ElementRecord), alignof(ElementRecord));
        if (memory) {
            auto* copy = new (memory) ElementRecord{nullptr, nullptr, nullptr};
            copy->copy_from(*object);
            entry->object = copy;
        }
    }
    if (old) {
        // Lua values that name the old record are detached first, so they read as destroyed rather
        // than reaching memory freed just below.
        LuaBinding::detach_handed_out(old);
        old->clear();
        engine_heap().free(old);
    }
}

// Names are interned, so comparing handles compares the text. The search runs from the top, so
// among scopes with the same name and key the one pushed last wins.
ScopeNode* ScopeStack::find_scope(const NameHandle* scope_name, int32_t scope_key) const {
    for (int32_t i = depth - 1; i >= 0; --i)
        if (scopes[i]->name == scope_name && scopes[i]->key == scope_key) return scopes[i];
    return nullptr;
}

namespace {
bool lists_id(const ScopeNode* s, int32_t id) {
    for (int32_t j = 0; j < s->entries.count; ++j)
        if (s->entries.items[j]->id == id) return true;
    return false;
}
}  // namespace

// Finds the topmost scope that lists an entry with this id. Scopes keyed above the id are skipped
// even if they list it, and resolve depends on this to terminate.
ScopeNode* ScopeStack::find_entry_scope(int32_t id) const {
    for (int32_t i = depth - 1; i >= 0; --i)
        if (scopes[i]->key <= id && lists_id(scopes[i], id)) return scopes[i];
    return nullptr;
}

// An example: scope A (key 0) lists entry 5, and scope B (key 5) lists entry 9. Resolving A with
// key 9 finds no direct match; entry 9 is listed by B, so the key becomes 5, again without a match
// for A; entry 5 is listed by A, so the key becomes 0 and A is found. Null comes back when no
// scope lists the current key or the key stops falling.
ScopeNode* ScopeStack::resolve(const NameHandle* scope_name, int32_t scope_key) const {
    if (ScopeNode* s = find_scope(scope_name, scope_key)) return s;
    // Outward: under the key of the scope that lists the entry whose id is the key, and so on.
    // A listing scope is never keyed above the id, so the keys fall until one repeats.
    int32_t k = scope_key;
    for (ScopeNode* c = find_entry_scope(k); c && c->key != k; c = find_entry_scope(k)) {
        k = c->key;
        if (ScopeNode* s = find_scope(scope_name, k)) return s;
    }
    return nullptr;
}

// Resolves the scope, then looks for the scope listing the entry whose id is the resolved scope's
// key. The search starts at the resolved scope itself (serial 3 is scopes[2]) and goes down, so
// scopes pushed later are not considered.
ScopeNode* ScopeStack::resolve_owner(const NameHandle* scope_name, int32_t scope_key) const {
    const ScopeNode* s = resolve(scope_name, scope_key);
    if (!s) return nullptr;
    const int32_t k = s->key;
    // Scripts can write serial, so the start is capped at depth - 1 to keep the index inside the
    // filled part of the stack.
    for (int32_t i = std::min(s->serial - 1, depth - 1); i >= 0; --i)
        if (scopes[i]->key <= k && lists_id(scopes[i], k)) return scopes[i];
    return nullptr;
}

// Each live entry gives up its record, Lua values and name references before relink makes its slot
// available again. Pointers to entries and scopes obtained earlier must not be used after this.
// The counters restart, so ids and serials repeat those handed out before.
void ScopeStack::reset() {
    // Entries may be listed in several scopes or in none: the pool is walked, not the lists (only
    // nodes taken since the last relink can be live).
    if (entry_pool.storage) {
        auto* entries = static_cast<ScopeEntry*>(entry_pool.storage);
        for (int32_t i = 0; i < entry_pool.fresh; ++i)
            if (entries[i].live) {
                // The values handed out for the entry (and its record) read as destroyed: its slot
                // goes to the next entry made.
                set_entry_object(&entries[i], nullptr);
                LuaBinding::detach_handed_out(&entries[i]);
                name_release_and_clear(entries[i].name);
                name_release_and_clear(entries[i].tag);
                entries[i].live = 0;
            }
        entry_pool.relink();
    }
    for (int32_t i = depth - 1; i >= 0; --i) {
        LuaBinding::detach_handed_out(scopes[i]);
        name_release_and_clear(scopes[i]->name);
        // The scope was built with placement new, so its destructor is called by hand and the
        // memory stays with the pool. The destructor does not release the name, hence the step
        // before it.
        scopes[i]->~ScopeNode();
        scopes[i] = nullptr;
    }
    if (scope_pool.storage) scope_pool.relink();
    depth = 0;
    scope_counter = 0;
    entry_counter = 0;
}

// reset has to run first: it walks the entry storage to free the records and name references that
// release would otherwise lose.
void ScopeStack::release_pools() {
    reset();
    scope_pool.release();
    entry_pool.release();
}

void scope_stack_push(lua_State* L, ScopeStack* stack) {
    LuaBinding::push_object(L, &g_scope_stack_class.descriptor, stack);
}

// ---- script classes ---------------------------------------------------------------------------

namespace {
ScopeStack* stack_self(lua_State* L) { return lua_self<ScopeStack>(L, g_scope_stack_class); }
ScopeNode* node_self(lua_State* L) { return lua_self<ScopeNode>(L, g_scope_node_class); }

// Scopes and entries live in the stack's pools, and the stack (the engine's, for the state's
// life) frees them in reset and release_pools: each is handed out as one value, which reads as
// destroyed from then on.
int push_node(lua_State* L, ScopeNode* node) {
    return LuaBinding::push_handed_out(L, g_scope_node_class, node, LuaBinding::kStateOwned);
}
int push_entry(lua_State* L, ScopeEntry* entry) {
    return LuaBinding::push_handed_out(L, g_scope_entry_class, entry, LuaBinding::kStateOwned);
}
// The interned name at arg (a new reference the caller releases).
NameHandle* name_arg(lua_State* L, int arg) {
    NameHandle* n = nullptr;
    LuaBinding::read_name_arg(L, arg, &n);
    return n;
}
// Values outside 32 bits raise an error instead of being cut down: 2147483648 is refused rather
// than becoming -2147483648.
int32_t int_arg(lua_State* L, int arg) {
    const lua_Integer v = luaL_checkinteger(L, arg);
    luaL_argcheck(L, v >= INT32_MIN && v <= INT32_MAX, arg, "32-bit integer expected");
    return static_cast<int32_t>(v);
}
// Checks a 1-based position. With a limit of 0, as on an empty stack, every position raises an
// error.
int32_t position_arg(lua_State* L, int arg, int32_t limit) {
    const int32_t i = int_arg(L, arg);
    if (i < 1 || i > limit) luaL_error(L, "position %d outside 1..%d", static_cast<int>(i), static_cast<int>(limit));
    return i;
}

// Both pools are left with capacity 0, so until they are built again push_scope and create_entry
// raise their pool errors.
int stack_release_pools(lua_State* L) {
    stack_self(L)->release_pools();
    return 0;
}
int stack_push_scope(lua_State* L) {
    ScopeStack* s = stack_self(L);
    const int32_t key = int_arg(L, 2);
    // A Lua error does not return here, so the key is read and both limits are tested before
    // name_arg takes a reference that must be released.
    if (s->depth >= kScopeStackDepth) return luaL_error(L, "the scope stack is full (%d scopes)", kScopeStackDepth);
    if (s->scope_pool.empty()) return luaL_error(L, "the scope pool is empty");
    NameHandle* n = name_arg(L, 3);
    ScopeNode* node = s->push_scope(key, n);
    name_release(n);
    return push_node(L, node);
}
int stack_reset(lua_State* L) {
    stack_self(L)->reset();
    return 0;
}
// The lookup is a template argument, so resolve, resolve_owner and find_scope share this one body,
// each with the script arguments name, then key.
template <ScopeNode* (ScopeStack::*Find)(const NameHandle*, int32_t) const>
int stack_find(lua_State* L) {
    ScopeStack* s = stack_self(L);
    NameHandle* n = name_arg(L, 2);
    const int32_t key = int_arg(L, 3);
    ScopeNode* node = (s->*Find)(n, key);
    name_release(n);
    return push_node(L, node);
}
int stack_scope_at(lua_State* L) {
    ScopeStack* s = stack_self(L);
    return push_node(L, s->scope_at(position_arg(L, 2, s->depth)));
}
int stack_add_to_scope(lua_State* L) {
    ScopeStack* s = stack_self(L);
    const int32_t position = position_arg(L, 2, s->depth);
    auto* e = static_cast<ScopeEntry*>(LuaBinding::to_native(L, &g_scope_entry_class.descriptor, 3, nullptr));
    // Tested here so that a script gets an error message, where add_to_scope would only return
    // false.
    if (s->scope_at(position)->entries.count >= kScopeEntryCapacity)
        return luaL_error(L, "the scope already lists %d entries", kScopeEntryCapacity);
    s->add_to_scope(position, e);
    return 0;
}
int stack_create_entry(lua_State* L) {
    ScopeStack* s = stack_self(L);
    NameHandle* n = name_arg(L, 2);
    NameHandle* t = name_arg(L, 3);
    auto* r = lua_optional_native<ElementRecord>(L, g_element_record_class, 4);
    ScopeEntry* e = s->create_entry(n, t, r, lua_toboolean(L, 5), lua_toboolean(L, 6), lua_toboolean(L, 7));
    // The entry took its own references, so these are released whether or not it was made, and
    // before luaL_error can leave the function.
    name_release(n);
    name_release(t);
    if (!e) return luaL_error(L, "the entry pool is empty (%d entries)", kScopeEntryPoolSize);
    return push_entry(L, e);
}
constexpr LuaMethod kStackMethods[] = {
    {"release_pools", stack_release_pools},
    {"push_scope", stack_push_scope},
    {"reset", stack_reset},
    {"resolve", stack_find<&ScopeStack::resolve>},
    {"resolve_owner", stack_find<&ScopeStack::resolve_owner>},
    {"find_scope", stack_find<&ScopeStack::find_scope>},
    {"scope_at", stack_scope_at},
    {"add_to_scope", stack_add_to_scope},
    {"create_entry", stack_create_entry},
};
// The depth and both counters are read-only to scripts: depth bounds the reads of scopes, and the
// scope counter has to stay in step with it.
void stack_members(LuaClassBuilder& b) {
    b.field_readonly("entry_counter", &ScopeStack::entry_counter)
        .field_readonly("scope_counter", &ScopeStack::scope_counter)
        .field("user_value", &ScopeStack::user_value)
        .field("name", &ScopeStack::name)
        .field_readonly("depth", &ScopeStack::depth);
}
const LuaClassSpec kStackSpec{.name = "ScopeStack",
                              .bound = &g_scope_stack_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .methods = kStackMethods,
                              .members = stack_members};
LUA_REGISTER_CLASS(kStackSpec);

// ---- entry pointer arrays ----
// A scope's entry list: the count and the table are methods, push appends, positions outside
// the list are script errors, insert takes the position before the entry, and there is no `at`,
// `#` or `ipairs`. A full list refuses push and insert with an error once the entry was read.
struct EntryListTraits {
    using View = EntryPtrArray;
    using Element = ScopeEntry*;
    static constexpr const char* kName = "EntryPtrArray";
    static constexpr const char* kCountKey = "length";
    static constexpr const char* kTableKey = "to_table";
    static constexpr const char* kAppendKey = "push";
    static constexpr bool kInsertPositionFirst = true;
    static constexpr bool kWithoutAt = true;
    static LuaBoundClass& bound() { return g_entry_ptr_array_class; }
    static int32_t count(const View& a) { return a.count; }
    // Scripts count from 1 and the list from 0, so position 1 becomes index 0.
    static int32_t position(lua_State* L, int arg, int32_t last) { return position_arg(L, arg, last) - 1; }
    // The list holds bare pointers: one that no longer names a live entry (its stack was reset
    // or released its pools) reads as destroyed, never handed out over a freed slot.
    static void push(lua_State* L, const View& a, int32_t i) {
        ScopeEntry* e = a.items[i];
        if (e && !ScopeStack::is_live_entry(e)) luaL_error(L, "ScopeEntry has been destroyed");
        push_entry(L, e);
    }
    static Element take(lua_State* L, int arg) {
        return static_cast<ScopeEntry*>(LuaBinding::to_native(L, &g_scope_entry_class.descriptor, arg, nullptr));
    }
    static void room(lua_State* L, const View& a, int) {
        if (a.count >= kScopeEntryCapacity) luaL_error(L, "the list already holds %d entries", kScopeEntryCapacity);
    }
    // Needs a free slot and an index from 0 to count. Inserting at index 1 of 3 moves two
    // pointers, from slots 1 and 2 to 2 and 3; memmove is needed because the ranges overlap. At
    // index 3 nothing moves and the entry is appended.
    static void insert(View& a, int32_t i, Element e) {
        std::memmove(&a.items[i + 1], &a.items[i], sizeof(ScopeEntry*) * static_cast<size_t>(a.count - i));
        a.items[i] = e;
        ++a.count;
    }
    static void set(View& a, int32_t i, Element e) { a.items[i] = e; }
    // Only the count drops. The entries themselves belong to their stack's pool and stay live.
    static void clear(View& a) { a.count = 0; }
};
using EntryList = ScriptRecordArray<EntryListTraits>;

// The items are not written, since with a count of 0 none of them is in use.
void array_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* a = static_cast<EntryPtrArray*>(object);
    a->count = 0;
    a->capacity = kScopeEntryCapacity;
    a->reserved = 0;
}
const LuaClassSpec kArraySpec{.name = "EntryPtrArray",
                              .bound = &g_entry_ptr_array_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<EntryPtrArray>,
                              .construct = array_construct,
                              .value_size = static_cast<int32_t>(sizeof(EntryPtrArray)),
                              .shared = true,
                              .methods = EntryList::kMethodsWithCountAndTable};
LUA_REGISTER_CLASS(kArraySpec);

// ---- scopes ----
int node_entries(lua_State* L) {
    LuaBinding::push_object(L, &g_entry_ptr_array_class.descriptor, &node_self(L)->entries);
    return 1;
}
// Returns the first listed entry with both flag_a and flag_c clear, or nil if there is none.
// flag_b plays no part, and no flag is changed, so a second call gives the same entry until a flag
// or the list changes.
int node_first_free(lua_State* L) {
    ScopeNode* n = node_self(L);
    for (int32_t i = 0; i < n->entries.count; ++i)
        if (!n->entries.items[i]->flag_c && !n->entries.items[i]->flag_a) return push_entry(L, n->entries.items[i]);
    lua_pushnil(L);
    return 1;
}
// The flag is stored in the entry, so clearing it shows in every other scope that lists the same
// entry. Entries with flag_a set are still passed over by first_free afterwards.
int node_clear_flag_c(lua_State* L) {
    ScopeNode* n = node_self(L);
    for (int32_t i = 0; i < n->entries.count; ++i) n->entries.items[i]->flag_c = 0;
    return 0;
}
constexpr LuaMethod kNodeMethods[] = {{"first_free", node_first_free}, {"clear_flag_c", node_clear_flag_c}};
constexpr LuaProperty kNodeProperties[] = {{"entries", node_entries, nullptr}};
void node_members(LuaClassBuilder& b) {
    b.field("name", &ScopeNode::name)
        .field("serial", &ScopeNode::serial)
        .field("key", &ScopeNode::key);
}
LuaBoundClass* const kNodePrerequisites[] = {&g_entry_ptr_array_class};
const LuaClassSpec kNodeSpec{.name = "ScopeNode",
                             .bound = &g_scope_node_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .methods = kNodeMethods,
                             .properties = kNodeProperties,
                             .members = node_members,
                             .prerequisites = kNodePrerequisites};
LUA_REGISTER_CLASS(kNodeSpec);

// ---- entries ----
// An entry holds a copy of the record it is given (the record names its element and keeps a
// reference to it), which the entry owns until it is given another or its slot is freed.
int set_record_member(lua_State* L, int arg, void* field) {
    auto* entry = reinterpret_cast<ScopeEntry*>(static_cast<unsigned char*>(field) - offsetof(ScopeEntry, object));
    const auto* r = lua_isnil(L, arg) ? nullptr
                                      : static_cast<const ElementRecord*>(
                                            LuaBinding::to_native(L, &g_element_record_class.descriptor, arg, nullptr));
    ScopeStack::set_entry_object(entry, r);
    return 0;
}
// Here the field's address is that of the pointer, so it is read once to get the record. The value
// handed out names the entry's own copy and is detached when set_entry_object replaces it.
int push_record_member(lua_State* L, const void* field) {
    ElementRecord* r = *static_cast<ElementRecord* const*>(field);
    return LuaBinding::push_handed_out(L, g_element_record_class, r, LuaBinding::kStateOwned);
}
void entry_members(LuaClassBuilder& b) {
    b.field("name", &ScopeEntry::name)
        .field("id", &ScopeEntry::id)
        .field("tag", &ScopeEntry::tag)
        .add_bool_field("flag_a", offsetof(ScopeEntry, flag_a))
        .add_bool_field("flag_b", offsetof(ScopeEntry, flag_b))
        .add_bool_field("flag_c", offsetof(ScopeEntry, flag_c))
        .add_member("object", &ScopeEntry::object, set_record_member, push_record_member);
}
LuaBoundClass* const kEntryPrerequisites[] = {&g_element_record_class};
const LuaClassSpec kEntrySpec{.name = "ScopeEntry",
                              .bound = &g_scope_entry_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .members = entry_members,
                              .prerequisites = kEntryPrerequisites};
LUA_REGISTER_CLASS(kEntrySpec);
}  // namespace
