// The class descriptor map, the pair classes built from it, and the pairs of the program-wide
// value classes.
#include "vector/value_pair.h"

#include <cstring>
#include <new>

#include "script/binding/fatal_error.h"
#include "script/binding/name_handle.h"
#include "script/binding/value_classes.h"

// Common base of the pair classes; its methods accept a pair of any element class.
LuaBoundClass g_value_pair_base_class;

namespace {

constexpr const char* kPairSuffix = "Pair";
constexpr size_t kPairNameCapacity = 261;
constexpr const char* kLookupName = "PairClass";   // scripts: PairClass[Float2ValueA]
constexpr const char* kElementKey = "__element";  // a pair class's element class table
// Registry reference of the table from element class to pair class; LUA_NOREF until
// value_pair_register has run.
int g_pair_registry_ref = LUA_NOREF;

// The map stores descriptor addresses, and value_pair_register casts them back to LuaBoundClass.
// That cast holds only while the descriptor is the first member.
static_assert(offsetof(LuaBoundClass, descriptor) == 0);

}  // namespace

// ---------------------------------------------------------------------------------------------
// The map.

ClassDescriptorMap::ClassDescriptorMap() {
    std::memset(entries, 0, sizeof entries);
    // All bits set marks a free slot, as no descriptor has that address. With capacity 0 the map
    // holds nothing until reserve is called.
    empty_key = ~0ull;
    capacity = limit = count = grow_step = 0;
    entry_size = static_cast<int32_t>(sizeof(Entry));
}

// Built on first use, so a declaration that runs during static initialisation finds the map ready,
// whichever source file starts first.
ClassDescriptorMap& ClassDescriptorMap::instance() {
    static ClassDescriptorMap* map = [] {
        static ClassDescriptorMap storage;
        storage.reserve(128);
        return &storage;
    }();
    return *map;
}

// Hashes the eight key bytes, lowest first, in the FNV-1a manner. The 32-bit product is meant to
// wrap. cap must be above 0.
uint32_t ClassDescriptorMap::start_slot(uint64_t key, int32_t cap) {
    uint32_t h = 0x811c9dc5u;
    for (int i = 0; i < 8; ++i) h = (h ^ static_cast<uint8_t>(key >> (8 * i))) * 16777619u;
    return h % static_cast<uint32_t>(cap);
}

// Sizes the table for n entries at three quarters full: 128 entries take 128 * 100 / 75 = 170
// slots. It marks the slots free, so it belongs before the first insert.
bool ClassDescriptorMap::reserve(int32_t n) {
    if (n <= 0) return true;
    int32_t slots = static_cast<int32_t>(static_cast<int64_t>(n) * 100 / 75);
    // Keeps at least one slot free, which ends the probing for an absent key. For n = 1 the
    // division gives 1, and this raises it to 2.
    if (slots < n + 1) slots = n + 1;
    if (slots > kSlots) return false;
    capacity = slots;
    limit = n;
    for (int32_t i = 0; i < capacity; ++i) entries[i].key = empty_key;
    return true;
}

// Returns the slot of the key, or a free one with *found = 0. A free slot is already counted but
// its key is not written: the caller has to store key and value. Returns -1, with *found
// untouched, for an unreserved map or the reserved key.
int32_t ClassDescriptorMap::find_or_insert(const uint64_t* key, int32_t* found) {
    if (capacity <= 0 || *key == empty_key) return -1;
    uint32_t i = start_slot(*key, capacity);
    int32_t free_slot = -1;
    for (int32_t probes = 0; probes < capacity; ++probes) {
        if (entries[i].key == *key) {
            *found = 1;
            return static_cast<int32_t>(i);
        }
        if (entries[i].key == empty_key) {
            // A free slot ends the search, because nothing is ever removed from the chain before
            // it.
            free_slot = static_cast<int32_t>(i);
            break;
        }
        i = (i + 1 == static_cast<uint32_t>(capacity)) ? 0 : i + 1;
    }
    if (count >= limit || free_slot < 0) fatal_error("value pair map: the map is full");  // the map never grows
    ++count;
    *found = 0;
    return free_slot;
}

