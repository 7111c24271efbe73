#pragma once
// Bound classes: the static descriptor of every class that scripts can see, the member table and
// class builder, enumeration tables, and the declarative class description through which every
// class is registered. A class's module declares one `LuaBoundClass` global and one
// `LuaClassSpec`, and `LUA_REGISTER_CLASS` appends its registration to the LuaClassRegistry; the
// one function `lua_register_class` performs the registration steps in their fixed order.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "script/binding/fixed_hash_map.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/job_holds.h"
#include "script/binding/name_handle.h"
#include "script/binding/number_range.h"
#include "script/binding/registries.h"
#include "script/binding/saturating_cast.h"
#include "script/binding/stack_ref.h"

struct LuaClassDescriptor;

enum LuaStorageKind : int32_t {
    kLuaStorageValue = 0,         // plain value copied into a value userdata
    kLuaStorageObject = 1,        // object held in and owned by its userdata
    kLuaStorageFrameworkRef = 2,  // object held by reference (framework and script-bound objects)
    kLuaStorageEnum = 3,          // enumeration value of 1 or 4 bytes
    kLuaStorageAbstract = 4,      // base class that only lends its methods
    kLuaStorageUnset = 6,
};

using LuaToNative = void* (*)(lua_State* L, LuaClassDescriptor* d, int arg, void* out);
using LuaPush = int (*)(lua_State* L, LuaClassDescriptor* d, const void* object);
using LuaSizeOf = int32_t (*)();
using LuaNewInstance = void* (*)(lua_State* L, LuaClassDescriptor* d, int32_t size, uintptr_t zero);
using LuaConstruct = void (*)(lua_State* L, LuaClassDescriptor* d, void* object, uintptr_t ignored, int first_arg);
using LuaBind = void (*)(lua_State* L, LuaClassDescriptor* d, void* object, uintptr_t word);
using LuaDestruct = void (*)(LuaClassDescriptor* d, void* object);
using LuaInitDefault = void (*)(uintptr_t word, void* object);
// The block a value of a handle class names outside its own bytes (a joint handle's pose): a call
// reads or writes it through the value, so what running jobs hold of it is checked with the
// value's own bytes (job_holds.h). `what` names the block in a refusal; an empty block is none.
struct LuaReachedBlock {
    const void* begin;
    size_t size;
    const char* what;
};
using LuaReach = LuaReachedBlock (*)(const void* object);

// One member of a class: key, interned name, set and push callbacks, field offset.
using LuaMemberSet = int (*)(lua_State* L, int arg, void* field);
using LuaMemberPush = int (*)(lua_State* L, const void* field);

struct LuaMemberEntry {
    int32_t key;
    NameHandle* name;
    LuaMemberSet set;
    LuaMemberPush push;
    int32_t offset;
    // Set for members that hold plain values only (numbers, booleans, names, texts): an
    // assignment never stores a reference, so it takes no keep path.
    uint8_t plain;

    static void init(LuaMemberEntry* entry, const int32_t* key);
};
static_assert(sizeof(LuaMemberEntry) == 40);
static_assert(offsetof(LuaMemberEntry, name) == 8 && offsetof(LuaMemberEntry, set) == 16 &&
              offsetof(LuaMemberEntry, push) == 24 && offsetof(LuaMemberEntry, offset) == 32 &&
              offsetof(LuaMemberEntry, plain) == 36);

constexpr size_t kLuaMemberInlineBytes = 840;
constexpr int32_t kLuaMemberEmptyKey = -1;
constexpr int32_t kLuaMemberGrowStep = 16;
constexpr int32_t kLuaMemberInitialLimit = 16;

struct LuaMemberTable : IntHashMap<kLuaMemberInlineBytes> {
    // Entry for the key, with a reset name, callbacks and offset (a new slot is initialised);
    // null only when the key cannot be stored.
    LuaMemberEntry* entry_for(const int32_t* key);
    struct Source {
        NameHandle* name;
        LuaMemberSet set;
        LuaMemberPush push;
        int32_t offset;
        uint8_t plain = 0;
    };
    bool assign(const int32_t* key, const Source& source);
    const LuaMemberEntry* find_member(int32_t key) const {
        int32_t i = find(key);
        return i < fields.capacity ? reinterpret_cast<const LuaMemberEntry*>(slot(i)) : nullptr;
    }
    LuaMemberEntry* entry_at(int32_t i) const { return reinterpret_cast<LuaMemberEntry*>(slot(i)); }
};

// The static record of one bound class. Field order is fixed.
struct LuaClassDescriptor {
    LuaToNative to_native;
    LuaPush push;
    LuaSizeOf size_of;
    LuaNewInstance new_instance;
    LuaConstruct construct;
    LuaBind bind;
    LuaDestruct destruct;
    LuaInitDefault init_default;
    // Runtime word: the registry reference of the class table in the current state (0 = none),
    // through which instances get their metatable without a lookup by address.
    uintptr_t class_ref;
    uintptr_t type_identity;
    const char* registered_name;
    intptr_t registered;
    int32_t ctor_arg_count;
    int32_t value_size;
    int32_t alignment;
    int32_t storage_kind;
    // Runtime words: the base class's descriptor and the address of the class table.
    LuaClassDescriptor* base;
    const void* class_table;
    uintptr_t reserved1;
    uint8_t reserved_byte;
    uint8_t trivial;
    LuaMemberTable members;
    // Runtime words of the current state: the registry reference of the instances' metatable (0:
    // not made yet), and the three metamethods the registration stored in the class table, from
    // which that metatable takes them however a script has changed the class table since
    // (LuaBinding::push_instance_metatable). An index or newindex function of 0 is the binding's
    // own member lookup; a collector of 0, none; `collector_extra` the class's own finaliser the
    // guarded one calls.
    int32_t instance_metatable_ref;
    lua_CFunction registered_index;
    lua_CFunction registered_newindex;
    lua_CFunction registered_collector;
    const void* collector_extra;
    // The block a value of the class names besides itself (LuaReachedBlock), or null.
    LuaReach reach;

    LuaClassDescriptor();
    ~LuaClassDescriptor();
    LuaClassDescriptor(const LuaClassDescriptor&) = delete;
    LuaClassDescriptor& operator=(const LuaClassDescriptor&) = delete;

    bool is_a(const LuaClassDescriptor* other) const {
        for (const LuaClassDescriptor* d = this; d; d = d->base)
            if (d == other) return true;
        return false;
    }
};
static_assert(offsetof(LuaClassDescriptor, type_identity) == 72);
static_assert(offsetof(LuaClassDescriptor, ctor_arg_count) == 96);
static_assert(offsetof(LuaClassDescriptor, storage_kind) == 108);
static_assert(offsetof(LuaClassDescriptor, trivial) == 137);

// A class's descriptor together with its LuaClassRegistry slot, through which derived classes
// run the base's registration first.
struct LuaBoundClass {
    LuaClassDescriptor descriptor;
    int32_t slot;  // set by the registration initialiser; zero-initialised before it
    LuaBoundClass() {}
};

// The record every registration function receives; its first field is the state.
struct LuaRegistrationContext {
    lua_State* L;
};

// The process-wide script state on which native code pushes values and calls script functions
// outside a script call.
extern lua_State* g_script_state;
// The thread (the main one or a coroutine's) that made the native call running on this thread,
// null outside any: set around every native function a script calls.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local lua_State* t_calling_state;
// The state native code calls a script function back on: the thread that made the running bound
// call, so that the callback runs where its caller does (its error and its yield reach that
// call, a coroutine's included), else the process-wide state. Not to be kept past the call: a
// coroutine's thread goes when the coroutine is collected.
inline lua_State* script_calling_state() { return t_calling_state ? t_calling_state : g_script_state; }
// The same for native code that keeps a state of its own (a service's): the calling thread when it
// is one of that state's threads, else the kept state.
lua_State* script_calling_state(lua_State* kept);

