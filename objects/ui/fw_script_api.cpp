/*
 * Each api_ function takes the host from argument 1, checks its other arguments and hands the work
 * to the host's screen manager, its render bridge or the theme functions. Argument checks leave
 * through a Lua error, so the work behind them starts only with usable values. Theme dictionaries
 * take another path: a layout document is parsed, its named elements are gathered, and the result
 * is kept in a host slot and joined to g_app_resources, which is shared by whoever looks up
 * resources. The host's slots remember which dictionaries were merged, so the overlay can be
 * swapped alone later.
 */
#include "objects/ui/fw_script_api.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "objects/core/fw_assert.h"
#include "objects/ui/fw_render_bridge.h"
#include "objects/ui/fw_view.h"
#include "objects/ui/ui_screen.h"
#include "objects/ui/ui_script.h"
#include "objects/view_model_base.h"
#include "render/texture_resource.h"
#include "script/binding/heap.h"
#include "script/binding/kept_values.h"
#include "script/binding/named_resource_script.h"

LuaBoundClass g_fw_script_api_class;

void fw_script_api_push(lua_State* L, Framework* host) {
    LuaBinding::push_object(L, &g_fw_script_api_class.descriptor, host);
}

namespace {
// Walks the tree parents first. An element without a name, or whose name has no text, gets no
// entry, but its children are still visited, so a nameless root hides nothing.
void collect_named(FwElement* e, FwResourceDictionary* d) {
    if (e->name != kFwNoSymbol) {
        const char* n = fw_symbol_text(e->name);
        if (n && *n) d->add(n, e);
    }
    for (uint32_t i = 0; i < e->child_count(); ++i)
        if (FwElement* c = e->child_at(i)) collect_named(c, d);
}

// The calling script's position ("chunk:line:") when a script is running on the shared state.
std::string script_position() {
    lua_State* L = script_calling_state();
    if (!L) return {};
    lua_Debug ar;
    // Level 0 is the running function, usually the C function that was called from the script. C
    // frames have a currentline of -1, so the walk goes outward to the first frame that has a
    // source line.
    for (int level = 0; lua_getstack(L, level, &ar); ++level) {
        lua_getinfo(L, "Sl", &ar);
        if (ar.currentline > 0) return std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ":";
    }
    return {};
}

std::string theme_path(const char* name) {
    char buffer[PathString::kCapacity + 1];
    // snprintf cuts a path that is too long and still ends it with a zero. A null name gives
    // "ui/themes/.layout".
    std::snprintf(buffer, sizeof(buffer), kFwThemePathFormat, name ? name : "");
    return buffer;
}

FwResourceDictionary* load_theme_dictionary(const char* name) { return fw_load_object_from_path(theme_path(name).c_str()); }

// The application dictionary, made empty when there is none.
FwResourceDictionary* app_resources() {
    if (!g_app_resources) fw_publish(g_app_resources, fw_new<FwResourceDictionary>());
    return g_app_resources.get();
}

void store(FwPtr<FwObject>& slot, FwResourceDictionary* loaded) {
    // The slot takes its reference before the loader's own is released; the other order could
    // destroy the dictionary in between. A failed load stores null, so the slot does not keep its
    // earlier dictionary.
    slot.assign(loaded);
    if (loaded) loaded->release();
}
}  // namespace

FwResourceDictionary* fw_load_object_from_path(const char* path) {
    if (!g_fw_file_source || !g_fw_document_loader) {
        fw_assert_failed(__FILE__, 69, 0, "g_fw_file_source", path);
        return nullptr;
    }
    std::string text;
    std::string error;
    // Parsing runs only after a successful read, and either failure leaves root null for the
    // single report below.
    FwElement* root = g_fw_document_loader->read(path, &text) ? fw_parse_layout(text.data(), text.size(), &error) : nullptr;
    if (!root) {
        const std::string where = script_position();
        fw_assert_failed(__FILE__, 555, 0, "stream", where.c_str(), path);
        return nullptr;
    }
    FwResourceDictionary* d = fw_new<FwResourceDictionary>();
    if (d) collect_named(root, d);
    // Released even when no dictionary could be made, so that failure does not leak the tree.
    root->release();
    return d;
}

