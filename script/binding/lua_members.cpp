// Member tables, the class builder and the shared member callbacks.
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/member_kinds.h"
#include "script/binding/script_bound_object.h"
#include "script/binding/value_classes.h"

// Keeps, for each bound class, a table from the hash of a member's name to an entry with the
// field's offset and the callbacks that store and push it. A builder first copies the base class's
// entries, then the registration adds its own, so a name used again replaces the inherited entry.
// The callbacks at the end of the chain work on the bare address of a field: a setter reads the
// script value at a stack index and returns 0, a pusher leaves one value on the stack and returns
// 1. Entries own a reference to their name, which the descriptor's destructor gives back.
void LuaMemberEntry::init(LuaMemberEntry* entry, const int32_t* key) {
    entry->key = *key;
    // The previous name is overwritten without a release, so this is only for a slot that owns no
    // name yet; entry_for resets an occupied slot itself.
    entry->name = name_add_ref(StringPool::instance().empty());
    entry->set = nullptr;
    entry->push = nullptr;
    entry->offset = -1;
    entry->plain = 0;
}

// Returns the entry for the key in its blank state whether it is new or reused, so no callback or
// offset of an earlier registration survives in it. The result is null when the table cannot take
// the key.
LuaMemberEntry* LuaMemberTable::entry_for(const int32_t* key) {
    bool found = false;
    int32_t i = find_or_insert(key, &found);
    if (i < 0) return nullptr;
    LuaMemberEntry* e = entry_at(i);
    if (found) {
        // The occupied slot still owns a reference to its old name, which would leak if it were
        // simply overwritten.
        name_release(e->name);
        e->name = name_add_ref(StringPool::instance().empty());
        e->set = nullptr;
        e->push = nullptr;
        e->offset = -1;
        e->plain = 0;
    } else {
        LuaMemberEntry::init(e, key);
    }
    return e;
}

// Fills an entry in one step from values that are already complete, as when a base member is
// inherited. The entry takes its own reference to the name, so the source keeps the one it had.
// False means the key could not be stored and nothing was changed.
bool LuaMemberTable::assign(const int32_t* key, const Source& source) {
    bool found = false;
    int32_t i = find_or_insert(key, &found);
    if (i < 0) return false;
    LuaMemberEntry* e = entry_at(i);
    if (found) name_release(e->name);
    else e->key = *key;
    e->name = name_add_ref(source.name);
    e->set = source.set;
    e->push = source.push;
    e->offset = source.offset;
    e->plain = source.plain;
    return true;
}

// Starts with null callbacks and storage kind kLuaStorageUnset; the registration fills these in
// step by step, so code that depends on the kind must run after the registration has set it.
LuaClassDescriptor::LuaClassDescriptor()
    : to_native(nullptr), push(nullptr), size_of(nullptr), new_instance(nullptr), construct(nullptr), bind(nullptr),
      destruct(nullptr), init_default(nullptr), class_ref(0), type_identity(0), registered_name(nullptr),
      registered(0), ctor_arg_count(0), value_size(0), alignment(0), storage_kind(kLuaStorageUnset), base(nullptr),
      class_table(nullptr), reserved1(0), reserved_byte(0), trivial(0), instance_metatable_ref(0),
      registered_index(nullptr), registered_newindex(nullptr), registered_collector(nullptr), collector_extra(nullptr),
      reach(nullptr) {
    // init supplies the empty key, the growth step and the entry size, so it has to come before
    // reserve makes room for entries.
    members.init(kLuaMemberEmptyKey, kLuaMemberGrowStep, static_cast<int32_t>(sizeof(LuaMemberEntry)));
    members.reserve(kLuaMemberInitialLimit);
}

LuaClassDescriptor::~LuaClassDescriptor() {
    // A table that never held a member has nothing to release: it is left as it is, so the exit
    // does not walk the slots of every class without members.
    if (members.fields.count == 0 && members.uses_inline_storage()) return;
    if (members.entries) {
        for (int32_t i = 0; i < members.fields.capacity; ++i) {
            LuaMemberEntry* e = members.entry_at(i);
            // A slot with the empty key holds no member, so its name field must not be released.
            if (e->key == members.fields.empty_key) continue;
            name_release_and_clear(e->name);
            // Marking the slot empty after its name is released keeps the same entry from being
            // taken for a live one again.
            e->key = members.fields.empty_key;
        }
    }
    // The storage goes last, because the walk above reads the names out of it.
    members.release();
}

