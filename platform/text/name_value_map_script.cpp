// Script classes of the small data records: NameValueMap, NamedValueRecord and Value8Box, and
// the two data enumerations.
#include <cstddef>
#include <cstring>

#include "platform/text/name_value_map.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

// These five objects sit outside the unnamed namespace, so other source files can refer to them.
// The specs further down point back to them through .bound, and lua_self uses the map's one to
// find the object behind a method call.
LuaBoundClass g_name_value_map_class;
LuaBoundClass g_named_value_record_class;
LuaBoundClass g_value8_box_class;
LuaBoundClass g_data_enum32_class;
LuaBoundClass g_data_enum6_class;

namespace {

// The shared 8-byte value: the engine's 64-bit integer value class.
uint64_t check_value8(lua_State* L, int arg) {
    // The eight bytes are copied out instead of being read through a cast pointer, so the
    // alignment and declared type of the native object do not matter.
    const void* p = g_int64_value_class.descriptor.to_native(L, &g_int64_value_class.descriptor, arg, nullptr);
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
int push_value8(lua_State* L, uint64_t v) {
    // The cast keeps the bit pattern. A value with its top bit set shows as a negative number in
    // scripts: the Value8Box default 0xc000000000000000 becomes -4611686018427387904, and
    // check_value8 turns that back into the same 64 bits.
    Int64Value value{static_cast<int64_t>(v)};
    return g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, &value);
}

// ---- NameValueMap -------------------------------------------------------------------------------

void construct_map(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<NameValueMap*>(object)->init();
}
void destruct_map(LuaClassDescriptor*, void* object) { static_cast<NameValueMap*>(object)->destroy(); }

// Both arguments are read before the map is touched, so a wrong argument raises its error with the
// map unchanged. When add fails, a full collection runs and add is tried once more; a failed add
// has changed nothing, so the retry cannot count the name twice.
int map_add(lua_State* L) {
    NameValueMap* map = lua_self<NameValueMap>(L, g_name_value_map_class);
    const char* name = luaL_checkstring(L, 2);
    const uint64_t value = check_value8(L, 3);
    if (map->add(name, value)) return 0;
    // The names and blocks of dropped values go back with them.
    lua_gc(L, LUA_GCCOLLECT, 0);
    // luaL_error does not return. The number in the message is the size the map would have had
    // with the new name.
    if (!map->add(name, value))
        luaL_error(L, "NameValueMap: not enough memory for %d names", static_cast<int>(map->count()) + 1);
    return 0;
}

// name -> {count, value}, in slot order.
int map_entries(lua_State* L) {
    NameValueMap* map = lua_self<NameValueMap>(L, g_name_value_map_class);
    // The table is built afresh on each read, so a script that edits it does not change the map.
    lua_createtable(L, 0, map->count());
    // Live entries are scattered over the slots, so the walk goes up to the capacity and not the
    // count; entry_at gives null for a free slot.
    for (int32_t i = 0; i < map->map.capacity(); ++i) {
        const NameValueEntry* e = map->entry_at(i);
        if (!e) continue;
        lua_pushlstring(L, e->name->c_str(), e->name->length());
        lua_createtable(L, 2, 0);
        // The count is one byte and wraps: a name added 256 times shows 0 here, the same as an
        // entry that came from a string table.
        lua_pushinteger(L, e->count);
        lua_rawseti(L, -2, 1);
        push_value8(L, e->value);
        lua_rawseti(L, -2, 2);
        // The stack holds the result, the name and the pair at this point, which puts the result
        // at -3; the call pops the other two.
        lua_rawset(L, -3);
    }
    return 1;
}

const LuaMethod kMapMethods[] = {{"add", map_add}};
const LuaProperty kMapProperties[] = {{"entries", map_entries, nullptr}};

// check_value8, push_value8 and the value fields of the record and the box go through
// g_int64_value_class, so the three specs name it as a prerequisite.
LuaBoundClass* const kValuePrerequisites[] = {&g_int64_value_class};

const LuaClassSpec kMapSpec{.name = "NameValueMap",
                            .bound = &g_name_value_map_class,
                            .storage = kLuaStorageObject,
                            .alignment = 8,
                            .size_of = lua_size_of<NameValueMap>,
                            .construct = construct_map,
                            .destruct = destruct_map,
                            .methods = kMapMethods,
                            .properties = kMapProperties,
                            .prerequisites = kValuePrerequisites,
                            .size_method = true};

// ---- NamedValueRecord ---------------------------------------------------------------------------

void construct_record(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* r = static_cast<NamedValueRecord*>(object);
    // The constructor arguments are at first, first + 1 and first + 2, matching ctor_arg_count.
    // They are read before r is written, so an error raised by one of them leaves the record
    // untouched.
    const int32_t small = lua_check_int32(L, first);
    const uint64_t value = check_value8(L, first + 1);
    NameHandle* name = nullptr;
    LuaBinding::read_name_arg(L, first + 2, &name);
    r->construct(small, value, name);
    // construct took its own reference, so the one obtained by read_name_arg is given back here;
    // without this the name would stay alive after destruct_record.
    name_release(name);
}
void destruct_record(LuaClassDescriptor*, void* object) { static_cast<NamedValueRecord*>(object)->destruct(); }

// Reads the single byte at the field's address. On a little-endian machine that is the low byte of
// the int32_t, so 0x102 is pushed as 2 and -1 as 255.
int push_low_byte(lua_State* L, const void* field) {
    lua_pushinteger(L, *static_cast<const uint8_t*>(field));
    return 1;
}

void record_members(LuaClassBuilder& b) {
    // Scripts see the member small under the name "kind", cut to its low byte by push_low_byte.
    b.add_member("kind", &NamedValueRecord::small, nullptr, push_low_byte)
        .add_value_field<g_int64_value_class>("value", offsetof(NamedValueRecord, value))
        .field_readonly("name", &NamedValueRecord::name);
}

const LuaClassSpec kRecordSpec{.name = "NamedValueRecord",
                               .bound = &g_named_value_record_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<NamedValueRecord>,
                               .construct = construct_record,
                               .ctor_arg_count = 3,
                               .destruct = destruct_record,
                               .members = record_members,
                               .prerequisites = kValuePrerequisites,
                               .size_method = true};

// ---- Value8Box ----------------------------------------------------------------------------------

void box_members(LuaClassBuilder& b) { b.add_value_field<g_int64_value_class>("value", offsetof(Value8Box, value)); }

// The box owns nothing, so the spec has no destruct; a new box starts with kDefault.
const LuaClassSpec kBoxSpec{.name = "Value8Box",
                            .bound = &g_value8_box_class,
                            .storage = kLuaStorageObject,
                            .alignment = 8,
                            .size_of = lua_size_of<Value8Box>,
                            .construct = lua_construct_default<Value8Box>,
                            .members = box_members,
                            .prerequisites = kValuePrerequisites,
                            .size_method = true};

// ---- enumerations -------------------------------------------------------------------------------

#define DATA_ENUM32_VALUES(X)                                                                                \
    X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) \
        X(19) X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31)