inline int lua_absindex_compat(lua_State* L, int i) { return (i > 0 || i <= LUA_REGISTRYINDEX) ? i : lua_gettop(L) + i + 1; }
// The three values a generic for loop over an indexed object (argument 1) starts from: the step
// function, the object and the key before the first, 0. `return lua_index_iteration(L, step);`
inline int lua_index_iteration(lua_State* L, lua_CFunction step) {
    lua_pushcfunction(L, step);
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 0);
    return 3;
}

// Registry reference of the list of all enumeration tables, in registration order.
extern int g_enum_list_ref;
// The functions every enumeration table holds, made once per state (LUA_NOREF until the first
// enumeration of a state is built).
extern int g_enum_methods_ref;

// ---------------------------------------------------------------------------------------------
// Member adders. Every adder hashes the name (signed FNV-1a), finds or inserts its entry and
// returns the builder, so adders chain.
struct LuaClassBuilder {
    lua_State* L;
    LuaClassDescriptor* descriptor;
    LuaClassDescriptor* base;

    // A derived class's builder starts from copies of every base member.
    LuaClassBuilder(lua_State* state, LuaClassDescriptor* d, LuaClassDescriptor* base_descriptor);

    LuaClassBuilder& add_member(const char* name, int32_t offset, LuaMemberSet set, LuaMemberPush push);
    // A member of plain values (numbers, booleans, names, texts; see LuaMemberEntry::plain).
    LuaClassBuilder& add_plain_member(const char* name, int32_t offset, LuaMemberSet set, LuaMemberPush push);
    // Integer and float members take the checked member conversion of their type
    // (lua_check_member below): a value their type does not hold is a script error naming the
    // member and its range, and the member keeps its value.
    LuaClassBuilder& add_int32_field(const char* name, int32_t offset);
    LuaClassBuilder& add_int32_field_readonly(const char* name, int32_t offset);
    LuaClassBuilder& add_uint32_field(const char* name, int32_t offset);
    // A 32-bit field read as an unsigned integer (-1 reads 4294967295); scripts cannot assign it.
    LuaClassBuilder& add_uint32_field_readonly(const char* name, int32_t offset);
    LuaClassBuilder& add_float_field(const char* name, int32_t offset);
    LuaClassBuilder& add_float_field_readonly(const char* name, int32_t offset);
    LuaClassBuilder& add_double_field_readonly(const char* name, int32_t offset);
    // Unsigned 8- and 16-bit members: read zero-extended, set from 0 to 255 (65,535).
    LuaClassBuilder& add_uint8_field(const char* name, int32_t offset);
    LuaClassBuilder& add_uint8_field_readonly(const char* name, int32_t offset);
    LuaClassBuilder& add_uint16_field(const char* name, int32_t offset);
    LuaClassBuilder& add_uint16_field_readonly(const char* name, int32_t offset);
    LuaClassBuilder& add_bool_field(const char* name, int32_t offset);
    LuaClassBuilder& add_bool_field_readonly(const char* name, int32_t offset);
    LuaClassBuilder& add_name_field(const char* name, int32_t offset);
    LuaClassBuilder& add_name_field_readonly(const char* name, int32_t offset);
    LuaClassBuilder& add_optional_int8_field(const char* name, int32_t offset);
    LuaClassBuilder& add_script_ref_field(const char* name, int32_t offset);
    // An int32_t field standing for a script value the object calls back (a handler), kept in its
    // script value's own table, so that a handler that refers to the object is collected with it
    // (and pinned while native code holds the object): classes built on ScriptBoundObject only
    // (set_callback_field, script_bound_object.h).
    LuaClassBuilder& add_callback_field(const char* name, int32_t offset);
    LuaClassBuilder& add_name_arg_field_readonly(const char* name, int32_t offset);
    // {int32, presence byte} and {byte, presence byte}: nil when absent; assigning nil clears
    // both, any other value sets the value (an integer, or the value's truth) and the presence.
    LuaClassBuilder& add_optional_int32_field(const char* name, int32_t offset);
    LuaClassBuilder& add_optional_bool_field(const char* name, int32_t offset);
    // {float32, presence byte}: nil when absent; assigning nil clears.
    LuaClassBuilder& add_optional_float(const char* name, int32_t offset);
    // {NameHandle*, presence byte}: nil when absent or null; a stored name is pinned; nil clears.
    LuaClassBuilder& add_optional_name(const char* name, int32_t offset);
    // Two floats as a Float2ValueA value.
    LuaClassBuilder& add_vec2_field(const char* name, int32_t offset);
    LuaClassBuilder& add_vec2_field_readonly(const char* name, int32_t offset);
    // {two floats, presence byte}: nil when absent.
    LuaClassBuilder& add_optional_vec2_readonly(const char* name, int32_t offset);
    // A signed 64-bit tick as a TickTime (set from any Int64Value or a number), and {tick, presence byte}:
    // nil when absent; assigning nil stores zero, absent.
    LuaClassBuilder& add_tick_field(const char* name, int32_t offset);
    // A read-write member of the 8-byte tick value type, set and pushed through that type's
    // descriptor only (a value of another class is a script type error and leaves the field).
    LuaClassBuilder& add_value8_field(const char* name, int32_t offset);
    LuaClassBuilder& add_tick_field_readonly(const char* name, int32_t offset);
    LuaClassBuilder& add_optional_tick(const char* name, int32_t offset);
    LuaClassBuilder& add_optional_tick_readonly(const char* name, int32_t offset);
    // An entity byte: nil for no entity (128); nil or negative assigns no entity, and any other
    // integer stores its low 8 bits (this kind's own rule, as add_optional_int8_field's).
    LuaClassBuilder& add_entity_field(const char* name, int32_t offset);
    // A four-float vector member (Float4ValueA), set and pushed through that class.
    LuaClassBuilder& add_value_field_b(const char* name, int32_t offset);
    // A member holding a value of the bound value class C (converted through C's descriptor slots,
    // so a value class whose converters change is followed).
    template <LuaBoundClass& C>
    LuaClassBuilder& add_value_field(const char* name, int32_t offset);
    template <LuaBoundClass& C>
    LuaClassBuilder& add_value_field_readonly(const char* name, int32_t offset);
    // A bound value followed by a presence byte 16 bytes after the field start; nil when absent,
    // assigning nil clears the value.
    template <LuaBoundClass& C>
    LuaClassBuilder& add_optional_value_field(const char* name, int32_t offset);
    // A fixed text field of N bytes: setting copies at most Keep characters (N - 1 by default, so
    // a terminating zero always remains) and zero-fills the rest; reading stops at the first zero
    // or at N bytes.
    template <size_t N, size_t Keep = N - 1>
    LuaClassBuilder& add_fixed_text(const char* name, int32_t offset);

    // A data member declared by its name and member pointer alone: the member's C++ type picks
    // the script kind (LuaFieldKind below). A type without a kind of its own, or one a script
    // may read in more than one way, is declared through its named adder instead.
    template <typename C, typename M>
    LuaClassBuilder& field(const char* name, M C::*member);
    template <typename C, typename M>
    LuaClassBuilder& field_readonly(const char* name, M C::*member);
    // Members with callbacks of their own, declared by member pointer.
    template <typename C, typename M>
    LuaClassBuilder& add_member(const char* name, M C::*member, LuaMemberSet set, LuaMemberPush push);
    template <typename C, typename M>
    LuaClassBuilder& add_plain_member(const char* name, M C::*member, LuaMemberSet set, LuaMemberPush push);
};

// The byte offset of a data member within its class, from its member pointer (the member
// pointer of a data member holds that offset in the ABIs the engine builds for). The offset
// counts from the start of the class that declares the member: a member of a base class that
// does not start the registered object keeps its offset form (offsetof the registered class).
template <typename C, typename M>
int32_t lua_member_offset(M C::*member) {
    static_assert(!std::is_function_v<M>, "a member function is no data member");
    static_assert(sizeof(member) == sizeof(std::ptrdiff_t));
    return static_cast<int32_t>(std::bit_cast<std::ptrdiff_t>(member));
}