// ---------------------------------------------------------------------------------------------

LuaClassBuilder::LuaClassBuilder(lua_State* state, LuaClassDescriptor* d, LuaClassDescriptor* base_descriptor)
    : L(state), descriptor(d), base(base_descriptor) {
    // Copying happens here, in the constructor, so the base's members must be registered before a
    // derived class's builder is made; members added to the base afterwards do not reach the
    // derived class.
    if (!base) return;
    const LuaMemberTable& from = base->members;
    for (int32_t i = 0; i < from.fields.capacity && from.entries; ++i) {
        const LuaMemberEntry* e = from.entry_at(i);
        if (e->key == from.fields.empty_key) continue;
        // Offsets are copied unchanged. assign takes a separate name reference for the derived
        // table, so each descriptor can release its own entries regardless of the other.
        if (!d->members.assign(&e->key, {e->name, e->set, e->push, e->offset, e->plain})) fatal_error("member table: an inherited member cannot be stored");
    }
}

namespace {
// Hashes the name to its key, obtains a blank entry and fills it in. Registering a name a second
// time, or one inherited from the base, therefore leaves only the latest offset and callbacks.
LuaMemberEntry* store_member(LuaClassDescriptor* d, const char* name, int32_t offset, LuaMemberSet set,
                             LuaMemberPush push) {
    const size_t length = std::strlen(name);
    const int32_t key = static_cast<int32_t>(hash_name32(name, length));
    LuaMemberEntry* e = d->members.entry_for(&key);
    // A name hashing to the empty key cannot be stored; a registration with one is a fault.
    if (!e) fatal_error("member table: a member name hashes to the empty key");
    e->offset = offset;
    e->push = push;
    e->set = set;
    NameHandle* interned = StringPool::instance().intern(name, static_cast<uint32_t>(length));
    // entry_for left a counted reference to the empty name here. It is released, and the handle
    // intern returned is stored without a further add_ref.
    name_release(e->name);
    e->name = interned;
    e->plain = 0;
    return e;
}
}  // namespace

LuaClassBuilder& LuaClassBuilder::add_member(const char* name, int32_t offset, LuaMemberSet set, LuaMemberPush push) {
    store_member(descriptor, name, offset, set, push);
    return *this;
}

// Differs from add_member only in the flag, which must be raised after store_member because that
// clears it.
LuaClassBuilder& LuaClassBuilder::add_plain_member(const char* name, int32_t offset, LuaMemberSet set,
                                                   LuaMemberPush push) {
    store_member(descriptor, name, offset, set, push)->plain = 1;
    return *this;
}

