/*
 * Binds screens, render targets, texture proxies, the screen manager and the layer enumeration to
 * Lua. Each binding function turns its first stack value into a native object, checks the
 * remaining arguments, then reads or calls that object and pushes the result. Screens are pushed
 * without ownership, so a set of live addresses, kept up to date through ui_screen_track, is
 * consulted before a screen is touched. Targets and proxies are pushed with one reference, which
 * goes back either by an explicit release or on collection. The class specs tie the function
 * tables to the bound class records that the push functions use.
 */
#include "objects/ui/ui_script.h"

#include <mutex>
#include <unordered_set>

#include "objects/ui/ui_input.h"

LuaBoundClass g_ui_screen_class;
LuaBoundClass g_fw_render_target_class;
LuaBoundClass g_fw_texture_proxy_class;
LuaBoundClass g_ui_screen_manager_class;
LuaBoundClass g_ui_layer_class;

// Steps of 100 leave room for priorities in between. Within a layer a screen added at 1000 goes
// after those at 900 and 1000 and before one at 1100.
const LuaConstant kUiScreenManagerConstants[5] = {
    {"priority_low", 800}, {"priority_below", 900}, {"priority_normal", 1000}, {"priority_above", 1100}, {"priority_high", 1200}};

namespace {

// A function-local static is built on first use, so a call made during static initialization still
// finds a constructed set. The addresses serve only as keys; nothing here reads through them.
std::unordered_set<const UiScreen*>& live_screens() {
    static std::unordered_set<const UiScreen*> s;
    return s;
}

// The liveness test compares the address alone, so it works on a pointer whose screen is gone.
// luaL_error does not return, hence callers may use the result without a null check.
UiScreen* screen_arg(lua_State* L, int arg) {
    auto* s = static_cast<UiScreen*>(LuaBinding::to_native(L, &g_ui_screen_class.descriptor, arg, nullptr));
    if (!ui_screen_alive(s)) luaL_error(L, "the screen was closed and destroyed");
    return s;
}
UiScreenManager* manager_self(lua_State* L) { return lua_self<UiScreenManager>(L, g_ui_screen_manager_class); }
bool bool_arg(lua_State* L, int arg) {
    // Only a real boolean is accepted. In Lua the number 0 counts as true, so lua_toboolean alone
    // would turn a script's 0 into true.
    luaL_checktype(L, arg, LUA_TBOOLEAN);
    return lua_toboolean(L, arg) != 0;
}

// ---- UiScreen ----
int screen_player_get(lua_State* L) {
    // Scripts count players from 1 and use 0 for all, while the field counts from 0 and uses -1: a
    // stored -1 reads as 0 and a stored 3 reads as 4.
    lua_pushinteger(L, screen_arg(L, 1)->player + 1);
    return 1;
}
int screen_player_set(lua_State* L) {
    const lua_Integer v = luaL_checkinteger(L, 2);
    // The range is checked on the full lua_Integer before it is narrowed. An accepted 0 is stored
    // as -1 and 4 as 3, the inverse of the getter.
    luaL_argcheck(L, v >= 0 && v <= 4, 2, "player 0 (all) to 4 expected");
    screen_arg(L, 1)->player = static_cast<int32_t>(v) - 1;
    return 0;
}
int screen_input_get(lua_State* L) {
    lua_pushboolean(L, screen_arg(L, 1)->receives_input != 0);
    return 1;
}
int screen_input_set(lua_State* L) {
    UiScreen* s = screen_arg(L, 1);
    s->receives_input = bool_arg(L, 2) ? 1 : 0;
    return 0;
}
int screen_visible_get(lua_State* L) {
    UiScreen* s = screen_arg(L, 1);
    // A screen without a view model reads as not visible.
    lua_pushboolean(L, s->view_model && s->view_model->visible);
    return 1;
}
int screen_visible_set(lua_State* L) {
    UiScreen* s = screen_arg(L, 1);
    s->set_visible(bool_arg(L, 2));
    return 0;
}
int screen_name(lua_State* L) {
    UiScreen* s = screen_arg(L, 1);
    // The explicit length spares a scan for the terminator; a screen without a name handle gives
    // an empty string instead of nil.
    if (s->name) lua_pushlstring(L, s->name->c_str(), s->name->length());
    else lua_pushstring(L, "");
    return 1;
}
int screen_is_ready(lua_State* L) {
    lua_pushboolean(L, screen_arg(L, 1)->is_ready());
    return 1;
}
// Whether the screen's layout document built its tree (false while loading and for a document
// that was missing or refused).
int screen_has_layout(lua_State* L) {
    lua_pushboolean(L, static_cast<bool>(screen_arg(L, 1)->view));
    return 1;
}
int screen_set_target(lua_State* L) {
    UiScreen* s = screen_arg(L, 1);
    auto* t = static_cast<FwRenderTarget*>(LuaBinding::to_native(L, &g_fw_render_target_class.descriptor, 2, nullptr));
    s->set_render_target(t);
    return 0;
}
int screen_resize(lua_State* L) {
    UiScreen* s = screen_arg(L, 1);
    const lua_Integer w = luaL_checkinteger(L, 2), h = luaL_checkinteger(L, 3);
    // Both limits are tested before the casts to int32_t, so a large script integer cannot wrap
    // into a plausible size. Zero is accepted, 32768 raises an argument error.
    luaL_argcheck(L, w >= 0 && w <= 32767, 2, "width 0 to 32767 expected");
    luaL_argcheck(L, h >= 0 && h <= 32767, 3, "height 0 to 32767 expected");
    s->resize(static_cast<int32_t>(w), static_cast<int32_t>(h));
    return 0;
}
constexpr LuaMethod kScreenMethods[] = {
    {"name", screen_name},           {"is_ready", screen_is_ready}, {"has_layout", screen_has_layout},
    {"set_target", screen_set_target}, {"resize", screen_resize}};
constexpr LuaProperty kScreenProperties[] = {{"player", screen_player_get, screen_player_set},
                                             {"receives_input", screen_input_get, screen_input_set},
                                             {"visible", screen_visible_get, screen_visible_set}};
// No destruct is given, unlike for the target and proxy classes: the manager owns screens, so
// collecting the script value must leave the screen alone.
const LuaClassSpec kScreenSpec{.name = "UiScreen",
                               .bound = &g_ui_screen_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .methods = kScreenMethods,
                               .properties = kScreenProperties};
LUA_REGISTER_CLASS(kScreenSpec);

// ---- FwRenderTarget ----
FwRenderTarget* target_self(lua_State* L) { return lua_self<FwRenderTarget>(L, g_fw_render_target_class); }
int target_release(lua_State* L) {
    FwRenderTarget* t = target_self(L);
    // The userdata stops referring to the object before its reference goes.
    auto* h = static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, 1));
    // The pointer was fetched into t beforehand, because after this line the userdata no longer
    // leads to the target. Clearing it keeps collection from giving the same reference back a
    // second time.
    if (h) h->object = nullptr;
    // This may drop the last reference, so t must not be used afterwards; only the returned count
    // goes to the script.
    const int32_t remaining = t->release();
    lua_pushinteger(L, remaining);
    return 1;
}
int target_texture(lua_State* L) {
    lua_pushinteger(L, fw_proxy_handle(target_self(L)->colour.get()).value);
    return 1;
}
constexpr LuaMethod kTargetMethods[] = {{"release", target_release}, {"texture", target_texture}};
// The reference a script value holds goes back when the value is collected without a release().
template <typename T>
void release_reference(LuaClassDescriptor*, void* object) {
    // A cast from void* adjusts nothing, so T must be the exact type whose pointer was pushed.
    // Each spec therefore names the instance for its own class.
    static_cast<T*>(object)->release();
}
const LuaClassSpec kTargetSpec{.name = "FwRenderTarget",
                               .bound = &g_fw_render_target_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .destruct = release_reference<FwRenderTarget>,
                               .methods = kTargetMethods};
