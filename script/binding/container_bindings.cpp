// The engine's containers as script classes: lists of int32, float and names, a fixed list of
// nine floats, and maps between int32 keys or names and int32 or name values. Scripts read and
// edit them in place like tables; positions are 1-based and checked.
#include "script/binding/container_bindings.h"

#include <cstring>

#include "script/binding/hash.h"
#include "script/binding/member_access.h"
#include "script/binding/script_record_array.h"

// Each script class here is assembled from small parts. An element or key type reads a value from
// the Lua stack, pushes it back and counts references, and a storage adaptor or map kind reaches
// the container. ListTraits and MapBinding join these into the functions Lua calls. A name read
// for a call carries a reference, which ends up in the container or is given back before the call
// ends. A static object takes one registry slot for all the classes, and the register function
// passes their specs to lua_register_class.
LuaBoundClass g_script_int_int_map_class;
LuaBoundClass g_script_name_int_map_class;
LuaBoundClass g_script_int_name_map_class;
LuaBoundClass g_script_name_name_map_class;
LuaBoundClass g_script_int32_array_class;
LuaBoundClass g_script_float_array_class;
LuaBoundClass g_script_name_array_class;
LuaBoundClass g_script_float_array9_class;

// Looks for the key by linear probing from its hash. A result equal to capacity means the key is
// absent, so callers compare with capacity and not with -1. With capacity 4 and a hash of 7 the
// search starts at slot 3 and goes on to slot 0.
int32_t PtrHashSet::find(const uint64_t* key) const {
    const uint32_t h = hash_bytes32(key, 8);
    // Without slots the modulo below would divide by zero; the value returned still reads as
    // absent.
    if (capacity <= 0) return capacity;
    const uint32_t cap = static_cast<uint32_t>(capacity);
    uint32_t i = h % cap;
    // The probe count bounds the search, so a full table without the key ends after one round.
    for (uint32_t probes = 0; probes < cap; ++probes) {
        uint64_t k;
        // The key is the first 8 bytes of an entry of stride bytes; it is copied out, so the entry
        // needs no particular alignment.
        std::memcpy(&k, static_cast<const unsigned char*>(entries) + static_cast<size_t>(i) * static_cast<size_t>(stride), 8);
        // This test comes before the match, so looking up the empty key itself reports absent and
        // never returns an unused slot.
        if (k == empty_key) return capacity;
        if (k == *key) return static_cast<int32_t>(i);
        i = (i + 1 == cap) ? 0 : i + 1;
    }
    return capacity;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Element kinds of the lists.

struct IntElement {
    using Type = int32_t;
    // Only the low 32 bits of the integer are kept, with no range error: 4294967295 is stored as
    // -1, and 4294967301 as 5.
    static Type check(lua_State* L, int arg) { return static_cast<int32_t>(static_cast<uint32_t>(luaL_checkinteger(L, arg))); }
    static void push(lua_State* L, const Type& v) { lua_pushinteger(L, v); }
    static Type keep(Type v) { return v; }
    static void release(Type&) {}
};
struct FloatElement {
    using Type = float;
    static Type check(lua_State* L, int arg) { return static_cast<float>(luaL_checknumber(L, arg)); }
    static void push(lua_State* L, const Type& v) { lua_pushnumber(L, v); }
    static Type keep(Type v) { return v; }
    static void release(Type&) {}
};
struct NameElement {
    using Type = NameHandle*;
    // The handle returned holds a reference for the caller, who must store it or release it on
    // each path. An argument that is neither a string nor a number raises an error before any
    // reference is taken.
    static Type check(lua_State* L, int arg) {
        size_t length = 0;
        const char* text = luaL_checklstring(L, arg, &length);
        return LuaBinding::intern_script_name(L, text, length);
    }
    // A null handle reads as nil in scripts, while an empty name reads as an empty string.
    static void push(lua_State* L, NameHandle* const& v) {
        if (v) lua_pushlstring(L, v->c_str(), v->length());
        else lua_pushnil(L);
    }
    // A reference of the holder's own to a name read by check (which holds one for the call).
    static Type keep(Type v) { return name_add_ref(v); }
    static void release(Type& v) { name_release_and_clear(v); }
};

// Storage adaptors: a DynArray or the fixed nine-float list.
template <typename E>
struct DynStorage {
    using Container = DynArray<sizeof(typename E::Type)>;
    static int32_t count(const Container& c) { return c.count; }
    // The container is const but the element is not: the lists' set and clear write through this
    // reference.
    static typename E::Type& at(const Container& c, int32_t i) { return c.template as<typename E::Type>(i); }
    static typename E::Type* insert(Container& c, int32_t i) { return static_cast<typename E::Type*>(c.insert_at(i)); }
    // Gives back each element's reference before the count drops, since afterwards nothing would
    // reach them. The storage is not freed here; destruct_dyn does that with release.
    static void clear(Container& c) {
        for (int32_t i = 0; i < c.count; ++i) E::release(at(c, i));
        c.count = 0;
    }
};
struct FixedStorage {
    using Container = ScriptFloatArray9;
    static int32_t count(const Container& c) { return c.count; }
    static float at(const Container& c, int32_t i) { return c.values[i]; }
    static float& at(Container& c, int32_t i) { return c.values[i]; }
    // Opens a gap at i, which must lie in 0..count. With count 3 and i 1, the two floats at 1 and
    // 2 move to 2 and 3, the count becomes 4 and slot 1 is returned for the caller to fill. With i
    // equal to count nothing moves.
    static float* insert(Container& c, int32_t i) {
        // The test against 9 holds whatever capacity says, so the move below stays inside the
        // array.
        if (c.count >= c.capacity || c.count >= 9) return nullptr;
        std::memmove(&c.values[i + 1], &c.values[i], static_cast<size_t>(c.count - i) * sizeof(float));
        c.count += 1;
        return &c.values[i];
    }
    static void clear(Container& c) { c.count = 0; }
};

// The lists: positions are argument errors naming the range, checked before the value is read; a
// list that takes no more values (full, or unable to grow) is an error naming the class, for push
// as for insert. The value read for a call (a name holds a reference) is given back after it; the
// list keeps a reference of its own for what it stores.
template <typename E, typename S, LuaBoundClass& C, typename Names>
struct ListTraits : Names, PositionArgumentErrors {
    using View = typename S::Container;
    using Element = typename E::Type;
    static constexpr const char* kCountKey = "length";
    static constexpr const char* kTableKey = "to_table";
    static constexpr const char* kIterateKey = "items";
    static constexpr const char* kAppendKey = "push";
    static constexpr bool kAppendRaisesWhenRefused = true;
    static LuaBoundClass& bound() { return C; }
    static int32_t count(const View& c) { return S::count(c); }
    static void push(lua_State* L, const View& c, int32_t i) { E::push(L, S::at(c, i)); }
    static Element take(lua_State* L, int arg) { return E::check(L, arg); }
    static bool insert(View& c, int32_t i, Element v) {
        // The list's own reference is taken only once there is a slot, so a refused insert leaves
        // nothing to undo. The slot is new, so its old contents are overwritten without a release.
        Element* slot = S::insert(c, i);
        if (!slot) return false;
        *slot = E::keep(v);
        return true;
    }
    static void set(View& c, int32_t i, Element v) {
        // The new reference is taken before the old one is released, so storing the name that is
        // already there leaves its count as it was.
        Element kept = E::keep(v);
        E::release(S::at(c, i));
        S::at(c, i) = kept;
    }
    static void clear(View& c) { S::clear(c); }
    // Gives back the reference that take obtained for the call. It is separate from the one insert
    // or set stored, so it is due whether or not the value went into the list.
    static void drop(Element v) { E::release(v); }
};

// ScriptRecordArray supplies the method and property tables the list specs use, and reaches the
// container through these traits.
template <typename E, typename S, LuaBoundClass& C, typename Names>
using ListBinding = ScriptRecordArray<ListTraits<E, S, C, Names>>;

// The lists' class names, also in their errors.
struct Int32ArrayNames {
    static constexpr const char* kName = "ScriptInt32Array";
    static constexpr const char* kRefusedMessage = "ScriptInt32Array is full";
};
struct FloatArrayNames {
    static constexpr const char* kName = "ScriptFloatArray";
    static constexpr const char* kRefusedMessage = "ScriptFloatArray is full";
};
struct NameArrayNames {
    static constexpr const char* kName = "ScriptNameArray";
    static constexpr const char* kRefusedMessage = "ScriptNameArray is full";
};
struct FloatArray9Names {
    static constexpr const char* kName = "ScriptFloatArray9";
    static constexpr const char* kRefusedMessage = "ScriptFloatArray9 is full";
};

// ---------------------------------------------------------------------------------------------
// Map kinds.

struct IntKey {
    using Map = HeapIntHashMap;
    static void init(Map& m, int32_t entry_size) { m.init(-1, -1, entry_size); }
    static int32_t count(const Map& m) { return m.fields.count; }
    static int32_t capacity(const Map& m) { return m.fields.capacity; }
    static bool live(const Map& m, int32_t i) { return m.is_live(i); }
    static unsigned char* slot(const Map& m, int32_t i) { return m.slot(i); }
    // Only raises the error for a bad key; the result is dropped because find and insert read the
    // argument again.
    static void check_key(lua_State* L, int arg) { luaL_checkinteger(L, arg); }
    static int32_t find(lua_State* L, const Map& m, int arg) {
        // Lookup narrows the key exactly as insert does, so 4294967295 and -1 find the same entry.
        int32_t key = IntElement::check(L, arg);
        return m.find(key);
    }
    // Slot for the key (existing or new), or -1 when the map refuses it (*no_room when the room
    // for a new key cannot be had; the map as it was). Raises no error.
    static int32_t insert(lua_State* L, Map& m, int arg, bool* found, bool* no_room) {
        int32_t key = IntElement::check(L, arg);
        int32_t i = m.find_or_grow(&key, found, no_room);
        // The key is written only into a new slot; an entry that was found already holds it.
        if (i >= 0 && !*found) m.key_at(i) = key;
        return i;
    }
    static void push_key(lua_State* L, const unsigned char* slot) {
        int32_t k;
        // A slot starts with its 4-byte key; copying it avoids reading the raw bytes through an
        // int32 pointer.
        std::memcpy(&k, slot, 4);
        lua_pushinteger(L, k);
    }
    static void clear(Map& m) { m.clear(); }
    static void release(Map& m) { m.release(); }
    // An 8-byte value must start on an 8-byte boundary, so 4 bytes of padding follow the 4-byte
    // key; a 4-byte value comes right after it. The offset has to agree with kEntrySize: 8 + 8
    // gives 16, and 4 + 4 gives 8.
    static constexpr size_t kValueOffset(size_t value_size) { return value_size == 8 ? 8 : 4; }
    static constexpr int32_t kEntrySize(size_t value_size) { return value_size == 8 ? 16 : 8; }
};

struct NameKey {
    using Map = NameHashMap;
    static void init(Map& m, int32_t entry_size) { m.init(entry_size, -1); }
    static int32_t count(const Map& m) { return m.count; }
    static int32_t capacity(const Map& m) { return m.capacity; }
    static bool live(const Map& m, int32_t i) { return m.is_live(i); }
    static unsigned char* slot(const Map& m, int32_t i) { return m.slot(i); }
    static void check_key(lua_State* L, int arg) { luaL_checkstring(L, arg); }
    static int32_t find(lua_State* L, const Map& m, int arg) {
        NameArg key(luaL_checkstring(L, arg));
        return m.find(key);
    }
    static int32_t insert(lua_State* L, Map& m, int arg, bool* found, bool* no_room) {
        *no_room = false;
        const char* text = luaL_checkstring(L, arg);
        // Interning that fails is reported through no_room instead of a Lua error, so set can
        // collect garbage, try again and still release the value it holds.
        NameHandle* key = StringPool::instance().try_intern(text, static_cast<uint32_t>(std::strlen(text)));
        if (!key) {
            *found = false;
            *no_room = true;
            return -1;
        }
        int32_t i = m.find_or_insert(NameArg(key), found, no_room);
        // A new entry takes over the reference from try_intern. If the key was already present or
        // the map refused it, that reference is surplus and goes back at once; keeping it would
        // leak one per overwrite.
        if (i >= 0 && !*found) m.key_at(i) = key;
        else name_release(key);
        return i;
    }
    static void push_key(lua_State* L, const unsigned char* slot) {
        NameHandle* k;
        std::memcpy(&k, slot, sizeof k);
        NameElement::push(L, k);
    }
    static void clear(Map& m) { m.clear(); }
    static void release(Map& m) { m.destroy(); }
    // The key is a pointer of 8 bytes, so the value follows at 8 whatever its size. Entries stay
    // at 16 bytes even for a 4-byte value, which keeps the next key aligned.
    static constexpr size_t kValueOffset(size_t) { return 8; }
    static constexpr int32_t kEntrySize(size_t) { return 16; }
};

template <typename K, typename V, LuaBoundClass& C>
struct MapBinding {
    using Map = typename K::Map;
    // Follows from the value type alone; construct derives the entry size from the same type, and
    // the two must stay in step.
    static constexpr size_t kValueAt = K::kValueOffset(sizeof(typename V::Type));

    static Map* self(lua_State* L) { return lua_self<Map>(L, C); }
    // The reference points into the map's storage, so it must not be held across an insert, which
    // may grow the map.
    static typename V::Type& value_at(const Map& m, int32_t i) {
        return *reinterpret_cast<typename V::Type*>(K::slot(m, i) + kValueAt);
    }

    static int length(lua_State* L) {
        lua_pushinteger(L, K::count(*self(L)));
        return 1;
    }
    // A missing key gives one nil, where find gives no value at all.
    static int get(lua_State* L) {
        Map* m = self(L);
        int32_t i = K::find(L, *m, 2);
        // A slot index outside 0..capacity-1 means the key is absent; testing both ends covers a
        // negative result as well as one equal to capacity.
        if (i < 0 || i >= K::capacity(*m)) lua_pushnil(L);
        else V::push(L, value_at(*m, i));
        return 1;
    }
    // Returns zero results on a miss, so a script can tell it from get when it counts results or
    // passes them on as arguments.
    static int find(lua_State* L) {
        Map* m = self(L);
        int32_t i = K::find(L, *m, 2);
        if (i < 0 || i >= K::capacity(*m)) return 0;
        V::push(L, value_at(*m, i));
        return 1;
    }
    // Builds a new plain table on each read of the property; changing that table does not change
    // the map.
    static int to_table(lua_State* L) {
        Map* m = self(L);
        lua_newtable(L);
        for (int32_t i = 0; i < K::capacity(*m); ++i) {
            if (!K::live(*m, i)) continue;
            K::push_key(L, K::slot(*m, i));
            V::push(L, value_at(*m, i));
            lua_rawset(L, -3);
        }
        return 1;
    }
    // The step closure keeps the map alive and walks slot indices, so a map changed during the
    // walk can never be read outside its storage.
    static int step(lua_State* L) {
        Map* m = static_cast<Map*>(LuaBinding::to_native(L, &C.descriptor, lua_upvalueindex(1), nullptr));
        // The second upvalue is the slot to look at next. With slots 0 and 3 live out of 4, the
        // calls return slot 0 and save 1, return slot 3 and save 4, then find 4 at the capacity
        // and return nil.
        int32_t i = static_cast<int32_t>(lua_tointeger(L, lua_upvalueindex(2)));
        while (i < K::capacity(*m) && !K::live(*m, i)) ++i;
        if (i >= K::capacity(*m)) {
            lua_pushnil(L);
            return 1;
        }
        // The next position is saved before the key and value are pushed, so the two results are
        // on top of the stack at the return.
        lua_pushinteger(L, i + 1);
        lua_replace(L, lua_upvalueindex(2));
        K::push_key(L, K::slot(*m, i));
        V::push(L, value_at(*m, i));
        return 2;
    }
    static int pairs(lua_State* L) {
        // Called for its check: a wrong receiver is reported here and not at the first step.
        self(L);
        lua_pushvalue(L, 1);
        lua_pushinteger(L, 0);
        // The closure is the only result. A generic for passes it nil as state and control value,
        // which step ignores because its position is in the upvalues.
        lua_pushcclosure(L, step, 2);
        return 1;
    }
    // Stores a value under a new or existing key and returns true, or false when the map refuses
    // the key for a reason other than memory. The reference V::check took moves into the map
    // without a second one being added, so each path must either store v or release it.
    static int set(lua_State* L) {
        Map* m = self(L);
        K::check_key(L, 2);  // before the value takes a reference that a key error would leak
        typename V::Type v = V::check(L, 3);
        bool found = false;
        bool no_room = false;
        int32_t i = K::insert(L, *m, 2, &found, &no_room);
        if (i < 0 && no_room) {
            // The names and blocks of dropped values go back with them.
            lua_gc(L, LUA_GCCOLLECT, 0);
            // One retry after a full collection; a second failure is final. The map itself
            // survives the collection because it is still argument 1 on the stack.
            i = K::insert(L, *m, 2, &found, &no_room);
        }
        if (i < 0) {
            // Must come before luaL_error, which does not return and would leave the reference
            // behind.
            V::release(v);
            if (no_room)
                luaL_error(L, "%s: not enough memory for %d keys", binding_runtime::class_name(&C.descriptor), K::count(*m) + 1);
            lua_pushboolean(L, 0);
            return 1;
        }
        // Only an entry that existed holds an old value to give back. Overwriting a name with
        // itself is fine, as v has its own reference: the count goes from 2 to 1 and the entry
        // keeps that one.
        if (found) V::release(value_at(*m, i));
        value_at(*m, i) = v;
        lua_pushboolean(L, 1);
        return 1;
    }
    // The map is told an entry size but not what its values are, so their references are given
    // back here. This has to run before the map is cleared or freed, while live slots can still be
    // found.
    static void release_values(Map& m) {
        for (int32_t i = 0; i < K::capacity(m); ++i)
            if (K::live(m, i)) V::release(value_at(m, i));
    }
    static int clear(lua_State* L) {
        Map* m = self(L);
        release_values(*m);
        K::clear(*m);
        return 0;
    }
    // Prepares the map inside the object's memory, with an entry size that leaves room for the
    // value at kValueAt.
    static void construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
        K::init(*static_cast<Map*>(object), K::kEntrySize(sizeof(typename V::Type)));
    }
    // Values go first, because the walk over live slots needs the storage that K::release gives
    // up.
    static void destruct(LuaClassDescriptor*, void* object) {
        Map* m = static_cast<Map*>(object);
        release_values(*m);
        K::release(*m);
    }

    // The same pairs function serves the named method and the __pairs entry, and length serves
    // both __len and the length property, so the two forms cannot drift apart.
    static constexpr LuaMethod kMethods[] = {{"get", get},     {"find", find},   {"pairs", pairs},
                                             {"set", set},     {"clear", clear}, {"__len", length},
                                             {"__pairs", pairs}};
    static constexpr LuaProperty kProperties[] = {{"length", length, nullptr}, {"to_table", to_table, nullptr}};
};