// Follows the same probe order as find_or_insert but changes nothing; null when the key is absent.
LuaClassDescriptor* ClassDescriptorMap::find(uint64_t key) const {
    if (capacity <= 0) return nullptr;
    uint32_t i = start_slot(key, capacity);
    for (int32_t probes = 0; probes < capacity; ++probes) {
        if (entries[i].key == key) return entries[i].value;
        if (entries[i].key == empty_key) return nullptr;
        i = (i + 1 == static_cast<uint32_t>(capacity)) ? 0 : i + 1;
    }
    return nullptr;
}

namespace {

// Pair class -> element class, filled as each pair class is built. The descriptor's own words are
// all taken by the runtime, so the link lives beside the forward map.
ClassDescriptorMap& pair_elements() {
    static ClassDescriptorMap* map = [] {
        static ClassDescriptorMap storage;
        storage.reserve(128);
        return &storage;
    }();
    return *map;
}

// Links a pair class to its element class; a second call for the same pair replaces the element.
void record_pair_element(LuaClassDescriptor* pair, LuaClassDescriptor* element) {
    ClassDescriptorMap& map = pair_elements();
    const uint64_t key = reinterpret_cast<uintptr_t>(pair);
    int32_t found = 0;
    const int32_t slot = map.find_or_insert(&key, &found);
    if (slot < 0) return;
    if (!found) map.entries[slot].key = key;
    map.entries[slot].value = element;
}

}  // namespace

// Null for a null pointer and for a class that is no pair class built so far.
LuaClassDescriptor* value_pair_element(const LuaClassDescriptor* pair) {
    return pair ? pair_elements().find(reinterpret_cast<uintptr_t>(pair)) : nullptr;
}

// Only notes which pair class belongs to the element class and how its size is found. No Lua state
// is needed yet; value_pair_register builds the class later from this entry. Declaring the same
// element again replaces its pair.
ValuePairDeclaration::ValuePairDeclaration(LuaBoundClass& element, LuaBoundClass& pair, LuaSizeOf size) {
    pair.descriptor.size_of = size;
    ClassDescriptorMap& map = ClassDescriptorMap::instance();
    const uint64_t key = reinterpret_cast<uintptr_t>(&element.descriptor);
    int32_t found = 0;
    const int32_t slot = map.find_or_insert(&key, &found);
    if (slot < 0) return;
    if (!found) map.entries[slot].key = key;
    map.entries[slot].value = &pair.descriptor;
}

// ---------------------------------------------------------------------------------------------
// Pair classes.

