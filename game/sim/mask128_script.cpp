/*
 * Lets scripts read and edit 128-bit tag masks, by tag number or by registered tag name. Tag
 * numbers pass through one argument check that yields a bit index, which the mask methods then
 * set, clear or test in place. Names go through the shared tag registry in both directions: a mask
 * is listed by walking the live slots, and a list is turned into a mask by looking up each name's
 * slot and taking its bit. The mask's own methods and the registry module's functions share these
 * two conversions.
 */
#include "game/sim/mask128_script.h"

#include <cstring>

#include "game/data/tags/tag_number.h"
#include "game/data/tags/tag_registry.h"

LuaBoundClass g_mask128_class;
LuaBoundClass g_tag_number_enum;

uint32_t check_tag_arg(lua_State* L, int arg) {
    constexpr const char* kWhat = "tag number from 0 to 127 expected";
    // Numbers are range-checked by the helper call; other values are converted through the
    // enumeration's descriptor and read as a 4-byte integer, which needs the separate range test
    // below. luaL_argerror does not return, so the final cast sees 0 to 127.
    if (lua_type(L, arg) == LUA_TNUMBER) return static_cast<uint32_t>(lua_check_enum_number(L, arg, 0, 127, kWhat));
    const void* v = LuaBinding::to_native(L, &g_tag_number_enum.descriptor, arg, nullptr);
    int32_t n;
    std::memcpy(&n, v, 4);
    if (n < 0 || n >= 128) luaL_argerror(L, arg, kWhat);
    return static_cast<uint32_t>(n);
}

namespace {
// 75 (one past the named tags) means none: nil to scripts, and nil stores it.
int set_tag_number_member(lua_State* L, int arg, void* field) {
    // A script that passes the number 75 passes the range check and stores the same value as nil,
    // so it also reads back as nil.
    const int32_t tag = lua_isnil(L, arg) ? kTagNumberCount : static_cast<int32_t>(check_tag_arg(L, arg));
    // The field arrives as an untyped address, so its four bytes are copied instead of being read
    // through a typed pointer.
    std::memcpy(field, &tag, 4);
    return 0;
}
int push_tag_number_member(lua_State* L, const void* field) {
    int32_t tag;
    std::memcpy(&tag, field, 4);
    if (tag == kTagNumberCount) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_enum_value(L, &g_tag_number_enum.descriptor, tag);
}
}  // namespace

LuaClassBuilder& add_tag_number_field(LuaClassBuilder& builder, const char* name, int32_t offset) {
    return builder.add_member(name, offset, set_tag_number_member, push_tag_number_member);
}

int push_tag_names(lua_State* L, const Mask128& mask) {
    lua_createtable(L, 0, 10);
    // The absolute index is kept because the name pushed later moves the table away from the top
    // of the stack.
    const int table = lua_gettop(L);
    const TagRegistry& registry = TagRegistry::map();
    for (int32_t i = 0; i < registry.capacity; ++i) {
        if (!registry.is_live(i)) continue;
        const auto* slot = reinterpret_cast<const TagSlot*>(registry.slot(i));
        // The bit is tested as a signed number before the cast, since a negative one would become
        // a huge unsigned index. Live slots without a usable bit are left out of the list.
        if (slot->bit < 0 || slot->bit >= 128 || !mask.test_bit(static_cast<uint32_t>(slot->bit))) continue;
        lua_pushlstring(L, slot->name->c_str(), slot->name->length());
        // Appending after the current length keeps the list dense when slots are skipped: matches
        // in slots 0, 3 and 7 land at indices 1, 2 and 3.
        lua_rawseti(L, table, static_cast<int>(lua_objlen(L, table)) + 1);
    }
    return 1;
}

Mask128 mask_from_tag_names(lua_State* L, int arg) {
    Mask128 mask{{0, 0}};
    luaL_checktype(L, arg, LUA_TTABLE);
    const int n = static_cast<int>(lua_objlen(L, arg));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, arg, i);
        // The element must be popped on this path too, or the stack would grow by one for each
        // hole in the list.
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        // lua_isstring also accepts numbers. The error names the list argument, not the position
        // of the bad element.
        if (!lua_isstring(L, -1)) luaL_argerror(L, arg, "list of tag names expected");
        size_t length = 0;
        // For a number this converts the stack copy, so the script's own table keeps its number.
        // The text belongs to that stack value, which is why it is popped only after the lookup.
        const char* text = lua_tolstring(L, -1, &length);
        const Name name(text, static_cast<uint32_t>(length));
        bool found = false;
        const int32_t slot = TagRegistry::find_slot(name.get()->hash, NameArg(name.get()), &found);
        // The slot number is checked against the registry's capacity before its memory is read. A
        // name that is not found, or whose bit lies outside 0 to 127, adds nothing to the mask and
        // raises no error.
        if (found && slot >= 0 && slot < TagRegistry::map().capacity) {
            const int32_t bit = reinterpret_cast<const TagSlot*>(TagRegistry::map().slot(slot))->bit;
            if (bit >= 0 && bit < 128) mask = mask | Mask128::bit(static_cast<uint32_t>(bit));
        }
        lua_pop(L, 1);
    }
    return mask;
}