// ---------------------------------------------------------------------------------------------

template <typename E>
void construct_dyn(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<DynArray<sizeof(typename E::Type)>*>(object)->init(-1);
}
// The elements are released before the array, which knows only their size and not that a name
// holds a reference.
template <typename E>
void destruct_dyn(LuaClassDescriptor*, void* object) {
    auto* a = static_cast<DynArray<sizeof(typename E::Type)>*>(object);
    DynStorage<E>::clear(*a);
    a->release();
}
void construct_fixed9(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* a = static_cast<ScriptFloatArray9*>(object);
    // Clears the values as well as the count, so a new list is empty and has no stale floats; the
    // capacity must be set after this.
    std::memset(a, 0, sizeof *a);
    a->capacity = 9;
}
// Empties the list by its count alone. Capacity and the old floats stay, and the floats are out of
// reach until inserts overwrite them.
void init_fixed9(uintptr_t, void* object) { static_cast<ScriptFloatArray9*>(object)->count = 0; }

using IntList = ListBinding<IntElement, DynStorage<IntElement>, g_script_int32_array_class, Int32ArrayNames>;
using FloatList = ListBinding<FloatElement, DynStorage<FloatElement>, g_script_float_array_class, FloatArrayNames>;
using NameList = ListBinding<NameElement, DynStorage<NameElement>, g_script_name_array_class, NameArrayNames>;
using Float9List = ListBinding<FloatElement, FixedStorage, g_script_float_array9_class, FloatArray9Names>;
using IntIntMap = MapBinding<IntKey, IntElement, g_script_int_int_map_class>;
using NameIntMap = MapBinding<NameKey, IntElement, g_script_name_int_map_class>;
using IntNameMap = MapBinding<IntKey, NameElement, g_script_int_name_map_class>;
using NameNameMap = MapBinding<NameKey, NameElement, g_script_name_name_map_class>;