template <size_t N, size_t Keep = N - 1>
int set_fixed_text_member(lua_State* L, int arg, void* field) {
    static_assert(Keep <= N);
    size_t length = 0;
    const char* text = luaL_checklstring(L, arg, &length);
    if (length > Keep) length = Keep;
    std::memcpy(field, text, length);
    std::memset(static_cast<char*>(field) + length, 0, N - length);
    return 0;
}
template <size_t N>
int push_fixed_text_member(lua_State* L, const void* field) {
    const char* text = static_cast<const char*>(field);
    const void* end = std::memchr(text, 0, N);
    lua_pushlstring(L, text, end ? static_cast<size_t>(static_cast<const char*>(end) - text) : N);
    return 1;
}
template <size_t N, size_t Keep>
LuaClassBuilder& LuaClassBuilder::add_fixed_text(const char* name, int32_t offset) {
    static_assert(N > 0);
    return add_plain_member(name, offset, set_fixed_text_member<N, Keep>, push_fixed_text_member<N>);
}

template <LuaBoundClass& C>
int set_value_member(lua_State* L, int arg, void* field) {
    C.descriptor.to_native(L, &C.descriptor, arg, field);
    return 0;
}
template <LuaBoundClass& C>
int push_value_member(lua_State* L, const void* field) {
    return C.descriptor.push(L, &C.descriptor, field);
}
// A value of class C of `Size` bytes followed directly by a present byte (0 = absent): nil when
// absent; assigning nil stores zero bytes, absent.
template <LuaBoundClass& C, size_t Size = 16>
int set_optional_value_member(lua_State* L, int arg, void* field) {
    unsigned char* present = static_cast<unsigned char*>(field) + Size;
    if (lua_isnoneornil(L, arg)) {
        std::memset(field, 0, Size);
        *present = 0;
        return 0;
    }
    C.descriptor.to_native(L, &C.descriptor, arg, field);
    *present = 1;
    return 0;
}
template <LuaBoundClass& C, size_t Size = 16>
int push_optional_value_member(lua_State* L, const void* field) {
    if (static_cast<const unsigned char*>(field)[Size] == 0) {
        lua_pushnil(L);
        return 1;
    }
    return C.descriptor.push(L, &C.descriptor, field);
}
template <LuaBoundClass& C>
LuaClassBuilder& LuaClassBuilder::add_value_field(const char* name, int32_t offset) {
    return add_member(name, offset, set_value_member<C>, push_value_member<C>);
}
template <LuaBoundClass& C>
LuaClassBuilder& LuaClassBuilder::add_value_field_readonly(const char* name, int32_t offset) {
    return add_member(name, offset, nullptr, push_value_member<C>);
}
template <LuaBoundClass& C>
LuaClassBuilder& LuaClassBuilder::add_optional_value_field(const char* name, int32_t offset) {
    return add_member(name, offset, set_optional_value_member<C>, push_optional_value_member<C>);
}

// The shared member callbacks. Each integer and float set callback is its type's checked member
// conversion (lua_check_member).
int set_int8_field(lua_State* L, int arg, void* field);
int set_int16_field(lua_State* L, int arg, void* field);
int set_int32_field(lua_State* L, int arg, void* field);
int set_uint32_field(lua_State* L, int arg, void* field);
// A 32-bit word read as unsigned over a signed field (-1 reads 4294967295): set from any integer
// from -2147483648 to 4294967295, stored as its 32 bits, as lua_check_bits32 reads arguments.
int set_word32_field(lua_State* L, int arg, void* field);
int push_int8_field(lua_State* L, const void* field);
int push_int16_field(lua_State* L, const void* field);
int push_int32_field(lua_State* L, const void* field);
int push_uint32_field(lua_State* L, const void* field);
// 64-bit integers read as numbers (exact up to 2^53); read-only.
int push_int64_field(lua_State* L, const void* field);
int push_uint64_field(lua_State* L, const void* field);
int set_float_field(lua_State* L, int arg, void* field);
int push_float_field(lua_State* L, const void* field);
int push_double_field(lua_State* L, const void* field);
int set_uint8_field(lua_State* L, int arg, void* field);
int push_uint8_field(lua_State* L, const void* field);
int set_uint16_field(lua_State* L, int arg, void* field);
int push_uint16_field(lua_State* L, const void* field);
int set_bool_field(lua_State* L, int arg, void* field);
int push_bool_field(lua_State* L, const void* field);
int set_name_field(lua_State* L, int arg, void* field);
int push_name_field(lua_State* L, const void* field);
int set_small_int_field(lua_State* L, int arg, void* field);
int push_small_int_field(lua_State* L, const void* field);
int set_script_ref_field(lua_State* L, int arg, void* field);
int push_script_ref_field(lua_State* L, const void* field);
int push_name_arg_field(lua_State* L, const void* field);

// The script kind of a member of C++ type M, for LuaClassBuilder::field: its set callback (null
// when scripts may only read such members) and push callback. Only types that scripts read in
// exactly one way have a kind.
template <typename M>
struct LuaFieldKind {
    static constexpr bool kKnown = false;
};
template <LuaMemberSet Set, LuaMemberPush Push>
struct LuaFieldKindOf {
    static constexpr bool kKnown = true;
    static constexpr LuaMemberSet kSet = Set;
    static constexpr LuaMemberPush kPush = Push;
};
template <> struct LuaFieldKind<float> : LuaFieldKindOf<set_float_field, push_float_field> {};
template <> struct LuaFieldKind<double> : LuaFieldKindOf<nullptr, push_double_field> {};
template <> struct LuaFieldKind<int32_t> : LuaFieldKindOf<set_int32_field, push_int32_field> {};
template <> struct LuaFieldKind<int16_t> : LuaFieldKindOf<set_int16_field, push_int16_field> {};
template <> struct LuaFieldKind<int8_t> : LuaFieldKindOf<set_int8_field, push_int8_field> {};
// Read as an unsigned integer, set from 0 to 4,294,967,295.
template <> struct LuaFieldKind<uint32_t> : LuaFieldKindOf<set_uint32_field, push_uint32_field> {};
template <> struct LuaFieldKind<uint16_t> : LuaFieldKindOf<set_uint16_field, push_uint16_field> {};
template <> struct LuaFieldKind<uint8_t> : LuaFieldKindOf<set_uint8_field, push_uint8_field> {};
template <> struct LuaFieldKind<bool> : LuaFieldKindOf<set_bool_field, push_bool_field> {};
// An interned name; a null name reads as the empty text.
template <> struct LuaFieldKind<NameHandle*> : LuaFieldKindOf<set_name_field, push_name_field> {};
template <> struct LuaFieldKind<NameArg> : LuaFieldKindOf<nullptr, push_name_arg_field> {};

template <typename C, typename M>
LuaClassBuilder& LuaClassBuilder::field(const char* name, M C::*member) {
    using Kind = LuaFieldKind<std::remove_cv_t<M>>;
    static_assert(Kind::kKnown, "no script kind follows from this member type: declare it through its named adder");
    static_assert(Kind::kSet != nullptr, "scripts only read members of this type: declare it with field_readonly");
    static_assert(!std::is_const_v<M>, "a const member is declared with field_readonly");
    return add_plain_member(name, lua_member_offset(member), Kind::kSet, Kind::kPush);
}
template <typename C, typename M>
LuaClassBuilder& LuaClassBuilder::field_readonly(const char* name, M C::*member) {
    using Kind = LuaFieldKind<std::remove_cv_t<M>>;
    static_assert(Kind::kKnown, "no script kind follows from this member type: declare it through its named adder");
    return add_plain_member(name, lua_member_offset(member), nullptr, Kind::kPush);
}
template <typename C, typename M>
LuaClassBuilder& LuaClassBuilder::add_member(const char* name, M C::*member, LuaMemberSet set, LuaMemberPush push) {
    return add_member(name, lua_member_offset(member), set, push);
}
template <typename C, typename M>
LuaClassBuilder& LuaClassBuilder::add_plain_member(const char* name, M C::*member, LuaMemberSet set,
                                                   LuaMemberPush push) {
    return add_plain_member(name, lua_member_offset(member), set, push);
}