namespace {

// Pushes exactly one value, the table or nil, so callers can test it with lua_istable and restore
// the stack the same way in both cases.
void push_pair_registry(lua_State* L) {
    if (g_pair_registry_ref == LUA_NOREF) lua_pushnil(L);
    else lua_rawgeti(L, LUA_REGISTRYINDEX, g_pair_registry_ref);
}

// A pair class's own `get`, `pairs` and their iterator: upvalue 1 the pair class, 2 its element
// class. The pair is checked as an instance of that pair class: another pair class's instance (the
// same base, another element class) holds elements of another size and layout.
LuaClassDescriptor* element_upvalue(lua_State* L) {
    return static_cast<LuaClassDescriptor*>(lua_touserdata(L, lua_upvalueindex(2)));
}
// Upvalue 1 is the pair class, as set by build_class and pair_pairs.
ValuePair* own_pair_arg(lua_State* L, int arg) {
    auto* p = static_cast<LuaClassDescriptor*>(lua_touserdata(L, lua_upvalueindex(1)));
    return static_cast<ValuePair*>(LuaBinding::to_native(L, p, arg, nullptr));
}

ValuePair* pair_arg(lua_State* L, int arg) {
    return static_cast<ValuePair*>(LuaBinding::to_native(L, &g_value_pair_base_class.descriptor, arg, nullptr));
}

// Makes both elements in place. build_class records the element class before it installs this
// function, so the lookup finds it.
void pair_construct(lua_State* L, LuaClassDescriptor* d, void* object, uintptr_t, int first) {
    LuaClassDescriptor* t = value_pair_element(d);
    auto* pair = static_cast<ValuePair*>(object);
    // These two fields come first, because element_at is given just the pair and an index.
    pair->alignment = t->alignment;
    pair->element_size = ValuePair::element_size_of(*t);
    // init_default takes precedence and ignores script arguments. Otherwise each element is zeroed
    // and, if the class has a constructor, constructed from the same arguments starting at first;
    // without one it stays zero.
    if (t->init_default) {
        for (int32_t i = 0; i < 2; ++i) t->init_default(0, ValuePair::element_at(pair, i));
        return;
    }
    for (int32_t i = 0; i < 2; ++i) {
        void* e = ValuePair::element_at(pair, i);
        std::memset(e, 0, static_cast<size_t>(pair->element_size));
        if (t->construct) t->construct(L, t, e, 0, first);
    }
}

// build_class installs this only for element classes with a destructor; both elements are released
// in index order.
void pair_destruct(LuaClassDescriptor* d, void* object) {
    LuaClassDescriptor* t = value_pair_element(d);
    if (!t->destruct) return;
    auto* pair = static_cast<ValuePair*>(object);
    for (int32_t i = 0; i < 2; ++i) t->destruct(t, ValuePair::element_at(pair, i));
}

int push_element(lua_State* L, LuaClassDescriptor* t, ValuePair* pair, int32_t index) {
    return t->push(L, t, ValuePair::element_at(pair, index));
}

// get(pair, index): element 1 or 2.
int pair_get(lua_State* L) {
    LuaClassDescriptor* t = element_upvalue(L);
    ValuePair* pair = own_pair_arg(L, 1);
    const int32_t index = lua_check_int32_saturated(L, 2);
    if (index != 1 && index != 2) luaL_argerror(L, 2, "pair index must be 1 or 2");
    // Scripts count from 1, element_at from 0.
    return push_element(L, t, pair, index - 1);
}

// next(pair, control): 0 gives 1 and the first element, 1 gives 2 and the second, else nil.
int pair_next(lua_State* L) {
    LuaClassDescriptor* t = element_upvalue(L);
    ValuePair* pair = own_pair_arg(L, 1);
    const int32_t control = lua_isnoneornil(L, 2) ? 0 : lua_check_int32_saturated(L, 2);
    if (control != 0 && control != 1) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, control + 1);
    push_element(L, t, pair, control);
    return 2;
}

int pair_pairs(lua_State* L) {
    // Called for its check alone, so a wrong argument fails here and not in the first step of the
    // loop.
    own_pair_arg(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, lua_upvalueindex(2));
    // The iterator gets the same two upvalues in the same order, since it uses the same helpers.
    // Iterator, pair and 0 are the three values a generic for expects.
    lua_pushcclosure(L, pair_next, 2);
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 0);
    return 3;
}

// assign(target, source): a byte copy, refused for pairs of other element classes and for element
// classes that own resources (a byte copy would free them twice).
int pair_assign(lua_State* L) {
    ValuePair* target = pair_arg(L, 1);
    ValuePair* source = pair_arg(L, 2);
    LuaClassDescriptor* tt = value_pair_element(LuaBinding::descriptor_of(L, 1));
    LuaClassDescriptor* st = value_pair_element(LuaBinding::descriptor_of(L, 2));
    // Equal element classes also mean equal size and layout, which the copy below relies on. tt is
    // null when the first argument is no built pair class.
    if (!tt || tt != st) luaL_argerror(L, 2, "pair of the same element class expected");
    // A destructor that is empty_destruct releases nothing, so such elements may still be copied.
    if (tt->destruct && tt->destruct != empty_destruct)
        luaL_argerror(L, 2, "pairs of this element class cannot be copied byte by byte");
    // memcpy must not be given overlapping blocks, so assigning a pair to itself is skipped.
    if (target != source) std::memcpy(target, source, static_cast<size_t>(ValuePair::byte_size(target)));
    return 0;
}