// Turns a size known at compile time into a plain function, the form the size_of field takes.
template <size_t N>
int32_t constant_size() {
    return static_cast<int32_t>(N);
}

// B gives the functions and Container the object size. Container must be the map type B works on,
// or construct would initialize an object of the wrong size.
template <typename B, typename Container>
constexpr LuaClassSpec map_spec(const char* name, LuaBoundClass* bound) {
    return LuaClassSpec{.name = name, .bound = bound, .storage = kLuaStorageObject, .alignment = 8,
                        .size_of = constant_size<sizeof(Container)>, .construct = B::construct,
                        .destruct = B::destruct, .shared = true, .methods = B::kMethods,
                        .properties = B::kProperties};
}
template <typename B, typename E>
constexpr LuaClassSpec list_spec(const char* name, LuaBoundClass* bound) {
    // The size is written as 24 and not taken from DynArray, so a change to that type's size must
    // be carried over here. One figure serves lists of 4-byte and of 8-byte elements.
    return LuaClassSpec{.name = name, .bound = bound, .storage = kLuaStorageObject, .alignment = 8,
                        .size_of = constant_size<24>, .construct = construct_dyn<E>, .destruct = destruct_dyn<E>,
                        .shared = true, .methods = B::kSequenceMethods, .properties = B::kProperties};
}

