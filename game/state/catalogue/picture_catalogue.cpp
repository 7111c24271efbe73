// Script classes of the picture catalogue and its records.
#include "game/state/catalogue/picture_catalogue.h"

#include <cstddef>
#include <new>

LuaBoundClass g_picture_catalogue_class;
LuaBoundClass g_picture_catalogue_record_class;

namespace {
// The fields are read-only to scripts. An id changed after the record was added would no longer
// agree with the catalogue's id map.
void record_members(LuaClassBuilder& b) {
    b.field_readonly("id", &PictureCatalogueRecord::id)
        .field_readonly("picture", &PictureCatalogueRecord::picture)
        .field_readonly("required_level", &PictureCatalogueRecord::required_level)
        .field_readonly("key_value", &PictureCatalogueRecord::key_value)
        .add_bool_field_readonly("restricted", offsetof(PictureCatalogueRecord, restricted));
}
// Records live in their catalogue; scripts see them by reference.
const LuaClassSpec kRecordSpec{.name = "PictureCatalogueRecord",
                               .bound = &g_picture_catalogue_record_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .members = record_members};
LUA_REGISTER_CLASS(kRecordSpec);

// add(id, picture name, required level, key value, restricted)
int catalogue_add(lua_State* L) {
    PictureCatalogue& c = picture_catalogue_arg(L, 1);
    // The record starts with a reference to the empty name, which the name argument replaces. The
    // catalogue stores a copy with its own reference, and this local one drops its reference on
    // return.
    PictureCatalogueRecord r;
    r.id = lua_check_int32(L, 2);
    LuaBinding::read_name_arg(L, 3, &r.picture);
    r.required_level = lua_check_int32(L, 4);
    r.key_value = lua_check_int32(L, 5);
    r.restricted = lua_toboolean(L, 6) ? 1 : 0;
    // Id 299 gets a map slot, while id 300 is stored but can't be found by id. Adding an id twice
    // keeps both records and maps the id to the later one.
    c.add(r);
    return 0;
}
int catalogue_count(lua_State* L) {
    lua_pushinteger(L, picture_catalogue_arg(L, 1).count());
    return 1;
}
constexpr LuaMethod kCatalogueMethods[] = {{"add", catalogue_add}};
constexpr LuaProperty kCatalogueProperties[] = {{"count", catalogue_count, nullptr}};
LuaBoundClass* const kCataloguePrerequisites[] = {&g_picture_catalogue_record_class};
// The destructor is needed because the catalogue owns a vector whose records each hold a name
// reference.
const LuaClassSpec kCatalogueSpec = lua_constructible_value_class<PictureCatalogue>(
    {.name = "PictureCatalogue",
     .bound = &g_picture_catalogue_class,
     .alignment = 8,
     .destruct = lua_destruct<PictureCatalogue>,
     .methods = kCatalogueMethods,
     .properties = kCatalogueProperties,
     .prerequisites = kCataloguePrerequisites});
LUA_REGISTER_CLASS(kCatalogueSpec);
}  // namespace

PictureCatalogue& picture_catalogue_arg(lua_State* L, int arg) {
    auto* c = static_cast<PictureCatalogue*>(LuaBinding::to_native(L, &g_picture_catalogue_class.descriptor, arg, nullptr));
    // luaL_typerror raises a Lua error and does not return, so the dereference below is reached
    // only with a valid pointer.
    if (!c) luaL_typerror(L, arg, "PictureCatalogue");
    return *c;
}