// The typed registrations pair an offset with the setter and pusher for one field layout; the
// callbacks trust that the offset really leads to that layout. A readonly variant passes a null
// setter and keeps the same pusher.
LuaClassBuilder& LuaClassBuilder::add_int32_field(const char* n, int32_t o) { return add_plain_member(n, o, set_int32_field, push_int32_field); }
LuaClassBuilder& LuaClassBuilder::add_int32_field_readonly(const char* n, int32_t o) { return add_plain_member(n, o, nullptr, push_int32_field); }
LuaClassBuilder& LuaClassBuilder::add_uint32_field(const char* n, int32_t o) { return add_plain_member(n, o, set_uint32_field, push_uint32_field); }
LuaClassBuilder& LuaClassBuilder::add_uint32_field_readonly(const char* n, int32_t o) { return add_plain_member(n, o, nullptr, push_uint32_field); }
LuaClassBuilder& LuaClassBuilder::add_float_field(const char* n, int32_t o) { return add_plain_member(n, o, set_float_field, push_float_field); }
LuaClassBuilder& LuaClassBuilder::add_float_field_readonly(const char* n, int32_t o) { return add_plain_member(n, o, nullptr, push_float_field); }
LuaClassBuilder& LuaClassBuilder::add_double_field_readonly(const char* n, int32_t o) { return add_plain_member(n, o, nullptr, push_double_field); }
LuaClassBuilder& LuaClassBuilder::add_uint8_field(const char* n, int32_t o) { return add_plain_member(n, o, set_uint8_field, push_uint8_field); }
LuaClassBuilder& LuaClassBuilder::add_uint8_field_readonly(const char* n, int32_t o) { return add_plain_member(n, o, nullptr, push_uint8_field); }
LuaClassBuilder& LuaClassBuilder::add_uint16_field(const char* n, int32_t o) { return add_plain_member(n, o, set_uint16_field, push_uint16_field); }
LuaClassBuilder& LuaClassBuilder::add_uint16_field_readonly(const char* n, int32_t o) { return add_plain_member(n, o, nullptr, push_uint16_field); }
LuaClassBuilder& LuaClassBuilder::add_bool_field(const char* n, int32_t o) { return add_plain_member(n, o, set_bool_field, push_bool_field); }
LuaClassBuilder& LuaClassBuilder::add_bool_field_readonly(const char* n, int32_t o) { return add_plain_member(n, o, nullptr, push_bool_field); }
LuaClassBuilder& LuaClassBuilder::add_name_field(const char* n, int32_t o) { return add_plain_member(n, o, set_name_field, push_name_field); }
LuaClassBuilder& LuaClassBuilder::add_name_field_readonly(const char* n, int32_t o) { return add_plain_member(n, o, nullptr, push_name_field); }
// Shares its callbacks with add_entity_field: the field is one byte in which 128 stands for no
// value and reads as nil.
LuaClassBuilder& LuaClassBuilder::add_optional_int8_field(const char* n, int32_t o) { return add_plain_member(n, o, set_small_int_field, push_small_int_field); }
LuaClassBuilder& LuaClassBuilder::add_script_ref_field(const char* n, int32_t o) { return add_plain_member(n, o, set_script_ref_field, push_script_ref_field); }
LuaClassBuilder& LuaClassBuilder::add_callback_field(const char* n, int32_t o) {
    // storage_kind must already be set at this point. lua_register_class assigns it before it runs
    // the members callback; with the kind still unset this check would stop the registration.
    if (descriptor->storage_kind != kLuaStorageFrameworkRef)
        fatal_error("class registration: a callback field on a class that is not built on ScriptBoundObject");
    return add_plain_member(n, o, set_callback_field, push_callback_field);
}
LuaClassBuilder& LuaClassBuilder::add_name_arg_field_readonly(const char* n, int32_t o) { return add_plain_member(n, o, nullptr, push_name_arg_field); }

namespace {

// The presence byte of an optional member lies right after its value.
template <size_t ValueSize>
bool present(const void* field) {
    // The value's size is also the flag's offset: an optional float has its value in bytes 0 to 3
    // and the flag in byte 4, an optional bool has them in bytes 0 and 1.
    return static_cast<const unsigned char*>(field)[ValueSize] != 0;
}
template <size_t ValueSize>
void set_presence(void* field, bool value) {
    static_cast<unsigned char*>(field)[ValueSize] = value ? 1 : 0;
}

// Nil or a missing argument clears only the flag; the old four value bytes stay but are no longer
// read by push_optional_float.
int set_optional_float(lua_State* L, int arg, void* field) {
    if (lua_isnoneornil(L, arg)) {
        set_presence<4>(field, false);
        return 0;
    }
    // The value is converted before anything is written, so an error raised here leaves both the
    // old value and its flag in place.
    const float v = lua_check_member_float(L, arg);
    std::memcpy(field, &v, 4);
    set_presence<4>(field, true);
    return 0;
}
int push_optional_float(lua_State* L, const void* field) {
    if (!present<4>(field)) {
        lua_pushnil(L);
        return 1;
    }
    return push_float_field(L, field);
}

// Accepts a value of any type. Nil writes 0, 0 to the value and flag bytes, false writes 0, 1 and
// true writes 1, 1, so false and unset stay distinct; the number 0 counts as true in Lua.
int set_optional_bool(lua_State* L, int arg, void* field) {
    const bool given = !lua_isnoneornil(L, arg);
    static_cast<unsigned char*>(field)[0] = given && lua_toboolean(L, arg) ? 1 : 0;
    set_presence<1>(field, given);
    return 0;
}
int push_optional_bool(lua_State* L, const void* field) {
    if (!present<1>(field)) lua_pushnil(L);
    else lua_pushboolean(L, static_cast<const unsigned char*>(field)[0] != 0);
    return 1;
}

}  // namespace