// ---------------------------------------------------------------------------------------------
// Enumeration tables: the enumeration's class table maps names to value objects, value objects
// to names and integers to value objects, and keeps the values in declaration order.
struct LuaEnumBuilder {
    lua_State* L = nullptr;
    LuaClassDescriptor* descriptor = nullptr;
    int32_t count = 0;
    int table = 0;  // absolute stack index of the enumeration table

    // Fields begin and end store in the enumeration table besides the values.
    static constexpr int32_t kOwnFields = 12;
    // The enumeration table is on top; begin enters it into the namespace table just below it
    // under `name` (null: the caller has entered it already). `expected` values are made room
    // for at once (more may follow).
    LuaEnumBuilder& begin(lua_State* state, LuaClassDescriptor* d, const char* name, int32_t expected = 10);
    LuaEnumBuilder& add(int32_t value, const char* name);
    void end(int32_t n);
};

struct LuaEnumValue {
    const char* name;
    int32_t value;
};

// ---------------------------------------------------------------------------------------------
// The declarative description of one bound class.
struct LuaMethod {
    const char* name;
    lua_CFunction function;
};
// A method that writes its instance (argument 1) is registered as lua_writes<method>
// ({"reset", lua_writes<state_reset>}): the call is refused while jobs hold any byte of the
// instance (script/binding/job_holds.h). While nothing is held the check is one load.
template <lua_CFunction Method>
int lua_writes(lua_State* L) {
    if (job_holds_any()) refuse_job_held_instance(L, 1);
    return Method(L);
}
// A method that reads what jobs write in its instance is registered as lua_reads<method>
// ({"scalar", lua_reads<params_scalar>}): the call is refused while running jobs write any byte of
// the instance; what they only read stays open. While nothing is held the check is one load.
template <lua_CFunction Method>
int lua_reads(lua_State* L) {
    if (job_holds_any()) refuse_job_written_instance(L, 1);
    return Method(L);
}

struct LuaProperty {
    const char* name;
    lua_CFunction get;  // (object) -> value
    lua_CFunction set;  // (object, value); null for read-only properties
};

// An integer constant stored in the class table under its key; a boolean one (value 0 or 1) in
// module tables when `boolean` is set.
struct LuaConstant {
    const char* name;
    lua_Integer value;
    bool boolean = false;
};

// One entry of a table of texts stored in the class table.
struct LuaTextEntry {
    const char* key;
    const char* text;
};

enum class LuaTypeIdentity : uint8_t {
    kNone,
    kFromInstance,  // the dynamic type of an instance (its virtual table), read at registration
    kOne,           // the value 1 (derived framework classes)
};

// One conversion between a class and another bound class. A class's conversions are kept in two
// tables of its class table (kLuaConvertToKey: to other classes, kLuaConvertFromKey: from them),
// each function under the class table of the other class.
struct LuaConversion {
    LuaBoundClass* other;
    lua_CFunction function;
};
constexpr const char* kLuaConvertToKey = "convert_to";
constexpr const char* kLuaConvertFromKey = "convert_from";

struct LuaClassSpec {
    const char* name;  // outlives the process (literal, static text or pinned interned name)
    LuaBoundClass* bound;
    LuaBoundClass* base = nullptr;
    LuaStorageKind storage = kLuaStorageObject;
    int32_t alignment = 8;
    LuaSizeOf size_of = nullptr;  // bytes of one instance, for constructible classes
    uintptr_t bound_part_offset = 0;  // where the ScriptBoundObject part lies (framework-ref classes)

    // Callbacks. Null ones get the storage kind's defaults.
    LuaToNative to_native = nullptr;
    LuaPush push = nullptr;
    LuaNewInstance new_instance = nullptr;
    LuaConstruct construct = nullptr;  // set: scripts may create instances
    int32_t ctor_arg_count = 0;
    LuaBind bind = nullptr;
    LuaDestruct destruct = nullptr;
    LuaInitDefault init_default = nullptr;
    int32_t value_size = 0;
    lua_CFunction finalizer = nullptr;  // collection handler in place of the default
    bool collectable = true;            // false: no collection entry (enumerations, abstract bases)
    bool trivial = false;

    LuaTypeIdentity identity = LuaTypeIdentity::kNone;
    uintptr_t (*read_identity)() = nullptr;  // for kFromInstance

    // A container class shared by several modules: registered once, later names become aliases.
    bool shared = false;

    std::span<const LuaMethod> methods = {};
    std::span<const LuaProperty> properties = {};
    void (*members)(LuaClassBuilder& builder) = nullptr;
    std::span<const LuaEnumValue> enum_values = {};
    const LuaEnumValue* enum_default = nullptr;  // stored before the table ends
    // Further names of enumeration values: each name refers to the value object of its value.
    std::span<const LuaEnumValue> enum_aliases = {};

    // Free functions go into a module table of this name in the namespace instead of a class.
    const char* module = nullptr;
    std::span<const LuaMethod> module_functions = {};
    // Integer constants of the module table, stored after its functions.
    std::span<const LuaConstant> module_constants = {};

    // Further classes to register first (besides the base).
    std::span<LuaBoundClass* const> prerequisites = {};

    // Integer constants of the class table, stored in order after the methods and properties.
    std::span<const LuaConstant> constants = {};
    // A table of texts stored in the class table under text_table_name (none while unnamed).
    const char* text_table_name = nullptr;
    std::span<const LuaTextEntry> text_table = {};

    // Adds the shared size method: under kLuaClassSizeKey, a method that returns `size_of()`.
    bool size_method = false;

    // Conversion tables (the other classes are registered first).
    std::span<const LuaConversion> converts_to = {};
    std::span<const LuaConversion> converts_from = {};

    // Functions kept in the class's auxiliary sub-table (under kLuaAuxiliaryKey) rather than
    // among its methods, so they are not taken for instance methods.
    std::span<const LuaMethod> auxiliary = {};

    // A handle class: the block its values name outside themselves (LuaReachedBlock).
    LuaReach reach = nullptr;
};

// The one key under which every class with auxiliary functions keeps their sub-table.
constexpr const char* kLuaAuxiliaryKey = "aux";

// The one key under which every class with a size method keeps it.
constexpr const char* kLuaClassSizeKey = "instance_size";
// The size method itself: pushes its closure's one upvalue (the instance size) as an integer.
int lua_class_size_method(lua_State* L);

// Runs a class's registration steps against the state of the context. The namespace table is on
// top of the stack; the stack is left as found.
void lua_register_class(LuaRegistrationContext* context, const LuaClassSpec& description);

// Registers a table of free functions (a module table) into the namespace.
void lua_register_module(lua_State* L, const char* module, std::span<const LuaMethod> functions,
                         std::span<const LuaConstant> constants = {});

// Makes sure the class's registration has run (base-first rule), through its registry slot.
void lua_require_class(LuaRegistrationContext* context, LuaBoundClass& bound);

template <const LuaClassSpec& Spec>
void lua_registration_thunk(LuaRegistrationContext* context) {
    lua_register_class(context, Spec);
}