const LuaClassSpec kIntIntMapSpec = map_spec<IntIntMap, HeapIntHashMap>("ScriptIntIntMap", &g_script_int_int_map_class);
const LuaClassSpec kNameIntMapSpec = map_spec<NameIntMap, NameHashMap>("ScriptNameIntMap", &g_script_name_int_map_class);
const LuaClassSpec kIntNameMapSpec = map_spec<IntNameMap, HeapIntHashMap>("ScriptIntNameMap", &g_script_int_name_map_class);
const LuaClassSpec kNameNameMapSpec = map_spec<NameNameMap, NameHashMap>("ScriptNameNameMap", &g_script_name_name_map_class);
const LuaClassSpec kInt32ArraySpec = list_spec<IntList, IntElement>(Int32ArrayNames::kName, &g_script_int32_array_class);
const LuaClassSpec kFloatArraySpec = list_spec<FloatList, FloatElement>(FloatArrayNames::kName, &g_script_float_array_class);
const LuaClassSpec kNameArraySpec = list_spec<NameList, NameElement>(NameArrayNames::kName, &g_script_name_array_class);
// Unlike the other specs, this one sets init_default and value_size. Alignment 4 is enough because
// the object holds its floats inline, with no pointer to storage.
const LuaClassSpec kFloatArray9Spec{
    .name = FloatArray9Names::kName, .bound = &g_script_float_array9_class, .storage = kLuaStorageObject,
    .alignment = 4, .size_of = constant_size<sizeof(ScriptFloatArray9)>, .construct = construct_fixed9,
    .init_default = init_fixed9, .value_size = sizeof(ScriptFloatArray9), .shared = true,
    .methods = Float9List::kSequenceMethods, .properties = Float9List::kProperties};