// The base becomes the application dictionary itself. The overlay and then the fixed dictionary
// are inserted at index 0 of its merged list, so a newly loaded base ends with fixed at 0 and
// overlay at 1. If the base fails to load, app_resources() supplies an empty dictionary, and the
// other two still have somewhere to go.
void fw_load_theme(Framework* host, const char* base, const char* overlay) {
    store(host->theme_base, load_theme_dictionary(base));
    auto* new_base = static_cast<FwResourceDictionary*>(host->theme_base.get());
    if (g_app_resources.get() != new_base) g_app_resources.assign(new_base);
    store(host->theme_overlay, load_theme_dictionary(overlay));
    FwResourceDictionary* app = app_resources();
    if (!app) return;
    if (auto* o = static_cast<FwResourceDictionary*>(host->theme_overlay.get())) app->merged_insert(0, o);
    store(host->theme_fixed, load_theme_dictionary(kFwFixedDictionaryName));
    if (auto* fixed = static_cast<FwResourceDictionary*>(host->theme_fixed.get())) {
        // Keys of the fixed dictionary always come from it: the application's own go.
        std::vector<std::string> keys;
        fixed->for_each_key([&](const char* k) { keys.emplace_back(k); });
        for (const std::string& k : keys)
            if (app->contains(k.c_str())) app->remove(k.c_str());
        app->merged_insert(0, fixed);
    }
}

void fw_replace_theme_overlay(Framework* host, const char* overlay) {
    FwResourceDictionary* app = app_resources();
    if (!app) return;
    // The old overlay is found by its pointer in the host slot, so it must be looked up and
    // removed before store() overwrites that slot. A negative index means there is nothing to
    // remove. If the new one fails to load, no overlay stays merged.
    const int32_t at = app->merged_index_of(static_cast<FwResourceDictionary*>(host->theme_overlay.get()));
    if (at >= 0) app->merged_remove_at(at);
    store(host->theme_overlay, load_theme_dictionary(overlay));
    if (auto* o = static_cast<FwResourceDictionary*>(host->theme_overlay.get())) app->merged_insert(0, o);
}

namespace {
Framework* host_self(lua_State* L) { return lua_self<Framework>(L, g_fw_script_api_class); }
UiScreenManager* manager_of(lua_State* L, Framework* host) {
    // luaL_error does not return, so callers get a manager that is not null.
    if (!host->manager) luaL_error(L, "the framework has no screen manager");
    return host->manager;
}

// The arguments of the screen methods, counted as a method call counts them (in
// `fw:add_screen(name, layer, priority)` the name is argument 1).
struct ApiArgs {
    lua_State* L;