LuaClassBuilder& LuaClassBuilder::add_optional_int32_field(const char* n, int32_t o) { return add_plain_member(n, o, set_optional_int_member, push_optional_int_member); }
LuaClassBuilder& LuaClassBuilder::add_optional_bool_field(const char* n, int32_t o) { return add_plain_member(n, o, set_optional_bool, push_optional_bool); }
LuaClassBuilder& LuaClassBuilder::add_optional_float(const char* n, int32_t o) { return add_plain_member(n, o, set_optional_float, push_optional_float); }
// The shapes the gameplay member kinds share: one set/push pair each (member_kinds.cpp).
LuaClassBuilder& LuaClassBuilder::add_optional_name(const char* n, int32_t o) { return add_plain_member(n, o, set_optional_name_member, push_optional_name_member); }
LuaClassBuilder& LuaClassBuilder::add_vec2_field(const char* n, int32_t o) { return add_plain_member(n, o, set_vec2_member, push_vec2_member); }
LuaClassBuilder& LuaClassBuilder::add_vec2_field_readonly(const char* n, int32_t o) { return add_plain_member(n, o, nullptr, push_vec2_member); }
LuaClassBuilder& LuaClassBuilder::add_optional_vec2_readonly(const char* n, int32_t o) { return add_plain_member(n, o, nullptr, push_optional_vec2_member); }
LuaClassBuilder& LuaClassBuilder::add_tick_field(const char* n, int32_t o) { return add_plain_member(n, o, set_ticktime_member, push_ticktime_member); }
LuaClassBuilder& LuaClassBuilder::add_tick_field_readonly(const char* n, int32_t o) { return add_plain_member(n, o, nullptr, push_ticktime_member); }
LuaClassBuilder& LuaClassBuilder::add_optional_tick(const char* n, int32_t o) { return add_plain_member(n, o, set_optional_ticktime_member, push_optional_ticktime_member); }
LuaClassBuilder& LuaClassBuilder::add_optional_tick_readonly(const char* n, int32_t o) { return add_plain_member(n, o, nullptr, push_optional_ticktime_member); }
LuaClassBuilder& LuaClassBuilder::add_entity_field(const char* n, int32_t o) { return add_plain_member(n, o, set_small_int_field, push_small_int_field); }

// ---------------------------------------------------------------------------------------------

namespace {
// The member a set callback is storing: the key of the assignment under way (an instance's
// __newindex has the object, the key and the value on its stack), or null when the value came
// from elsewhere.
const char* member_being_set(lua_State* L, int arg) {
    // The type is tested before lua_tostring because that call converts a number in place, which
    // would alter the key on the stack.
    return arg == LuaBinding::kMemberValueIndex && lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
}
// Names the member from the caller's argument if given, else from the assignment under way; with
// neither, the error refers to the argument's position instead. Both Lua error calls leave by a
// non-local exit, so control does not return to the setter.
[[noreturn]] void member_error(lua_State* L, int arg, const char* name, const char* text) {
    if (!name) name = member_being_set(L, arg);
    if (!name) luaL_argerror(L, arg, text);
    luaL_error(L, "%s: %s", name, text);
    // luaL_error is declared as returning int, so the compiler has to be told that this point is
    // not reached.
    __builtin_unreachable();
}

// The shortest text that reads back as n (2.7, not 2.7000000000000002).
void format_written(char (&out)[32], lua_Number n) {
    // Tries 15, 16, then 17 significant digits, and 17 are enough for any double. 2.7 succeeds at
    // 15, while 0.1 + 0.2 gives 0.3 at 15 and 16 and needs 17 for 0.30000000000000004.
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(out, sizeof out, "%.*g", digits, n);
        // NaN compares unequal even to itself, so the second test ends the loop for it at once.
        if (std::strtod(out, nullptr) == n || n != n) return;
    }
}
}  // namespace