int pair_to_table(lua_State* L) {
    ValuePair* pair = pair_arg(L, 1);
    LuaClassDescriptor* t = value_pair_element(LuaBinding::descriptor_of(L, 1));
    lua_createtable(L, 2, 10);
    for (int32_t i = 0; i < 2; ++i) {
        push_element(L, t, pair, i);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int pair_size(lua_State* L) {
    lua_pushinteger(L, ValuePair::byte_size(pair_arg(L, 1)));
    return 1;
}

// PairClass[T]: the pair class of the class table T, nil when none was built.
int pair_class_lookup(lua_State* L) {
    LuaClassDescriptor* t = LuaBinding::class_table_descriptor(L, 2);
    if (!t) luaL_argerror(L, 2, "class table expected");
    LuaClassDescriptor* pair = script_type_descriptor(L, t);
    if (!pair) {
        lua_pushnil(L);
        return 1;
    }
    LuaBinding::push_class_table(L, pair);
    return 1;
}

const LuaMethod kBaseMethods[] = {{"assign", lua_writes<pair_assign>}, {"to_table", pair_to_table},
                                  {"size", pair_size}};
const LuaClassSpec kBaseSpec{.name = "ValuePair", .bound = &g_value_pair_base_class, .storage = kLuaStorageObject,
                             .alignment = 4, .trivial = true, .methods = kBaseMethods};
LUA_REGISTER_CLASS(kBaseSpec);

}  // namespace

// Fills descriptor p as the pair class of t and registers it. If the registry already holds a pair
// class for t, that one is returned and p stays untouched. The Lua stack is left as it was found
// on both ways out.
LuaClassDescriptor* ValuePair::build_class(lua_State* L, LuaClassDescriptor* t, LuaClassDescriptor* p) {
    const int top = lua_gettop(L);
    push_pair_registry(L);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, t);
        lua_rawget(L, -2);
        if (lua_islightuserdata(L, -1)) {
            auto* existing = static_cast<LuaClassDescriptor*>(lua_touserdata(L, -1));
            lua_settop(L, top);
            return existing;
        }
    }
    lua_settop(L, top);

    // Name: T's name (cut so that the suffix fits in 261 characters) and the suffix.
    char name[kPairNameCapacity + 1];
    const char* base_name = t->registered_name ? t->registered_name : "Value";
    size_t n = std::strlen(base_name);
    const size_t suffix = std::strlen(kPairSuffix);
    // "Pair" takes four of the 261 characters, so a longer element name is cut to 257.
    if (n > kPairNameCapacity - suffix) n = kPairNameCapacity - suffix;
    std::memcpy(name, base_name, n);
    // The extra byte copies the terminating zero; name has room for it.
    std::memcpy(name + n, kPairSuffix, suffix + 1);
    NameHandle* interned = StringPool::instance().intern(name);
    interned->length_word |= kNamePinnedFlag;  // pair class names live as long as the process

    LuaBinding::push_class_table(L, &g_value_pair_base_class.descriptor);
    lua_pushlightuserdata(L, p);
    // Beyond begin_class's own fields: __gc, the element class, get, pairs, __pairs and new.
    LuaBinding::begin_class(L, interned->c_str(), 1, {.fields = 6});
    const int table = lua_gettop(L);

    // Has to precede any use of the class, as pair_construct and pair_destruct reach the element
    // class through this link.
    record_pair_element(p, t);
    p->storage_kind = kLuaStorageObject;
    p->to_native = default_to_native;
    p->push = default_push;
    p->new_instance = default_new_instance;
    p->construct = pair_construct;
    p->bind = empty_bind;
    p->destruct = t->destruct ? pair_destruct : nullptr;
    p->ctor_arg_count = 0;
    p->alignment = t->alignment;
    // A pair counts as trivial only when its element class has no destructor at all.
    p->trivial = t->destruct ? 0 : 1;

    LuaBinding::store_collector(L, p, finalize_thunk);
    LuaBinding::push_class_table(L, t);
    lua_setfield(L, table, kElementKey);
    // The order matters: the pair class becomes upvalue 1 and the element class upvalue 2, as
    // own_pair_arg and element_upvalue read them.
    lua_pushlightuserdata(L, p);
    lua_pushlightuserdata(L, t);
    lua_pushcclosure(L, pair_get, 2);
    lua_setfield(L, table, "get");
    lua_pushlightuserdata(L, p);
    lua_pushlightuserdata(L, t);
    lua_pushcclosure(L, pair_pairs, 2);
    // lua_setfield pops its value, so the closure is duplicated to serve under both names.
    lua_pushvalue(L, -1);
    lua_setfield(L, table, "pairs");
    lua_setfield(L, table, "__pairs");
    LuaBinding::register_class(L, p);

    push_pair_registry(L);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, t);
        lua_pushlightuserdata(L, p);
        lua_rawset(L, -3);
        // The class table is kept beside the descriptor under the same address with its lowest bit
        // set. Descriptors are aligned, so this bit is otherwise 0 and the two keys never collide.
        lua_pushlightuserdata(L, reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(t) | 1u));
        lua_pushvalue(L, table);
        lua_rawset(L, -3);
    }
    lua_settop(L, top);
    return p;
}