namespace {

Mask128* self(lua_State* L) { return lua_self<Mask128>(L, g_mask128_class); }
Mask128* mask_arg(lua_State* L, int arg) {
    return static_cast<Mask128*>(LuaBinding::to_native(L, &g_mask128_class.descriptor, arg, nullptr));
}

int mask_clone(lua_State* L) {
    const Mask128 copy = *self(L);
    return g_mask128_class.descriptor.push(L, &g_mask128_class.descriptor, &copy);
}
int mask_set(lua_State* L) {
    Mask128* m = self(L);
    const uint32_t n = check_tag_arg(L, 2);
    // The argument count separates a missing third argument from a false one: set(5) sets bit 5,
    // and set(5, false) clears it. An explicit nil counts as a third argument and clears the bit
    // as well.
    if (lua_gettop(L) >= 3 && !lua_toboolean(L, 3)) {
        Mask128::clear_bit(m, n);
    } else {
        *m = *m | Mask128::bit(n);
    }
    return 0;
}
int mask_unset(lua_State* L) {
    Mask128* m = self(L);
    // The tag is checked before clear_bit runs, so a bad argument raises its error with the mask
    // unchanged.
    Mask128::clear_bit(m, check_tag_arg(L, 2));
    return 0;
}
int mask_has(lua_State* L) {
    Mask128* m = self(L);
    lua_pushboolean(L, m->test_bit(check_tag_arg(L, 2)));
    return 1;
}
int mask_assign(lua_State* L) {
    Mask128* m = self(L);
    Mask128::copy(m, *mask_arg(L, 2));
    return 0;
}
int mask_count(lua_State* L) {
    lua_pushinteger(L, Mask128::bit_count(*self(L)));
    return 1;
}
int mask_clear(lua_State* L) {
    *self(L) = Mask128{{0, 0}};
    return 0;
}
int mask_empty(lua_State* L) {
    lua_pushboolean(L, self(L)->empty());
    return 1;
}
int mask_names(lua_State* L) { return push_tag_names(L, *self(L)); }
// Property setter: the assigned list is argument 2. The mask is emptied before the list is read,
// so an error raised by a bad list leaves it empty, not at its former value.
int mask_set_names(lua_State* L) {
    Mask128* m = self(L);
    *m = Mask128{{0, 0}};
    *m = mask_from_tag_names(L, 2);
    return 0;
}
void construct_mask(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { *static_cast<Mask128*>(object) = {}; }

// The four methods that change the mask are wrapped in lua_writes, while the readers are
// registered directly. The names has and test share one function.
const LuaMethod kMaskMethods[] = {{"clone", mask_clone},
                                  {"clear", lua_writes<mask_clear>},
                                  {"set", lua_writes<mask_set>},
                                  {"unset", lua_writes<mask_unset>},
                                  {"has", mask_has},
                                  {"test", mask_has},
                                  {"assign", lua_writes<mask_assign>},
                                  {"count", mask_count},
                                  {"names", mask_names},
                                  {"empty", mask_empty}};
const LuaProperty kMaskProperties[] = {{"tag_names", mask_names, mask_set_names}};
const LuaClassSpec kMaskSpec = lua_value_class<Mask128>(
    {.name = "Mask128",
     .bound = &g_mask128_class,
     .alignment = 8,
     .construct = construct_mask,
     .methods = kMaskMethods,
     .properties = kMaskProperties});
LUA_REGISTER_CLASS(kMaskSpec);

#define TAG_NUMBER_VALUE(name, value) {#name, value},
// The entries are expanded from the shared tag list, so names and numbers added there reach
// scripts without an edit here.
const LuaEnumValue kTagNumbers[] = {TAG_NUMBER_LIST(TAG_NUMBER_VALUE)};
#undef TAG_NUMBER_VALUE
const LuaClassSpec kTagNumberSpec{.name = "TagNumber",
                                  .bound = &g_tag_number_enum,
                                  .storage = kLuaStorageEnum,
                                  .alignment = 4,
                                  .to_native = value4_to_native,
                                  .enum_values = kTagNumbers,
                                  .enum_default = &kTagNumbers[0]};
LUA_REGISTER_CLASS(kTagNumberSpec);

// The registry's two script functions: names of a mask, and a mask set from a list of names.
int registry_mask_to_names(lua_State* L) { return push_tag_names(L, *mask_arg(L, 1)); }
// The result is written into the mask passed as argument 1 and nothing is returned, so the caller
// supplies the mask to fill.
int registry_names_to_mask(lua_State* L) {
    Mask128* m = lua_out_native<Mask128>(L, g_mask128_class, 1);
    *m = mask_from_tag_names(L, 2);
    return 0;
}
const LuaMethod kRegistryFunctions[] = {{"mask_to_names", registry_mask_to_names},
                                        {"names_to_mask", registry_names_to_mask}};
const LuaClassSpec kRegistrySpec{.name = "TagRegistry", .bound = nullptr, .module = "TagRegistry",
                                 .module_functions = kRegistryFunctions};
LUA_REGISTER_CLASS(kRegistrySpec);

}  // namespace