// A new container class must be added to this list and to the slot loop below, besides getting its
// spec and bound object.
void ContainerBindings_register(LuaRegistrationContext* context) {
    for (const LuaClassSpec* description : {&kIntIntMapSpec, &kNameIntMapSpec, &kIntNameMapSpec, &kNameNameMapSpec,
                                     &kInt32ArraySpec, &kFloatArraySpec, &kNameArraySpec, &kFloatArray9Spec})
        lua_register_class(context, *description);
}

// One registry slot registers all eight classes; each class's slot names it, so other classes can
// require any of them.
struct ContainerBindingsRegistration {
    // Runs during static initialization. The bound-class objects are defined earlier in the same
    // source, so they are initialized before their slots are written here. The first map's slot
    // goes to the registry's add, and the returned number is copied to the others.
    ContainerBindingsRegistration() {
        int32_t slot = g_lua_class_registry.add(ContainerBindings_register, &g_script_int_int_map_class.slot);
        for (LuaBoundClass* c : {&g_script_name_int_map_class, &g_script_int_name_map_class, &g_script_name_name_map_class,
                                 &g_script_int32_array_class, &g_script_float_array_class, &g_script_name_array_class,
                                 &g_script_float_array9_class})
            c->slot = slot;
    }
} s_container_bindings;

}  // namespace
