// Script classes of the appearance: the `AppearanceText` value (tag, keyed floats and names) and
// `CharacterAppearance`, whose objects the character renderer makes and hands to scripts.
#include "anim/appearance/character_appearance.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_appearance_text_class;
LuaBoundClass g_character_appearance_class;

namespace {

AppearanceText* text_arg(lua_State* L, int arg) {
    return static_cast<AppearanceText*>(LuaBinding::to_native(L, &g_appearance_text_class.descriptor, arg, nullptr));
}

void construct_text(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<AppearanceText*>(object)->init();
}

int text_set_tag(lua_State* L) {
    lua_pushboolean(L, text_arg(L, 1)->set_tag(luaL_checkstring(L, 2)));
    return 1;
}
int text_add_float(lua_State* L) {
    AppearanceTextWriter w(*text_arg(L, 1));
    lua_pushboolean(L, w.add_float(luaL_checkstring(L, 2), static_cast<float>(luaL_checknumber(L, 3))));
    return 1;
}
int text_add_name(lua_State* L) {
    AppearanceTextWriter w(*text_arg(L, 1));
    lua_pushboolean(L, w.add_name(luaL_checkstring(L, 2), luaL_checkstring(L, 3)));
    return 1;
}
int text_float(lua_State* L) {
    lua_pushnumber(L, appearance_text_read_float(*text_arg(L, 1), luaL_checkstring(L, 2), static_cast<float>(luaL_optnumber(L, 3, 0.0))));
    return 1;
}
int text_name(lua_State* L) {
    NameHandle* n = appearance_text_read_name(*text_arg(L, 1), luaL_checkstring(L, 2));
    lua_pushlstring(L, n->c_str(), n->length());
    name_release(n);
    return 1;
}
int text_tag(lua_State* L) {
    const AppearanceText* t = text_arg(L, 1);
    lua_pushlstring(L, t->tag, strnlen(t->tag, sizeof(t->tag)));
    return 1;
}
int text_length(lua_State* L) {
    lua_pushinteger(L, text_arg(L, 1)->length);
    return 1;
}
const LuaMethod kTextMethods[] = {{"set_tag", text_set_tag}, {"add_float", text_add_float},
                                  {"add_name", text_add_name}, {"float", text_float}, {"name", text_name}};
const LuaProperty kTextProperties[] = {{"tag", text_tag, nullptr}, {"length", text_length, nullptr}};

CharacterAppearance* self(lua_State* L) { return lua_self<CharacterAppearance>(L, g_character_appearance_class); }

int app_release(lua_State* L) {
    self(L)->release();
    return 0;
}
int app_is_ready(lua_State* L) {
    lua_pushboolean(L, self(L)->is_ready());
    return 1;
}
int app_is_ready_and_posed(lua_State* L) {
    const CharacterAppearance* a = self(L);
    lua_pushboolean(L, a->is_ready() && a->rig_applied);
    return 1;
}
int app_set_texts(lua_State* L) {
    CharacterAppearance* a = self(L);
    const AppearanceText* t1 = text_arg(L, 2);
    const AppearanceText* t2 = text_arg(L, 3);
    lua_pushboolean(L, a->set_texts(*t1, *t2));
    return 1;
}
int app_reset(lua_State* L) {
    self(L)->reset_if_tagged();
    return 0;
}
int app_get_model_flag(lua_State* L) {
    lua_pushboolean(L, self(L)->model_flag != 0);
    return 1;
}
int app_set_model_flag(lua_State* L) {
    self(L)->set_model_flag(lua_toboolean(L, 2) != 0);
    return 0;
}
const LuaMethod kAppearanceMethods[] = {{"release", app_release},     {"is_ready", app_is_ready},
                                        {"is_ready_and_posed", app_is_ready_and_posed},
                                        {"set_texts", app_set_texts}, {"reset", app_reset}};
const LuaProperty kAppearanceProperties[] = {{"model_flag", app_get_model_flag, app_set_model_flag}};

void appearance_members(LuaClassBuilder& b) {
    b.add_value_field<g_appearance_text_class>("source_text_a", offsetof(CharacterAppearance, source_text_a))
        .add_value_field<g_appearance_text_class>("source_text_b", offsetof(CharacterAppearance, source_text_b))
        .add_name_field("tag_name", offsetof(CharacterAppearance, tag_name))
        .add_name_field("label_name", offsetof(CharacterAppearance, label_name))
        .add_name_field("display_name", offsetof(CharacterAppearance, display_name));
}

LuaBoundClass* const kAppearancePrerequisites[] = {&g_appearance_text_class};

const LuaClassSpec kTextSpec{.name = "AppearanceText",
                             .bound = &g_appearance_text_class,
                             .storage = kLuaStorageValue,
                             .alignment = 8,
                             .size_of = lua_size_of<AppearanceText>,
                             .to_native = lua_value_to_native<AppearanceText>,
                             .push = lua_value_push<AppearanceText>,
                             .construct = construct_text,
                             .trivial = true,
                             .methods = kTextMethods,
                             .properties = kTextProperties};
const LuaClassSpec kAppearanceSpec{.name = "CharacterAppearance",
                                   .bound = &g_character_appearance_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 16,
                                   .methods = kAppearanceMethods,
                                   .properties = kAppearanceProperties,
                                   .members = appearance_members,
                                   .prerequisites = kAppearancePrerequisites};

LUA_REGISTER_CLASS(kTextSpec);
LUA_REGISTER_CLASS(kAppearanceSpec);

}  // namespace