// The bounds are 64-bit so that one function can report signed and unsigned ranges alike, such as
// set_word32_field's -2147483648 to 4294967295.
void lua_member_integer_error(lua_State* L, int arg, lua_Number n, int64_t lo, int64_t hi, const char* name) {
    // The script machine's own formatting knows neither 64-bit integers nor %g.
    char written[32], text[128];
    format_written(written, n);
    std::snprintf(text, sizeof text, "integer from %lld to %lld expected, got %s", static_cast<long long>(lo),
                  static_cast<long long>(hi), written);
    member_error(L, arg, name, text);
}

void lua_member_float_error(lua_State* L, int arg, lua_Number n, const char* name) {
    char written[32], text[128];
    format_written(written, n);
    // Nine significant digits identify any float, so the limits appear as -3.40282347e+38 and
    // 3.40282347e+38.
    std::snprintf(text, sizeof text, "number from %.9g to %.9g (a float) expected, got %s", -static_cast<double>(FLT_MAX),
                  static_cast<double>(FLT_MAX), written);
    member_error(L, arg, name, text);
}

int set_int8_field(lua_State* L, int arg, void* field) {
    *static_cast<int8_t*>(field) = lua_check_member<int8_t>(L, arg);
    return 0;
}
int push_int8_field(lua_State* L, const void* field) {
    lua_pushinteger(L, *static_cast<const int8_t*>(field));
    return 1;
}
int set_int16_field(lua_State* L, int arg, void* field) {
    // Converted into a local first, so a failed check leaves the field as it was. memcpy then
    // stores it without requiring the field's address to be aligned.
    const int16_t v = lua_check_member<int16_t>(L, arg);
    std::memcpy(field, &v, 2);
    return 0;
}
int push_int16_field(lua_State* L, const void* field) {
    int16_t v;
    std::memcpy(&v, field, 2);
    lua_pushinteger(L, v);
    return 1;
}
int set_int32_field(lua_State* L, int arg, void* field) {
    const int32_t v = lua_check_member<int32_t>(L, arg);
    std::memcpy(field, &v, 4);
    return 0;
}
int set_uint32_field(lua_State* L, int arg, void* field) {
    const uint32_t v = lua_check_member<uint32_t>(L, arg);
    std::memcpy(field, &v, 4);
    return 0;
}
// Takes both spellings of a 32-bit pattern: -1 and 4294967295 each store 0xFFFFFFFF, as the cast
// to uint32_t keeps the low 32 bits. set_int32_field and set_uint32_field are each checked against
// their own type instead.
int set_word32_field(lua_State* L, int arg, void* field) {
    const uint32_t v = static_cast<uint32_t>(lua_check_member_integer(L, arg, INT32_MIN, UINT32_MAX));
    std::memcpy(field, &v, 4);
    return 0;
}
int push_int32_field(lua_State* L, const void* field) {
    int32_t v;
    std::memcpy(&v, field, 4);
    lua_pushinteger(L, v);
    return 1;
}
int push_uint32_field(lua_State* L, const void* field) {
    uint32_t v;
    std::memcpy(&v, field, 4);
    lua_pushinteger(L, static_cast<lua_Integer>(v));
    return 1;
}
// 64-bit integers read as numbers (exact up to 2^53).
int push_int64_field(lua_State* L, const void* field) {
    int64_t v;
    std::memcpy(&v, field, 8);
    // Beyond that limit neighbouring integers merge: 9007199254740993 reads as 9007199254740992.
    lua_pushnumber(L, static_cast<lua_Number>(v));
    return 1;
}
// Values above the signed range stay positive but are rounded too; the largest,
// 18446744073709551615, reads as 18446744073709551616.
int push_uint64_field(lua_State* L, const void* field) {
    uint64_t v;
    std::memcpy(&v, field, 8);
    lua_pushnumber(L, static_cast<lua_Number>(v));
    return 1;
}
int set_float_field(lua_State* L, int arg, void* field) {
    const float v = lua_check_member_float(L, arg);
    std::memcpy(field, &v, 4);
    return 0;
}
int push_float_field(lua_State* L, const void* field) {
    float v;
    std::memcpy(&v, field, 4);
    // Widening is exact but does not restore digits lost on storing: a script that stores 0.1
    // reads back about 0.10000000149, which does not equal the literal 0.1.
    lua_pushnumber(L, static_cast<double>(v));
    return 1;
}
int push_double_field(lua_State* L, const void* field) {
    double v;
    std::memcpy(&v, field, 8);
    lua_pushnumber(L, v);
    return 1;
}
int set_uint8_field(lua_State* L, int arg, void* field) {
    *static_cast<uint8_t*>(field) = lua_check_member<uint8_t>(L, arg);
    return 0;
}
int push_uint8_field(lua_State* L, const void* field) {
    lua_pushinteger(L, *static_cast<const uint8_t*>(field));
    return 1;
}
int set_uint16_field(lua_State* L, int arg, void* field) {
    const uint16_t v = lua_check_member<uint16_t>(L, arg);
    std::memcpy(field, &v, 2);
    return 0;
}
int push_uint16_field(lua_State* L, const void* field) {
    uint16_t v;
    std::memcpy(&v, field, 2);
    lua_pushinteger(L, v);
    return 1;
}
// Lua truth decides, so no type is refused: nil, false and a missing argument store 0, anything
// else stores 1, including the number 0 and an empty string.
int set_bool_field(lua_State* L, int arg, void* field) {
    *static_cast<uint8_t*>(field) = lua_toboolean(L, arg) ? 1 : 0;
    return 0;
}
int push_bool_field(lua_State* L, const void* field) {
    lua_pushboolean(L, *static_cast<const uint8_t*>(field) != 0);
    return 1;
}
// The field is the handle pointer itself. read_name_arg receives the slot's address rather than a
// copy of the handle, so it can replace the handle there.
int set_name_field(lua_State* L, int arg, void* field) {
    LuaBinding::read_name_arg(L, arg, static_cast<NameHandle**>(field));
    return 0;
}
int push_name_field(lua_State* L, const void* field) {
    const NameHandle* name = *static_cast<NameHandle* const*>(field);
    // An unset name reads as an empty string, not nil, so scripts can use string operations on the
    // field without a nil test. Compare push_name_arg_field, which does yield nil.
    if (!name) lua_pushlstring(L, "", 0);
    else lua_pushlstring(L, name->c_str(), name->length());
    return 1;
}
// The one member kind whose writes keep low bits, as the kind is defined: nil and an integer
// negative as a 32-bit value are the byte's none (128), any other integer stores its low 8 bits.
int set_small_int_field(lua_State* L, int arg, void* field) {
    if (lua_isnoneornil(L, arg)) {
        *static_cast<uint8_t*>(field) = 128;
        return 0;
    }
    // Going through unsigned types keeps the low 32 bits before the sign is looked at. 4294967295
    // becomes -1 and stores 128, and 300 stores 300 & 0xFF = 44. An integer whose low byte is 128,
    // such as 128 or 384, also reads back as nil.
    const int32_t v32 = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(lua_check_integer(L, arg))));
    *static_cast<uint8_t*>(field) = v32 < 0 ? 128 : static_cast<uint8_t>(v32 & 0xFF);
    return 0;
}
// Reads the byte as unsigned, so 255 gives 255 rather than -1; only 128 becomes nil.
int push_small_int_field(lua_State* L, const void* field) {
    uint8_t b = *static_cast<const uint8_t*>(field);
    if (b == 128) lua_pushnil(L);
    else lua_pushnumber(L, b);
    return 1;
}
// The value lies with the instance (at 1), where a value that refers back to it is collected with it.
int set_script_ref_field(lua_State* L, int arg, void* field) {
    // Index 1 is fixed here, so this setter works only while the owning instance is at the bottom
    // of the stack, as in an assignment through __newindex. The field itself holds just an int32_t
    // through which push_script_member finds the value again.
    LuaBinding::keep_script_member(L, 1, static_cast<int32_t*>(field), arg);
    return 0;
}
int push_script_ref_field(lua_State* L, const void* field) {
    LuaBinding::push_script_member(L, static_cast<const int32_t*>(field));
    return 1;
}
// The handle takes precedence over the plain text, and with neither the result is nil. The
// handle's length is passed along, whereas the plain text is read up to its terminating zero.
int push_name_arg_field(lua_State* L, const void* field) {
    const NameArg* arg = static_cast<const NameArg*>(field);
    if (arg->handle) lua_pushlstring(L, arg->handle->c_str(), arg->handle->length());
    else if (arg->text) lua_pushstring(L, arg->text);
    else lua_pushnil(L);
    return 1;
}
