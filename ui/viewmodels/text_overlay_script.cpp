// The text overlay's script class: scripts that are handed the overlay clear it, place entries
// of their own on it and have it make entries it keeps. Overlays come from native code only.
#include "objects/fw_script_object.h"
#include "ui/viewmodels/text_overlay.h"

LuaBoundClass g_text_overlay_class;
extern LuaBoundClass g_text_batch_entry_class;

namespace {

TextOverlay* overlay(lua_State* L) { return lua_self<TextOverlay>(L, g_text_overlay_class); }


// A parent is a framework object; nil (or nothing) places the text on the overlay's canvas.
void* parent_arg(lua_State* L, int arg) {
    return lua_isnoneornil(L, arg) ? nullptr : LuaBinding::to_native(L, &g_fw_script_root_class.descriptor, arg, nullptr);
}

int overlay_clear(lua_State* L) {
    overlay(L)->clear();
    return 0;
}

// add_entry(x, y, text, font size, parent, [register], entry) -> entry
int overlay_add_entry(lua_State* L) {
    TextOverlay* o = overlay(L);
    const int32_t x = lua_check_int32(L, 2), y = lua_check_int32(L, 3);
    const char* text = luaL_checkstring(L, 4);
    const float size = static_cast<float>(luaL_checknumber(L, 5));
    void* parent = parent_arg(L, 6);
    TextOverlayOptions options;
    options.present = lua_isnoneornil(L, 7) ? 0 : 1;
    options.register_flag = lua_toboolean(L, 7) ? 1 : 0;
    auto* entry = static_cast<TextBatchEntry*>(LuaBinding::to_native(L, &g_text_batch_entry_class.descriptor, 8, nullptr));
    o->add_entry(x, y, text, size, parent, options, entry);
    lua_pushvalue(L, 8);
    return 1;
}

// create_entry(x, y, text, parent, font size)
int overlay_create_entry(lua_State* L) {
    TextOverlay* o = overlay(L);
    const int32_t x = lua_check_int32(L, 2), y = lua_check_int32(L, 3);
    const char* text = luaL_checkstring(L, 4);
    void* parent = parent_arg(L, 5);
    const float size = static_cast<float>(luaL_checknumber(L, 6));
    o->create_entry(x, y, text, parent, size);
    return 0;
}

const LuaMethod kOverlayMethods[] = {
    {"clear", overlay_clear}, {"add_entry", overlay_add_entry}, {"create_entry", overlay_create_entry}};
LuaBoundClass* const kOverlayPrerequisites[] = {&g_text_batch_entry_class, &g_fw_script_root_class};
const LuaClassSpec kTextOverlaySpec{.name = "TextOverlay",
                                    .bound = &g_text_overlay_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 8,
                                    .methods = kOverlayMethods,
                                    .prerequisites = kOverlayPrerequisites};
LUA_REGISTER_CLASS(kTextOverlaySpec);

}  // namespace