// Looks up the pair class of t and leaves the stack unchanged. For a missing entry lua_touserdata
// sees nil and gives null, as it does before registration.
LuaClassDescriptor* script_type_descriptor(lua_State* L, const LuaClassDescriptor* t) {
    push_pair_registry(L);
    LuaClassDescriptor* p = nullptr;
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, const_cast<LuaClassDescriptor*>(t));
        lua_rawget(L, -2);
        p = static_cast<LuaClassDescriptor*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return p;
}

// Raises an argument error when t has no pair class; otherwise the argument is converted as an
// instance of exactly that class.
ValuePair* pair_from_arg(lua_State* L, int arg, const LuaClassDescriptor* t) {
    LuaClassDescriptor* p = script_type_descriptor(L, t);
    if (!p) luaL_argerror(L, arg, "no pair class for this element class");
    return static_cast<ValuePair*>(LuaBinding::to_native(L, p, arg, nullptr));
}

namespace {

// Builds the lookup table and every recorded pair class into the namespace on top of the stack.
void value_pair_register(LuaRegistrationContext* context) {
    lua_State* L = context->L;
    lua_require_class(context, g_value_pair_base_class);
    // A repeated registration drops the old table, so build_class does not return early on entries
    // from the previous run.
    if (g_pair_registry_ref != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, g_pair_registry_ref);
    lua_newtable(L);
    g_pair_registry_ref = luaL_ref(L, LUA_REGISTRYINDEX);

    lua_newtable(L);
    lua_newtable(L);
    // The lookup table itself stays empty, so indexing it falls through to this function.
    lua_pushcfunction(L, pair_class_lookup);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setfield(L, -2, kLookupName);

    const ClassDescriptorMap& map = ClassDescriptorMap::instance();
    // Walks slots, not entries, so the order follows the hashes of addresses and must not be
    // relied on.
    for (int32_t i = 0; i < map.capacity; ++i) {
        if (map.entries[i].key == map.empty_key) continue;
        auto* element = reinterpret_cast<LuaClassDescriptor*>(static_cast<uintptr_t>(map.entries[i].key));
        // The element class has to be registered first: build_class reads its name, alignment and
        // destructor and stores its class table.
        lua_require_class(context, *reinterpret_cast<LuaBoundClass*>(element));
        LuaClassDescriptor* pair = ValuePair::build_class(L, element, map.entries[i].value);
        // The class also enters the namespace under its own name.
        lua_pushstring(L, pair->registered_name);
        LuaBinding::push_class_table(L, pair);
        lua_rawset(L, -3);
    }
}
int32_t g_value_pair_slot = 0;
LuaClassRegistration s_value_pair_registration(&value_pair_register, &g_value_pair_slot);

}  // namespace

// Pairs of the program-wide value classes.
VALUE_PAIR_CLASS(g_float2_value_class, g_float2_value_pair_class);
VALUE_PAIR_CLASS(g_float4_value_class, g_float4_value_pair_class);
VALUE_PAIR_CLASS(g_int64_value_class, g_int64_value_pair_class);