// Appends the description's registration to the LuaClassRegistry from a static initialiser.
struct LuaClassRegistration {
    // A description that only names a shared class (an alias) keeps its own slot: the class's
    // slot stays the one of the description that builds it.
    LuaClassRegistration(LuaRegistrationFunction function, const LuaClassSpec& description,
                         std::source_location where = std::source_location::current()) {
        const bool alias_only = description.shared && !description.construct && description.methods.empty() &&
                                description.properties.empty() && !description.members;
        g_lua_class_registry.add(function, description.bound && !alias_only ? &description.bound->slot : &own_slot,
                                 where);
    }
    LuaClassRegistration(LuaRegistrationFunction function, LuaBoundClass& bound,
                         std::source_location where = std::source_location::current()) {
        g_lua_class_registry.add(function, &bound.slot, where);
    }
    // A description without a class (a module table only) keeps its slot in the registration itself.
    LuaClassRegistration(LuaRegistrationFunction function, LuaBoundClass* bound,
                         std::source_location where = std::source_location::current()) {
        g_lua_class_registry.add(function, bound ? &bound->slot : &own_slot, where);
    }
    LuaClassRegistration(LuaRegistrationFunction function, int32_t* slot,
                         std::source_location where = std::source_location::current()) {
        g_lua_class_registry.add(function, slot, where);
    }
    int32_t own_slot = 0;
};

#define LUA_CLASS_CONCAT2(a, b) a##b
#define LUA_CLASS_CONCAT(a, b) LUA_CLASS_CONCAT2(a, b)
// LUA_REGISTER_CLASS(kSpec): kSpec is a `const LuaClassSpec` with static storage in this file.
#define LUA_REGISTER_CLASS(description)                                                                    \
    static LuaClassRegistration LUA_CLASS_CONCAT(s_lua_registration_, __LINE__)(               \
        &lua_registration_thunk<description>, (description))

// ---------------------------------------------------------------------------------------------
// Value converters shared by many descriptors.
void* default_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out);
int default_push(lua_State* L, LuaClassDescriptor* d, const void* object);
void* default_new_instance(lua_State* L, LuaClassDescriptor* d, int32_t size, uintptr_t zero);
void* value_new_instance(lua_State* L, LuaClassDescriptor* d, int32_t size, uintptr_t zero);
void* value1_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out);
void* value4_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out);
void* value16_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out);
int value1_push(lua_State* L, LuaClassDescriptor* d, const void* object);
int value4_push(lua_State* L, LuaClassDescriptor* d, const void* object);
int value16_push(lua_State* L, LuaClassDescriptor* d, const void* object);
void empty_callback();
void empty_bind(lua_State*, LuaClassDescriptor*, void*, uintptr_t);
void empty_destruct(LuaClassDescriptor*, void*);
void release_name_slot(LuaClassDescriptor* d, void* object);
int finalize_thunk(lua_State* L);
// Whether the value at idx is the object whose finaliser the collector is running (the script
// machine's query, added by the engine's build of it). A class's finaliser sits in its class
// table, where a script can call it with any value, also one that something else still holds and
// points into: finalisers act only when the collector calls them for their own object.
extern "C" int lua_iscollectorfinalizing(lua_State* L, int idx);
// The host's namer of calls the calling instruction does not name, asked by the script machine's
// argument errors (also added by the engine's build of it; call_names.cpp).
extern "C" void lua_setcallnamer(const char* (*namer)(lua_State* L, int* method));

// Generic size/construct/destruct/copy callbacks for C++ types.
template <typename T>
int32_t lua_size_of() {
    return static_cast<int32_t>(sizeof(T));
}
template <typename T>
void lua_construct_default(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    new (object) T();
}
template <typename T>
void lua_destruct(LuaClassDescriptor*, void* object) {
    static_cast<T*>(object)->~T();
}
template <typename T>
void* lua_value_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out);
template <typename T>
int lua_value_push(lua_State* L, LuaClassDescriptor* d, const void* object);

// ---------------------------------------------------------------------------------------------
// The script-binding runtime.
struct ScriptBoundObject;

namespace LuaBinding {

// Userdata block: word 0 the native object's address (null once detached), word 1 the
// descriptor with bit 0 set when the object lives outside the userdata, bit 1 when the userdata's
// environment table holds the values it keeps (kept_values.h), bit 2 when it is a view that keeps
// its owner there; payload from byte 16.
constexpr uintptr_t kReferenceFlag = 1;
constexpr uintptr_t kKeptFlag = 2;
constexpr uintptr_t kViewFlag = 4;
constexpr uintptr_t kHeaderFlags = kReferenceFlag | kKeptFlag | kViewFlag;
constexpr int32_t payload_offset(int32_t alignment) { return ((alignment + 63) & -alignment) - 48; }
struct UserdataHeader {
    void* object;
    uintptr_t descriptor_word;
    LuaClassDescriptor* descriptor() const {
        return reinterpret_cast<LuaClassDescriptor*>(descriptor_word & ~kHeaderFlags);
    }
};
static_assert(sizeof(UserdataHeader) == 16);
inline unsigned char* payload(UserdataHeader* h) { return reinterpret_cast<unsigned char*>(h) + sizeof(UserdataHeader); }

// Entries of the type-identity table: {identity, descriptor}, indexed by type_index.
struct LuaTypeEntry {
    uintptr_t identity;
    LuaClassDescriptor* descriptor;
};
static_assert(sizeof(LuaTypeEntry) == 16);
// Type identity address -> descriptor, for at most 384 identities; the 385th is fatal. The key
// 0xFFFFFFFFFFFFFFFF marks a free slot.
using LuaTypeTable = FixedHashMap<FixedKeyU64, sizeof(LuaTypeEntry), 384>;
extern LuaTypeTable type_table;
LuaTypeEntry* type_entry(int32_t index);

// What a registration will store in a class table, so its tables are made at their size.
struct LuaClassSizes {
    int32_t fields = 0;  // class-table fields beyond the ones begin_class stores itself
    int32_t getters = 0;
    int32_t setters = 0;
    int32_t array = 0;   // the class table holds the integer keys 1..array (and perhaps 0)
};
// Makes the class table of the descriptor (light userdata on top; the base class table below it
// when has_base) and leaves it in their place. `name_at`, when not 0, is the absolute stack index
// of the class name already pushed as a string, so the name is not interned a second time. The
// name must outlive the process (a literal, static text or a pinned interned name): the
// descriptor keeps it as its registered name.
// `methods` are the class's functions, which scripts look up at every call: they are stored right
// after __index and __newindex, before the table's rarely read fields, and "new" (constructible)
// takes its node there too. Functions named like a field the registration stores itself are left
// for it to store after that field.
void begin_class(lua_State* L, const char* name, int has_base, const LuaClassSizes& sizes = {}, int name_at = 0,
                 std::span<const LuaMethod> methods = {}, bool constructible = false);
void finish_class_table(lua_State* L);
void register_class(lua_State* L, LuaClassDescriptor* d);
int32_t type_index(uintptr_t ignored, const uintptr_t* identity, bool* is_new);
LuaClassDescriptor* descriptor_for_identity(uintptr_t identity);

// Native value at arg when it is of the class or a derived one; else a script type error naming
// the class. The value is copied into out when out is set and the class copies values. Inside a
// bound call, a value whose bytes (or a handle's block) running jobs write is refused with the
// holder's reason (job_holds.h); while nothing is held that costs one load.
void* to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out);
// As to_native, but null (no error) for nil or a value of another class (a held value is refused
// as by to_native).
void* test_native(lua_State* L, LuaClassDescriptor* d, int arg);
// As test_native, for comparing which object a value refers to without reading it: what running
// jobs hold is not checked (job_holds.h).
void* native_identity(lua_State* L, LuaClassDescriptor* d, int arg);
// A reference to `object` that keeps the running function's argument 1 (a method's self): for a
// part of self, storage self owns, or memory that lives as long as the state. A pointer that came
// from any other argument, or into a container that can move its storage, takes the form below or
// an element view (kept_values.h).
int push_object(lua_State* L, LuaClassDescriptor* d, const void* object);
// The push of a reference given what it points into: `object` lies in the value at `owner_index`
// (a stack index), in storage that value owns, or is an object that value's object holds. The
// reference keeps that value alive and reads as destroyed once it is destroyed (released, or
// finalised by a script's own call). kStateOwned: memory the engine keeps for the state's whole
// life (a service's own record, a static table): the reference keeps nothing.
constexpr int kStateOwned = 0;
int push_object(lua_State* L, LuaClassDescriptor* d, const void* object, int owner_index);
inline int push_object(lua_State* L, LuaBoundClass& bound, const void* object, int owner_index) {
    return push_object(L, &bound.descriptor, object, owner_index);
}
void* new_instance(lua_State* L, LuaClassDescriptor* d, int32_t size, uintptr_t zero);
void* new_value(lua_State* L, LuaClassDescriptor* d, int32_t size, uintptr_t word);
int push_enum_value(lua_State* L, LuaClassDescriptor* d, int32_t value);
int finalize(lua_State* L);
// A new script value of the class that refers to `object` (memory outside the userdata, owned by
// whoever made it); returns the object.
void* new_reference_instance(lua_State* L, LuaClassDescriptor* d, void* object);
// Takes the object out of the script value at arg (a script type error as to_native): the value
// no longer reaches it and its collection leaves it alone; the caller owns the object.
void* take_native(lua_State* L, LuaClassDescriptor* d, int arg);
// Pushes the class table of a registered descriptor (nil when it has none).
void push_class_table(lua_State* L, const LuaClassDescriptor* d);
// The metatable of d's instances, made when the class's first instance is made: the class table's
// metamethods (its "__" keys) with __index, __newindex and __gc as the registration stored them
// (note_class_metamethod), out of scripts' reach (getmetatable still gives the class table, and
// the debug library's metatable functions give and change no bound value's metatable). forget_
// drops it, so that the next instance takes it afresh.
void push_instance_metatable(lua_State* L, LuaClassDescriptor* d);
void forget_instance_metatable(lua_State* L, LuaClassDescriptor* d);
// Drops every instance metatable made so far (the end of a state's bring-up: one an instance made
// while the classes registered took may lack what registrations stored after it).
void refresh_instance_metatables(lua_State* L);
// Records what a registration stores in d's class table under __index, __newindex or __gc
// (`key`: one of the three): `function` with `extra` (the collector's guarded finaliser), for the
// instances' metatable. A class's registration calls it through the binding core's own stores;
// code that stores one of the three in a class table itself calls it too.
void note_class_metamethod(LuaClassDescriptor* d, const char* key, lua_CFunction function, const void* extra = nullptr);
// Stores the value on top (popped) under `key` (__index, __newindex or __gc) in d's class table,
// just below it, and records it for the instances' metatable: for a metamethod a registration
// makes of its own (a wrap of the class's lookup), after the class is registered.
void store_class_metamethod(lua_State* L, LuaClassDescriptor* d, const char* key);
// The __gc closure of d stored in the class table on top (the finaliser checks its instance:
// finalize_thunk, or a class's own through the guard) and recorded for the instances' metatable.
void store_collector(lua_State* L, LuaClassDescriptor* d, lua_CFunction finalizer);
// Pushes the __gc closure the registration recorded for d (nil when none).
void push_collector(lua_State* L, const LuaClassDescriptor* d);
// The debug library's getmetatable and setmetatable kept from bound values: the first gives what
// getmetatable gives (the class table), the second refuses a bound value with a script error; and
// its setupvalue kept from native functions, whose upvalues (positions, addresses, callbacks) the
// engine's closures read as they stored them.
void guard_debug_metatables(lua_State* L);
// The name of the native function running at the top of L's stack: the one its calling
// instruction gives, else the one the script finds it under (a method of its first argument's
// class, or a function of a global table once an argument error has listed those), else null; it
// allocates nothing. Installed once in the script machine, the same look-up names the argument
// errors of calls the instruction does not name.
const char* call_name(lua_State* L);
void install_call_namer();
// Descriptor of the bound userdata at arg, or null.
LuaClassDescriptor* descriptor_of(lua_State* L, int arg);
// As descriptor_of, and for a table bound to an object (bind_to_table) the descriptor of its value.
LuaClassDescriptor* bound_descriptor_of(lua_State* L, int arg);
// Descriptor whose class table is the table at index, or null (any other value).
LuaClassDescriptor* class_table_descriptor(lua_State* L, int index);

