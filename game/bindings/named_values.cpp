// Named values, named value lists and trial slots, with their script classes.
#include "game/bindings/named_values.h"

#include <cstring>

// Stores short lists of name and value pairs and the trial slots that contain such a list, and
// opens them to scripts. Entries keep their name as inline text, so a list can be copied as plain
// bytes with no references to count. The engine and scripts both append through add(), which takes
// over the caller's name reference and releases it even when the list is full. Script calls that
// replace or duplicate a list go through copy_list, and readers bound their loops by both the
// count and the capacity.
void NamedValueList::add(NameHandle* name, float value) {
    if (count >= 0 && count < kCapacity) {
        NamedValue& e = entries[count++];
        // Clearing the entry first supplies the zero after the name and leaves an empty name when
        // `name` is null.
        std::memset(&e, 0, sizeof e);
        if (name) {
            // At most 63 bytes are kept so that the 64-byte field ends in a zero; a 70-byte name
            // loses its last 7.
            const uint32_t length = name->length() < 63 ? name->length() : 63;
            std::memcpy(e.name, name->c_str(), length);
        }
        e.value = value;
    }
    name_release(name);
}

// Accepts the list's own id, or one whose 7-bit field in bits 13 to 19 is exactly one lower. With
// id 0xA000 (field 5), 0x8000 (field 4) passes, while 0x6000 (field 3) and 0xC000 (field 6) fail.
bool NamedValueList::accepts_id(uint64_t given) const {
    const uint64_t s = id;
    if (s == given) return true;
    const uint64_t x = s ^ given;
    // Bits 0 to 5, bit 12 and everything from bit 20 up must agree. Bits 6 to 11 are free to
    // differ, but only together with the step in the field tested below.
    if ((x & 0x3F) != 0 || (x & (uint64_t{1} << 12)) != 0 || (x >> 20) != 0) return false;
    // The step does not wrap: a given field of 127 would need 128, which 7 bits cannot hold, so it
    // matches only through the equality test above.
    return ((s >> 13) & 0x7F) == ((given >> 13) & 0x7F) + 1;
}

LuaBoundClass g_named_value_class;
LuaBoundClass g_named_value_list_class;
LuaBoundClass g_trial_slot_class;

namespace {

// All zero bytes make a valid entry, with an empty name and value 0. It owns nothing, which is why
// the class needs no destructor.
void construct_named_value(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(NamedValue));
}
void named_value_members(LuaClassBuilder& b) {
    b.field("value", &NamedValue::value).add_fixed_text<64>("name", offsetof(NamedValue, name));
}
const LuaClassSpec kNamedValueSpec{.name = "NamedValue",
                                   .bound = &g_named_value_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 4,
                                   .size_of = lua_size_of<NamedValue>,
                                   .construct = construct_named_value,
                                   .members = named_value_members};
LUA_REGISTER_CLASS(kNamedValueSpec);