LUA_REGISTER_CLASS(kTargetSpec);

// ---- FwNamedProxy ----
FwNamedProxy* proxy_self(lua_State* L) { return lua_self<FwNamedProxy>(L, g_fw_texture_proxy_class); }
int proxy_release(lua_State* L) {
    FwNamedProxy* p = proxy_self(L);
    // Same order as in target_release: the userdata is emptied first, then the reference is
    // dropped.
    auto* h = static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, 1));
    if (h) h->object = nullptr;
    lua_pushinteger(L, p->release());
    return 1;
}
int proxy_texture(lua_State* L) {
    lua_pushinteger(L, proxy_self(L)->texture_handle().value);
    return 1;
}
int proxy_size(lua_State* L) {
    FwNamedProxy* p = proxy_self(L);
    lua_pushinteger(L, p->width());
    lua_pushinteger(L, p->height());
    // The script receives two results, width and then height, as in w, h = proxy:size().
    return 2;
}
int proxy_flag_b(lua_State* L) {
    lua_pushboolean(L, proxy_self(L)->flag_b() != 0);
    return 1;
}
constexpr LuaMethod kProxyMethods[] = {
    {"release", proxy_release}, {"texture", proxy_texture}, {"size", proxy_size}, {"flag_b", proxy_flag_b}};