    [[noreturn]] void fail(int arg, const char* why) const {
        // arg is the stack index, with the host at 1. luaL_argerror takes one off for a method
        // call, so index 2 is reported as argument 1.
        luaL_argerror(L, arg, why);
        __builtin_unreachable();
    }
    [[noreturn]] void expected(int arg, const char* what) const {
        const LuaClassDescriptor* actual = LuaBinding::descriptor_of(L, arg);
        fail(arg, lua_pushfstring(L, "%s expected, got %s", what,
                                  actual ? actual->registered_name : luaL_typename(L, arg)));
    }
    // A screen name: a text without zero bytes (the document path would end at one) whose
    // document path fits the screen's path buffer.
    const char* screen_name(int arg) const {
        // Numbers pass because lua_tolstring turns them into strings, in place on the stack. The
        // returned pointer is good only while that stack value stays alive.
        if (lua_type(L, arg) != LUA_TSTRING && lua_type(L, arg) != LUA_TNUMBER) expected(arg, "string");
        size_t length = 0;
        const char* name = lua_tolstring(L, arg, &length);
        if (length > kUiScreenNameMax)
            fail(arg, lua_pushfstring(L, "screen name of at most %d characters expected, got %d",
                                      static_cast<int>(kUiScreenNameMax), static_cast<int>(length)));
        // The position is reported counting from 1: in "ab", zero byte, "c" the zero has offset 2
        // and is reported at 3.
        if (std::memchr(name, 0, length))
            fail(arg, lua_pushfstring(L, "screen name without zero bytes expected, got one at %d",
                                      static_cast<int>(static_cast<const char*>(std::memchr(name, 0, length)) - name) + 1));
        return name;
    }
    int32_t layer(int arg) const {
        return *static_cast<int32_t*>(LuaBinding::to_native(L, &g_ui_layer_class.descriptor, arg, nullptr));
    }
    // A bound value in a number's place is named by its class.
    int32_t int32(int arg) const {
        // lua_isnumber also accepts a numeric string such as "5".
        if (!lua_isnumber(L, arg)) expected(arg, "number");
        return lua_check_int32(L, arg);
    }
    const char* optional_text(int arg) const {
        if (lua_isnoneornil(L, arg)) return nullptr;
        if (lua_type(L, arg) != LUA_TSTRING && lua_type(L, arg) != LUA_TNUMBER) expected(arg, "string");
        return lua_tostring(L, arg);
    }
    LuaClassDescriptor* view_model_class(int arg) const {
        LuaClassDescriptor* d = LuaBinding::class_table_descriptor(L, arg);
        if (!d || !d->is_a(&g_view_model_base_class.descriptor)) expected(arg, "view-model class");
        return d;
    }
    // A view model of any of the view-model script classes: those on the view-model base and the
    // plain view model, whose script base is the framework's script-object class.
    ViewModelBase* view_model(int arg) const {
        // A null from test_native stays null through both casts, so a value of another class and a
        // script object that is no view model end in the same argument error.
        auto* object = static_cast<FwObject*>(LuaBinding::test_native(L, &g_fw_script_root_class.descriptor, arg));
        auto* vm = dynamic_cast<ViewModelBase*>(object);
        if (!vm) expected(arg, "view model");
        return vm;
    }
};

int api_open_shared(lua_State* L) {
    Framework* host = host_self(L);
    const ApiArgs args{L};
    LuaClassDescriptor* d = args.view_model_class(2);
    const char* name = args.screen_name(3);
    const int32_t layer = args.layer(4);
    const int32_t priority = args.int32(5);
    const char* second = args.optional_text(6);
    FwType* type = fw_script_type_of(d);
    if (!type || !fw_type_find(type->symbol)) return luaL_error(L, "the view-model class has no framework type");
    // Classes without a creation function are made by their script constructors.
    if (!fw_has_factory(type->symbol))
        return luaL_error(L, "open_shared_view_model: %s has no creation function; make one with %s() and open its "
                          "screen with add_screen_with_view_model", d->registered_name, d->registered_name);
    UiScreenManager* manager = manager_of(L, host);
    // The key is the class, name, second text and layer; the priority is not part of it. This
    // check and those above come before acquire, because an error raised after it would leave the
    // screen held with no value returned to the script.
    if (!manager->shared_key_fits(d, name, second, layer))
        return luaL_error(L, "open_shared_view_model: at most %d shared screens are open at once; release one first",
                          UiScreenManager::kSharedScreenKeys);
    bool made = false;
    // The charge is the growth of this thread's small blocks across acquire: 10000 bytes before
    // and 11500 after charge 1500. The difference is signed because the count can also fall, and a
    // negative one cast to unsigned would become a huge charge. Reopening an existing screen is
    // not charged.
    const int64_t small_before = Heap::thread_small_bytes();
    ViewModelBase* vm = manager->acquire(d, name, second, host->documents, host->owner_context, layer, priority, &made);
    const int64_t kept = Heap::thread_small_bytes() - small_before;
    fw_script_push(L, &g_view_model_base_class.descriptor, vm);
    // A new screen and its view model are small blocks the collector does not see: the value
    // carries them against the script budget (as a script-made view model does), so values dropped
    // after release are collected in step with what they hold.
    if (made && kept > 0) LuaBinding::charge_value(L, -1, static_cast<uint64_t>(kept));
    return 1;
}
int api_release_shared(lua_State* L) {
    Framework* host = host_self(L);
    const ApiArgs args{L};
    LuaClassDescriptor* d = args.view_model_class(2);
    const char* name = args.screen_name(3);
    const int32_t layer = args.layer(4);
    // The same four key parts as in opening. With no priority argument here, the second text sits
    // at index 5, not 6.
    manager_of(L, host)->release(d, name, args.optional_text(5), layer);
    return 0;
}
int add_screen(lua_State* L, bool with_view_model, bool keep_size) {
    Framework* host = host_self(L);
    const ApiArgs args{L};
    const char* name = args.screen_name(2);
    // Without a view model, the layer is at index 3 and the priority at 4; a view model takes
    // index 3 and moves them to 4 and 5.
    int arg = 3;
    ViewModelBase* vm = nullptr;
    if (with_view_model) vm = args.view_model(arg++);
    const int32_t layer = args.layer(arg);
    const int32_t priority = args.int32(arg + 1);
    UiScreen* s = manager_of(L, host)->add_screen(name, host->documents, host->owner_context, vm, layer, priority);
    if (s && keep_size) s->keep_size = 1;
    if (!s) lua_pushnil(L);
    else ui_screen_push(L, s);
    return 1;
}
int api_add_screen(lua_State* L) { return add_screen(L, false, false); }
int api_add_screen_vm(lua_State* L) { return add_screen(L, true, false); }
int api_add_fixed(lua_State* L) { return add_screen(L, false, true); }
int api_add_fixed_vm(lua_State* L) { return add_screen(L, true, true); }
int api_set_theme(lua_State* L) {
    Framework* host = host_self(L);
    // Both strings are checked before the call starts, so a bad argument leaves the current theme
    // untouched.
    fw_load_theme(host, luaL_checkstring(L, 2), luaL_checkstring(L, 3));
    return 0;
}
int api_set_theme_overlay(lua_State* L) {
    Framework* host = host_self(L);
    fw_replace_theme_overlay(host, luaL_checkstring(L, 2));
    return 0;
}
int api_screen_manager(lua_State* L) {
    Framework* host = host_self(L);
    // Returns nil where manager_of would raise, so a script can test for a manager.
    if (!host->manager) lua_pushnil(L);
    else ui_screen_manager_push(L, host->manager);
    return 1;
}
int api_create_render_target(lua_State* L) {
    Framework* host = host_self(L);
    const char* name = luaL_checkstring(L, 2);
    const lua_Integer w = luaL_checkinteger(L, 3), h = luaL_checkinteger(L, 4);
    // The range is checked on the full lua_Integer, before the casts to int32_t, so an oversized
    // value cannot wrap into a valid one.
    luaL_argcheck(L, w > 0 && w <= 16384, 3, "width 1 to 16384 expected");
    luaL_argcheck(L, h > 0 && h <= 16384, 4, "height 1 to 16384 expected");
    if (!host->bridge) return luaL_error(L, "the framework has no render bridge");
    FwRenderTarget* t = host->bridge->create_render_target(name, static_cast<int32_t>(w), static_cast<int32_t>(h));
    if (!t) lua_pushnil(L);
    else fw_render_target_push(L, t);
    return 1;
}
// The texture an engine resource draws with: its texture's handle while the device holds a
// texture there, else 0 (these resources keep no stand-in per kind).
TextureHandle resource_texture_handle(const NamedResourceHandle* resource, RenderDevice* device) {
    const TextureResource* texture = resource ? resource->texture_resource() : nullptr;
    const TextureHandle h = texture ? texture_resource_handle(texture) : kNoTexture;
    // A nonzero handle is not enough: the device must still hold a resource under it.
    if (!h || !device || !device->texture_info(h).resource) return kNoTexture;
    return h;
}
int api_texture_for_resource(lua_State* L) {
    Framework* host = host_self(L);
    NamedResourceHandle* resource = named_resource_arg(L, 2);
    const uint8_t flag = lua_toboolean(L, 3) ? 1 : 0;
    if (!host->bridge) return luaL_error(L, "the framework has no render bridge");
    RenderDevice* device = host->bridge->device;
    // The handle is looked up once, here. A resource without a texture still gets a proxy, made
    // with kNoTexture.
    FwNamedProxy* proxy = fw_new<FwNamedProxy>(resource->name.c_str(), device, resource_texture_handle(resource, device),
                                               flag, false);
    if (!proxy) lua_pushnil(L);
    else fw_texture_proxy_push(L, proxy);
    return 1;
}
int api_set_blend_flag(lua_State* L) {
    Framework* host = host_self(L);
    // Lua truth applies: the number 0 sets the flag, and only false, nil or a missing argument
    // clears it. Without a bridge the call does nothing.
    if (host->bridge) host->bridge->back_buffer_blend = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}
int api_broadcast(lua_State* L) {
    Framework* host = host_self(L);
    if (!host->manager) return 0;
    UiScreenManager* m = host->manager;
    // The layer's count is read again on each pass, since the called function may add or remove
    // screens.
    for (int32_t layer = 0; layer < kUiLayerCount; ++layer)
        for (int32_t i = 0; i < m->layer_count(layer); ++i) {
            UiScreen* s = m->screen_at(layer, i);
            if (!s->view_model || !s->view_model->visible) continue;
            // Checked only once a visible view model is found, so with none on screen any argument
            // is accepted.
            if (lua_type(L, 2) != LUA_TFUNCTION) luaL_typerror(L, 2, lua_typename(L, LUA_TFUNCTION));
            // lua_call consumes the function and its argument, so a fresh copy is pushed for each
            // screen. An error in the function is not caught here and ends the broadcast.
            lua_pushvalue(L, 2);
            ui_screen_push(L, s);
            lua_call(L, 1, 0);
        }
    return 0;
}
// The framework's names that live: those of its types, properties and members, and those the
// documents and scripts gave that an element or action still holds.
int api_names_in_use(lua_State* L) {
    // Called only to check that argument 1 is a framework host.
    host_self(L);
    lua_pushinteger(L, fw_symbol_count());
    return 1;
}
constexpr LuaMethod kApiMethods[] = {
    {"open_shared_view_model", api_open_shared},
    {"release_shared_view_model", api_release_shared},
    {"add_screen", api_add_screen},
    {"add_screen_with_view_model", api_add_screen_vm},
    {"add_fixed_size_screen", api_add_fixed},
    {"add_fixed_size_screen_with_view_model", api_add_fixed_vm},
    {"set_theme", api_set_theme},
    {"set_theme_overlay", api_set_theme_overlay},
    {"screen_manager", api_screen_manager},
    {"create_render_target", api_create_render_target},
    {"texture_for_resource", api_texture_for_resource},
    {"set_bridge_blend_flag", api_set_blend_flag},
    {"broadcast", api_broadcast},
    {"names_in_use", api_names_in_use},
};
// The classes of the values that the methods above take or return.
LuaBoundClass* const kApiPrerequisites[] = {&g_ui_screen_class, &g_ui_layer_class, &g_ui_screen_manager_class,
                                            &g_fw_render_target_class, &g_fw_texture_proxy_class,
                                            &g_named_resource_class, &g_view_model_base_class};
const LuaClassSpec kApiSpec{.name = "FrameworkApi",
                            .bound = &g_fw_script_api_class,
                            .storage = kLuaStorageObject,
                            .alignment = 8,
                            .methods = kApiMethods,
                            .prerequisites = kApiPrerequisites};
LUA_REGISTER_CLASS(kApiSpec);
}  // namespace