// Script-bound objects.
// Pushes the object's script value as its most-derived registered class; `fallback` is used for
// an object whose own class is not registered (a subclass of a bound class). Making a new value
// allocates, and the collector step an allocation runs may call a finaliser that destroys the
// object (its owner emptied from a __gc): the value pushed then reads as destroyed. True when the
// pushed value refers to the object, which is then still alive; false (nil or a destroyed value
// pushed) when not, and the caller must not touch the object again.
bool push_bound(ScriptBoundObject* object, lua_State* L, LuaClassDescriptor* fallback = nullptr);
void bind_new(ScriptBoundObject* object, lua_State* L, int index, uintptr_t word);
// Pushes the object's live script value and returns true; pushes nothing and returns false when it
// has none (none was made, or the collector has picked it). Never makes a value, never allocates.
bool push_bound_value(ScriptBoundObject* object, lua_State* L);
// Makes the script table at `table` the script side of a newly made object: every converter given
// the table finds the object, as of class d (or its most-derived registered class below d). The
// table does not keep the object alive; the object's destruction (or a later binding to another
// table) unbinds it, after which the table is a plain table again.
void bind_to_table(ScriptBoundObject* object, LuaStackRef table, LuaClassDescriptor* d);
void unbind_table(ScriptBoundObject* object);
void* new_bound_instance(lua_State* L, int32_t size, LuaClassDescriptor* d, uintptr_t word);
// The userdata of new_bound_instance for an object in memory the caller allocated (objects whose
// memory comes from an allocator of their own); returns the memory.
void* new_bound_instance_in(lua_State* L, LuaClassDescriptor* d, void* memory);
void detach(ScriptBoundObject* object);
// Gives a collected bound userdata's handle back to the free stack.
void release_bound_handle(uint16_t handle);
// The complete object the script value of a handle reaches, or null (the handle is free, or its
// object has been destroyed and detached).
void* bound_object(uint16_t handle);
void pin(ScriptBoundObject* object);
void unpin(ScriptBoundObject* object);

// Registry references: -1 means none.
void store_ref(lua_State* L, int index, int* slot);
void release_ref(lua_State* L, int* slot);
void push_ref(lua_State* L, int ref);
void assign_slot(lua_State* L, int index, int* slot);

// A script's text interned (the caller owns one reference). When the string pool cannot take
// it, a full collection gives back the names of dropped values and it is tried once more; then
// a script error "<class or function>: not enough memory for the name of N bytes" (the pool as
// it was).
NameHandle* intern_script_name(lua_State* L, const char* text, size_t length);
inline NameHandle* intern_script_name(lua_State* L, const char* text) {
    return intern_script_name(L, text, std::strlen(text));
}
// Names a bound call may intern from one text argument (the engine code behind it interns the
// text, and may intern a few names made from it).
constexpr size_t kNameRoomPerArgument = 16;
// Makes the string pool's table hold kNameRoomPerArgument more names without growing, after a
// full collection and once more where needed; else a script error "<class or function>: not
// enough memory for the table of names".
void make_name_room(lua_State* L);
// The string at arg interned into the slot, releasing the old name.
void read_name_arg(lua_State* L, int arg, NameHandle** slot);
// A string argument as a NameArg (raw text owned by the script state), with room made in the
// string pool's table for the names the call may intern from it.
NameArg check_name_arg(lua_State* L, int arg);

// Number of classes registered into the current state.
int32_t registered_class_count();

// Forgets every per-state table (a new state is being brought up) and makes the new ones.
void reset_state_tables();
void install_state_tables(lua_State* L);

// Object of any bound class at arg (its class in *d when d is set); anything else is a script type
// error naming "bound object", a destroyed object a script error. Readers of raw objects go through
// it, so a foreign userdata is never read; a held value is refused as by to_native.
void* any_native(lua_State* L, int arg, LuaClassDescriptor** d = nullptr);
// As any_native, but null for nil or none.
void* optional_any_native(lua_State* L, int arg, LuaClassDescriptor** d = nullptr);