const LuaClassSpec kProxySpec{.name = "FwTextureProxy",
                              .bound = &g_fw_texture_proxy_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .destruct = release_reference<FwNamedProxy>,
                              .methods = kProxyMethods};
LUA_REGISTER_CLASS(kProxySpec);

// ---- UiLayer ----
const LuaEnumValue kLayerValues[] = {{"back", 0}, {"main", 1}, {"overlay", 2}, {"popup", 3}, {"top", 4}};
const LuaClassSpec kLayerSpec{.name = "UiLayer", .bound = &g_ui_layer_class, .storage = kLuaStorageEnum, .alignment = 4,
                              .to_native = value4_to_native, .push = value4_push,
                              .enum_values = kLayerValues, .enum_default = &kLayerValues[0]};
LUA_REGISTER_CLASS(kLayerSpec);

// ---- UiScreenManager ----
int manager_close_now(lua_State* L) {
    // screen_arg raises an error for a destroyed screen, so close_now is reached only with one
    // that is still tracked.
    manager_self(L)->close_now(screen_arg(L, 2));
    return 0;
}
int manager_show_all(lua_State* L) {
    manager_self(L)->show_all(bool_arg(L, 2));
    return 0;
}
int manager_restore_all(lua_State* L) {
    manager_self(L)->restore_all(bool_arg(L, 2));
    return 0;
}
int manager_set_input_enabled(lua_State* L) {
    manager_self(L)->input_enabled = bool_arg(L, 2) ? 1 : 0;
    return 0;
}
int manager_input_enabled(lua_State* L) {
    lua_pushboolean(L, manager_self(L)->input_enabled != 0);
    return 1;
}
int manager_reset_text_input(lua_State* L) {
    UiScreenManager* m = manager_self(L);
    // The text-input source is optional; without one the call does nothing.
    if (m->text_input) m->text_input->reset();
    return 0;
}
int manager_set_margin_selector(lua_State* L) {
    manager_self(L)->margin_selector = bool_arg(L, 2) ? 1 : 0;
    return 0;
}
// manager:key_events() -> {{key = code, value = v}, ...}: the frame's key list as the screens left
// it (framework key codes, the four directions with their auto-repeat; a key a screen took is not
// listed), for interface trees outside the screens that navigate on the same input.
int manager_key_events(lua_State* L) {
    UiScreenManager* m = manager_self(L);
    // The count is only a size hint for the array part; skipped entries make the finished list
    // shorter.
    lua_createtable(L, m->keys.count, 0);
    int n = 0;
    for (int32_t i = 0; i < m->keys.count; ++i) {
        // A key of 0 marks an entry with nothing to report. Because n advances only for listed
        // entries, the result has no holes: codes 5, 0, 9 become elements 1 and 2.
        if (m->keys[i].key == 0) continue;
        lua_createtable(L, 0, 2);
        lua_pushinteger(L, m->keys[i].key);
        lua_setfield(L, -2, "key");
        lua_pushnumber(L, m->keys[i].value);
        lua_setfield(L, -2, "value");
        // The entry is on top and the list just below it, hence index -2. lua_rawseti pops the
        // entry, leaving the list on top for the next round and for the return.
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}
// manager:notices() -> {{text = t, number = n}, ...}: the notices the screens' notice actions gave
// in the manager's last frame, in order.
int manager_notices(lua_State* L) {
    // The notices are copied into fresh Lua tables, so a script may keep the result after the
    // manager's own list has changed.
    UiScreenManager* m = manager_self(L);
    lua_createtable(L, static_cast<int>(m->notices.size()), 0);
    int n = 0;
    for (const UiFrameNotice& notice : m->notices) {
        lua_createtable(L, 0, 2);
        // Pushing by size keeps a text whole even if it contains a zero byte.
        lua_pushlstring(L, notice.text.data(), notice.text.size());
        lua_setfield(L, -2, "text");
        lua_pushnumber(L, notice.number);
        lua_setfield(L, -2, "number");
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}
constexpr LuaMethod kManagerMethods[] = {{"close_now", manager_close_now},
                                         {"key_events", manager_key_events},
                                         {"notices", manager_notices},
                                         {"show_all", manager_show_all},
                                         {"restore_all", manager_restore_all},
                                         {"set_input_enabled", manager_set_input_enabled},
                                         {"input_enabled", manager_input_enabled},
                                         {"reset_text_input", manager_reset_text_input},
                                         {"set_margin_selector", manager_set_margin_selector}};
void manager_members(LuaClassBuilder& b) {
    // offsetof is taken on the flags base, which is a plain struct. The offset also holds for the
    // manager, since that base comes first in it and the class has no virtual functions; both
    // would have to stay so.
    b.add_bool_field("rendering_enabled", static_cast<int32_t>(offsetof(UiScreenManagerFlags, rendering_enabled)));
}
LuaBoundClass* const kManagerPrerequisites[] = {&g_ui_layer_class};
const LuaClassSpec kManagerSpec{.name = "UiScreenManager",
                                .bound = &g_ui_screen_manager_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .methods = kManagerMethods,
                                .members = manager_members,
                                .prerequisites = kManagerPrerequisites,
                                .constants = kUiScreenManagerConstants};
LUA_REGISTER_CLASS(kManagerSpec);

}  // namespace

// Null is never alive, so callers need no separate null test.
bool ui_screen_alive(const UiScreen* screen) { return screen && live_screens().count(screen) != 0; }
// Repeating a call is harmless: inserting a known address or erasing an unknown one changes
// nothing. A screen has to be erased when it is destroyed, or screen_arg would accept its stale
// address.
void ui_screen_track(const UiScreen* screen, bool alive) {
    if (alive) live_screens().insert(screen);
    else live_screens().erase(screen);
}

void ui_screen_push(lua_State* L, UiScreen* screen) { LuaBinding::push_object(L, &g_ui_screen_class.descriptor, screen); }
// Each push hands over one reference, so the caller must hold one it can give away. It pairs with
// the destruct entry of the class spec.
void fw_render_target_push(lua_State* L, FwRenderTarget* target) {
    LuaBinding::push_owned(L, &g_fw_render_target_class.descriptor, target);
}
void fw_texture_proxy_push(lua_State* L, FwNamedProxy* proxy) {
    LuaBinding::push_owned(L, &g_fw_texture_proxy_class.descriptor, proxy);
}
void ui_screen_manager_push(lua_State* L, UiScreenManager* manager) {
    LuaBinding::push_object(L, &g_ui_screen_manager_class.descriptor, manager);
}