// Each X(n) expands to a name and its number, so X(17) becomes {"Value17", 17}.
const LuaEnumValue kDataEnum32Values[] = {
#define DATA_ENUM_VALUE(n) {"Value" #n, n},
    DATA_ENUM32_VALUES(DATA_ENUM_VALUE)
#undef DATA_ENUM_VALUE
};
const LuaEnumValue kDataEnum6Values[] = {{"Value0", 0}, {"Value1", 1}, {"Value2", 2},
                                         {"Value3", 3}, {"Value4", 4}, {"Value5", 5}};

// The default points at the first element, Value0, so reordering the array would change the
// default too.
const LuaClassSpec kDataEnum32Spec{.name = "DataEnum32", .bound = &g_data_enum32_class, .storage = kLuaStorageEnum,
                                   .alignment = 1, .enum_values = kDataEnum32Values,
                                   .enum_default = &kDataEnum32Values[0]};
const LuaClassSpec kDataEnum6Spec{.name = "DataEnum6", .bound = &g_data_enum6_class, .storage = kLuaStorageEnum,
                                  .alignment = 1, .enum_values = kDataEnum6Values,
                                  .enum_default = &kDataEnum6Values[0]};

LUA_REGISTER_CLASS(kMapSpec);
LUA_REGISTER_CLASS(kRecordSpec);
LUA_REGISTER_CLASS(kBoxSpec);
LUA_REGISTER_CLASS(kDataEnum32Spec);
LUA_REGISTER_CLASS(kDataEnum6Spec);

}  // namespace