// A new script value of the class that owns `object` (memory outside the userdata): collecting
// the value destroys the object through the class's destruct callback (the class needs one),
// `release_owned` earlier. A null object pushes nil.
int push_owned(lua_State* L, LuaClassDescriptor* d, void* object);
// Takes the object out of the owning script value at arg (made by push_owned, or an instance
// holding its object) and destroys it with the class's destruct callback; later calls on the
// value are script errors and its collection leaves it alone. Nil and a value already released do
// nothing; a value that only refers to an object owned elsewhere is a script argument error.
void release_owned(lua_State* L, LuaClassDescriptor* d, int arg);
// Takes the object out of the owning script value at arg (made by push_owned) for the caller, who
// destroys it from now on; the value goes on referring to it. Null, with nothing changed, when the
// value owns no object outside itself (it refers to one owned elsewhere, or holds its object
// inside). Anything but a value of class d is a script type error.
void* take_owned(lua_State* L, LuaClassDescriptor* d, int arg);

}  // namespace LuaBinding

// The object at argument 1 of a method, as T.
template <typename T>
T* lua_self(lua_State* L, LuaBoundClass& bound) {
    return static_cast<T*>(LuaBinding::to_native(L, &bound.descriptor, 1, nullptr));
}

// The object at arg as T, for a call that writes through it (an out argument: a value whose fields
// the call sets): refused while running jobs hold any byte of it or of the block it reaches, what
// they only read included, as a member write into it is. Every other conversion of an argument
// only refuses what running jobs write (job_holds.h).
template <typename T>
T* lua_out_native(lua_State* L, LuaBoundClass& bound, int arg) {
    return static_cast<T*>(lua_out_arg(L, &bound.descriptor, arg));
}

// The object at arg as T, or null when the argument is nil or none; another value is a script type
// error naming the class.
template <typename T>
T* lua_optional_native(lua_State* L, LuaBoundClass& bound, int arg) {
    return lua_isnoneornil(L, arg) ? nullptr : static_cast<T*>(LuaBinding::to_native(L, &bound.descriptor, arg, nullptr));
}

// ---------------------------------------------------------------------------------------------
// Checked integer arguments and members: every script number that becomes a native integer is
// read here. A number is taken toward zero (as the script machine's own integer reads do); one
// whose integral part lies outside [lo, hi] (NaN and the infinities have none), or that is not a
// number at all, is a script argument error naming the position and the range, so no argument
// ever wraps and none reaches a conversion the processor cannot make.
[[noreturn]] void lua_integer_range_error(lua_State* L, int arg, lua_Number n, int64_t lo, int64_t hi);
// The same error for a number that is no argument (a length a metamethod gave, a key, a field),
// named by `what`.
[[noreturn]] void lua_integer_range_error(lua_State* L, const char* what, lua_Number n, int64_t lo, int64_t hi);
// Whether n, taken toward zero, is an integer from lo to hi; *out is that integer when it is.
inline bool lua_number_in_range(lua_Number n, int64_t lo, int64_t hi, int64_t* out) {
    return number_in_range(n, lo, hi, out);
}
// A number already read, as an integer from lo to hi; anything else the error at arg or `what`.
inline int64_t lua_number_to_integer(lua_State* L, int arg, lua_Number n, int64_t lo = INT64_MIN,
                                     int64_t hi = INT64_MAX) {
    int64_t v;
    if (lua_number_in_range(n, lo, hi, &v)) return v;
    lua_integer_range_error(L, arg, n, lo, hi);
}
inline int64_t lua_number_to_integer(lua_State* L, const char* what, lua_Number n, int64_t lo = INT64_MIN,
                                     int64_t hi = INT64_MAX) {
    int64_t v;
    if (lua_number_in_range(n, lo, hi, &v)) return v;
    lua_integer_range_error(L, what, n, lo, hi);
}
// The integer argument at arg, from lo to hi (by default any 64-bit integer: members that keep
// the low bits of what they are given take that much and no more).
inline int64_t lua_check_integer(lua_State* L, int arg, int64_t lo = INT64_MIN, int64_t hi = INT64_MAX) {
    return lua_number_to_integer(L, arg, luaL_checknumber(L, arg), lo, hi);
}
// The script library's own integer reads turn what no 64-bit integer holds (NaN, the infinities,
// 2^63 and beyond) into whatever the processor's conversion gives, which the engine's code would
// then take as a real value. Every engine file reads its integer arguments through this header,
// so those reads are the checked one: any 64-bit integer, as the library's; anything else a script
// argument error naming the position and the range.
#define luaL_checkinteger(L, arg) (static_cast<lua_Integer>(lua_check_integer((L), (arg))))
#define luaL_optinteger(L, arg, fallback) \
    (lua_isnoneornil((L), (arg)) ? static_cast<lua_Integer>(fallback) : luaL_checkinteger((L), (arg)))
// A quantity a script gives in larger units than the integer that holds it (seconds held as
// microseconds, units as thousandths): `scaled` is the number at arg scaled as the conversion
// computes it, so the check sees the very value converted. It must be an integer from lo to hi;
// anything else is a script argument error naming the range in the script's own units.
[[noreturn]] void lua_number_range_error(lua_State* L, int arg, lua_Number lo, lua_Number hi);
inline int64_t lua_scaled_to_integer(lua_State* L, int arg, lua_Number scaled, lua_Number scale, int64_t lo, int64_t hi) {
    int64_t v;
    if (lua_number_in_range(scaled, lo, hi, &v)) return v;
    lua_number_range_error(L, arg, static_cast<lua_Number>(lo) / scale, static_cast<lua_Number>(hi) / scale);
}
// Whether n, taken toward zero, is an int32 from lo to hi; *out is that integer when it is. The
// int32 range is exact in a double, so two comparisons make the conversion defined; the bounds are
// then compared with the integer itself, since a fraction between -1 and 1 becomes 0 (0.5 is no
// position 1 .. n, -0.5 not below 0).
inline bool lua_number_in_int32(lua_Number n, int32_t lo, int32_t hi, int32_t* out) {
    const bool converts = n > -2147483649.0 && n < 2147483648.0;
    *out = converts ? static_cast<int32_t>(n) : 0;
    return converts && *out >= lo && *out <= hi;
}
// The 32-bit form, which every int32 argument takes.
inline int32_t lua_check_int32(lua_State* L, int arg, int32_t lo = INT32_MIN, int32_t hi = INT32_MAX) {
    const lua_Number n = luaL_checknumber(L, arg);
    int32_t v;
    if (lua_number_in_int32(n, lo, hi, &v)) return v;
    lua_integer_range_error(L, arg, n, lo, hi);
}
// Any 64-bit integer argument, held at the int32 bounds where it passes them: for a callee that
// answers every int32 outside its own range alike (an index past the end, a code that is none),
// so that 2^32 is past the end too and not index 0; NaN and the infinities are refused as
// lua_check_integer refuses them.
inline int32_t lua_check_int32_saturated(lua_State* L, int arg) {
    return saturating_narrow<int32_t>(static_cast<int64_t>(lua_check_integer(L, arg)));
}
// As lua_check_int32, with `fallback` for nil or none.
inline int32_t lua_opt_int32(lua_State* L, int arg, int32_t fallback, int32_t lo = INT32_MIN, int32_t hi = INT32_MAX) {
    return lua_isnoneornil(L, arg) ? fallback : lua_check_int32(L, arg, lo, hi);
}
// A 32-bit pattern (a key or a mask): any integer from INT32_MIN to UINT32_MAX, the unsigned half
// read as its two's-complement int32; anything beyond 32 bits is a script argument error.
inline int32_t lua_check_bits32(lua_State* L, int arg) {
    const lua_Number n = luaL_checknumber(L, arg);
    if (n > -2147483649.0 && n < 4294967296.0)
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(n)));
    lua_integer_range_error(L, arg, n, INT32_MIN, UINT32_MAX);
}
// A 1-based script position as a 0-based native index (position 0 gives -1, as callers that
// take -1 for "none" expect); the subtraction never wraps. Callers still check the index against
// their own count.
inline int32_t lua_check_position(lua_State* L, int arg) { return lua_check_int32(L, arg, INT32_MIN + 1) - 1; }
// A 1-based position within 1 .. count as a 0-based index; anything else a script argument error.
inline int32_t lua_check_position(lua_State* L, int arg, int32_t count) { return lua_check_int32(L, arg, 1, count) - 1; }
// An enumeration value or a code given as a plain number where its value object would do too (the
// caller reads the object): the number at `index` is checked as the number it is against [lo, hi]
// before it is narrowed, so 2^32 is no value 0 and NaN none at all; a fraction is taken toward
// zero, as every integer argument is. Outside, `outside` (a value the caller's own check refuses or
// reads as none), or with lua_check_enum_number the argument error `what`, the caller's text
// naming the range.
inline int32_t lua_enum_number(lua_State* L, int index, int32_t lo, int32_t hi, int32_t outside) {
    int32_t v;
    return lua_number_in_int32(lua_tonumber(L, index), lo, hi, &v) ? v : outside;
}
inline int32_t lua_check_enum_number(lua_State* L, int arg, int32_t lo, int32_t hi, const char* what) {
    int32_t v;
    if (!lua_number_in_int32(lua_tonumber(L, arg), lo, hi, &v)) luaL_argerror(L, arg, what);
    return v;
}
// An argument of a one-byte enumeration: its value object or a plain number, checked against
// [0, limit); outside, the argument error `what`.
inline int32_t lua_check_enum_byte(lua_State* L, int arg, LuaBoundClass& bound, int32_t limit, const char* what) {
    if (lua_type(L, arg) == LUA_TNUMBER) return lua_check_enum_number(L, arg, 0, limit - 1, what);
    const int32_t v = *static_cast<const uint8_t*>(LuaBinding::to_native(L, &bound.descriptor, arg, nullptr));
    if (v >= limit) luaL_argerror(L, arg, what);
    return v;
}
// A number that is no argument (a field of a table, a table key, what a script callback returned)
// as an int32 from lo to hi, taken toward zero as arguments are; past either bound, NaN or an
// infinity is the script error naming `what` and the range. A value that is no number reads as 0,
// as the script machine's own integer conversion reads it.
inline int32_t lua_to_int32(lua_State* L, int index, const char* what, int32_t lo = INT32_MIN, int32_t hi = INT32_MAX) {
    const lua_Number n = lua_tonumber(L, index);
    int32_t v;
    if (lua_number_in_int32(n, lo, hi, &v)) return v;
    lua_integer_range_error(L, what, n, lo, hi);
}
// The same for a field of the table argument at arg (or of a table inside it): the error is that
// argument's, naming its position, the field (`what`) and the range.
[[noreturn]] void lua_field_range_error(lua_State* L, int arg, const char* what, lua_Number n, int64_t lo, int64_t hi);
inline int32_t lua_field_int32(lua_State* L, int index, int arg, const char* what, int32_t lo = INT32_MIN,
                               int32_t hi = INT32_MAX) {
    const lua_Number n = lua_tonumber(L, index);
    int32_t v;
    if (lua_number_in_int32(n, lo, hi, &v)) return v;
    lua_field_range_error(L, arg, what, n, lo, hi);
}