NamedValueList* list_self(lua_State* L) { return lua_self<NamedValueList>(L, g_named_value_list_class); }
NamedValueList* list_arg(lua_State* L, int arg) {
    return static_cast<NamedValueList*>(LuaBinding::to_native(L, &g_named_value_list_class.descriptor, arg, nullptr));
}
void copy_list(NamedValueList* dst, const NamedValueList* src) {
    // A list assigned to itself must stop here, since memcpy does not allow source and destination
    // to overlap.
    if (dst == src) return;
    dst->count = src->count;
    // Copies the whole array whatever the count is, so unused entries of the destination are
    // overwritten too.
    std::memcpy(dst->entries, src->entries, sizeof dst->entries);
    dst->id = src->id;
}
int list_assign(lua_State* L) {
    NamedValueList* self = list_self(L);
    copy_list(self, list_arg(L, 2));
    return 0;
}
int list_is_valid(lua_State* L) {
    NamedValueList* self = list_self(L);
    lua_pushboolean(L, self->accepts_id(static_cast<uint64_t>(lua_check_int64(L, 2))));
    return 1;
}
int list_items_step(lua_State* L) {
    NamedValueList* self = list_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // The argument is the index returned by the previous step. Given 0, it returns 1 and
    // entries[0]; in a list of three, given 3, it returns nil, which ends the loop.
    if (i < 0 || i >= self->count || i >= NamedValueList::kCapacity) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    g_named_value_class.descriptor.push(L, &g_named_value_class.descriptor, &self->entries[i]);
    return 2;
}
int list_items(lua_State* L) {
    list_self(L);
    return lua_index_iteration(L, list_items_step);
}
int list_copy(lua_State* L) {
    NamedValueList* self = list_self(L);
    auto* copy = static_cast<NamedValueList*>(g_named_value_list_class.descriptor.new_instance(
        L, &g_named_value_list_class.descriptor, sizeof(NamedValueList), 0));
    // new_instance supplies only the storage, so the list is constructed before copy_list writes
    // into it. The new value is already on the stack as the result.
    new (copy) NamedValueList();
    copy_list(copy, self);
    return 1;
}
int list_values(lua_State* L) {
    NamedValueList* self = list_self(L);
    lua_createtable(L, 0, 10);
    for (int32_t i = 0; i < self->count && i < NamedValueList::kCapacity; ++i) {
        const NamedValue& e = self->entries[i];
        // The search is bounded by the field, so a name without a zero is pushed as its full 64
        // bytes.
        const void* end = std::memchr(e.name, 0, sizeof e.name);
        lua_pushlstring(L, e.name, end ? static_cast<size_t>(static_cast<const char*>(end) - e.name) : sizeof e.name);
        lua_pushnumber(L, e.value);
        // Entries that share a name collapse to the last one: "a" = 1 followed by "a" = 2 gives {a
        // = 2}, while `count` still says 2.
        lua_rawset(L, -3);
    }
    return 1;
}
// add(name, value): the engine's append, open to scripts for building lists.
int list_add(lua_State* L) {
    NamedValueList* self = list_self(L);
    size_t length = 0;
    const char* name = luaL_checklstring(L, 2, &length);
    const float value = static_cast<float>(luaL_checknumber(L, 3));
    // Both arguments are checked before the name is interned, so a wrong one leaves no reference
    // behind. A full list ignores the entry without an error; a script can tell by `count` staying
    // the same.
    self->add(StringPool::instance().intern(name, static_cast<uint32_t>(length)), value);
    return 0;
}
int list_count(lua_State* L) {
    lua_pushinteger(L, list_self(L)->count);
    return 1;
}
void list_members(LuaClassBuilder& b) { b.add_value_field<g_packed_id64_class>("id", offsetof(NamedValueList, id)); }
constexpr LuaMethod kListMethods[] = {{"assign", list_assign}, {"is_valid", list_is_valid}, {"items", list_items},
                                      {"copy", list_copy},     {"add", list_add}};
constexpr LuaProperty kListProperties[] = {{"values", list_values, nullptr}, {"count", list_count, nullptr}};
const LuaClassSpec kListSpec{.name = "NamedValueList",
                             .bound = &g_named_value_list_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<NamedValueList>,
                             .construct = lua_construct_default<NamedValueList>,
                             .destruct = lua_destruct<NamedValueList>,
                             .methods = kListMethods,
                             .properties = kListProperties,
                             .members = list_members};
LUA_REGISTER_CLASS(kListSpec);

// Assigning to a slot's `values` copies the contents into the slot, so later changes to the source
// list do not reach it.
int set_list_member(lua_State* L, int arg, void* field) {
    copy_list(static_cast<NamedValueList*>(field), list_arg(L, arg));
    return 0;
}
int push_list_member(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_named_value_list_class.descriptor, field);
}
// Follows Lua truth: nil and false store 0, anything else stores 1, the number 0 included.
int set_valid_member(lua_State* L, int arg, void* field) {
    *static_cast<uint8_t*>(field) = lua_toboolean(L, arg) ? 1 : 0;
    return 0;
}
void slot_members(LuaClassBuilder& b) {
    b.add_member("values", &TrialSlot::values, set_list_member, push_list_member)
        .add_value_field<g_float4_value_class>("outcome", offsetof(TrialSlot, outcome))
        .add_member("is_valid", &TrialSlot::is_valid, set_valid_member, push_bool_field);
}
const LuaClassSpec kSlotSpec{.name = "TrialSlot",
                             .bound = &g_trial_slot_class,
                             .storage = kLuaStorageObject,
                             .alignment = 16,
                             .size_of = lua_size_of<TrialSlot>,
                             .construct = lua_construct_default<TrialSlot>,
                             .destruct = lua_destruct<TrialSlot>,
                             .members = slot_members};
LUA_REGISTER_CLASS(kSlotSpec);

}  // namespace