// A clock's step (the seconds since its last update), which the clock adds to the times it counts
// toward its time-outs: any number a float holds. NaN, an infinity or a number past the float
// range would leave those times there for good (a member heard a moment ago read as silent for
// ever), so it is a script argument error naming the range.
inline float lua_check_time_step(lua_State* L, int arg) {
    constexpr lua_Number kMax = 3.4028234663852886e+38;  // the largest finite float
    const lua_Number n = luaL_checknumber(L, arg);
    if (n >= -kMax && n <= kMax) return static_cast<float>(n);
    lua_number_range_error(L, arg, -kMax, kMax);
}

// ---------------------------------------------------------------------------------------------
// Checked member writes: every number a script assigns to an integer or float member is read
// here, as arguments are read above, but more strictly: a member holds exactly what was written
// or refuses it. An integer member takes an integer from lo to hi; a fraction, NaN, an infinity or
// a value past either bound is a script error naming the member (the key being assigned, or
// `name`) and its range, and the member keeps its value. A float member takes any number a float
// holds (NaN and the infinities among them); a finite number past the float range is refused the
// same way. A value that is no number is the usual type error.
[[noreturn]] void lua_member_integer_error(lua_State* L, int arg, lua_Number n, int64_t lo, int64_t hi, const char* name);
[[noreturn]] void lua_member_float_error(lua_State* L, int arg, lua_Number n, const char* name);
inline int64_t lua_check_member_integer(lua_State* L, int arg, int64_t lo, int64_t hi, const char* name = nullptr) {
    const lua_Number n = luaL_checknumber(L, arg);
    int64_t v;
    // Bounds a double holds exactly (every member of 32 bits or fewer) decide with two comparisons.
    constexpr int64_t kExact = int64_t{1} << 53;
    if (lo >= -kExact && hi <= kExact) {
        if (n >= static_cast<lua_Number>(lo) && n <= static_cast<lua_Number>(hi)) {
            v = static_cast<int64_t>(n);
            if (static_cast<lua_Number>(v) == n) return v;
        }
    } else if (lua_number_in_range(n, lo, hi, &v) && static_cast<lua_Number>(v) == n) {
        return v;
    }
    lua_member_integer_error(L, arg, n, lo, hi, name);
}
inline float lua_check_member_float(lua_State* L, int arg, const char* name = nullptr) {
    constexpr lua_Number kMax = 3.4028234663852886e+38;  // the largest finite float
    const lua_Number n = luaL_checknumber(L, arg);
    // Infinities convert as they are; a finite number past the largest float has no float.
    if ((n > kMax || n < -kMax) && n - n == n - n) lua_member_float_error(L, arg, n, name);
    return static_cast<float>(n);
}
// A member of integer type T (8 to 32 bits) or float: the checked conversion of its type.
template <typename T>
T lua_check_member(lua_State* L, int arg, const char* name = nullptr) {
    if constexpr (std::is_floating_point_v<T>) {
        static_assert(sizeof(T) == 4, "double members take any number");
        return lua_check_member_float(L, arg, name);
    } else {
        static_assert(std::is_integral_v<T> && sizeof(T) <= 4);
        return static_cast<T>(lua_check_member_integer(L, arg, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), name));
    }
}

template <typename T>
void* lua_value_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out) {
    void* p = LuaBinding::to_native(L, d, arg, nullptr);
    if (out && p) *static_cast<T*>(out) = *static_cast<const T*>(p);
    return p;
}

template <typename T>
int lua_value_push(lua_State* L, LuaClassDescriptor* d, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    // Copied before the value is made: the allocation's collector step may run a finaliser that
    // frees what `object` points into (an element of a list the finaliser clears).
    T copy(*static_cast<const T*>(object));
    void* p = LuaBinding::new_value(L, d, static_cast<int32_t>(sizeof(T)), 0);
    new (p) T(std::move(copy));
    return 1;
}

// The description of a plain value class of C++ type T, with what every such class says the same
// way: its values live in their userdata, are copied in and out through T's copy and are sized by
// T, and need no destruction unless the class gives a destructor. The class adds its name, bound
// class, alignment, construction, destructor, members, methods and prerequisites.
template <typename T>
constexpr LuaClassSpec lua_value_class(LuaClassSpec description) {
    description.storage = kLuaStorageValue;
    description.size_of = lua_size_of<T>;
    description.to_native = lua_value_to_native<T>;
    description.push = lua_value_push<T>;
    description.trivial = true;  // a destructor the class gives still makes its values non-trivial
    return description;
}
// As lua_value_class, for a class whose scripts make new values of T default-constructed.
template <typename T>
constexpr LuaClassSpec lua_constructible_value_class(LuaClassSpec description) {
    description.construct = lua_construct_default<T>;
    return lua_value_class<T>(description);
}
