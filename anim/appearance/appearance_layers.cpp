// Reading the definitions' layer scripts for the compositor refresh.
#include <string>
#include <vector>

#include "anim/appearance/character_appearance.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_state.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// Keys of a layer's function table.
constexpr const char* kLayerEnableKey = "enabled";
constexpr const char* kLayerRectKey = "position";
constexpr const char* kLayerTintAKey = "tint_start";
constexpr const char* kLayerTintBKey = "tint_gradient";
constexpr const char* kLayerOpacityKey = "blend_opacity";
constexpr const char* kLayerModeKey = "blend_mode";
constexpr const char* kLayerMaskKey = "mask_tex";
constexpr const char* kLayerBlendKey = "roughness";
constexpr const char* kLayerOrderKey = "layer_order";
constexpr const char* kLayerTextureKey = "base";
constexpr const char* kLayerScaleKey = "uv_scale";
constexpr const char* kLayerNamedKey = "named";
// Used when a layer has no function under kLayerBlendKey; a function that is there but returns
// something other than a number still raises a script error.
constexpr float kLayerBlendDefault = 0.5f;
// Multiplies the number returned under kLayerScaleKey, so a script result of 512 is stored as 0.5.
constexpr float kLayerScaleFactor = 1.0f / 1024.0f;

// Handed to read_layers as a light userdata. The vectors it points at live in the calling C++
// frame, so a Lua error that jumps out of read_layers cannot skip their destructors.
struct ReadJob {
    CharacterAppearance* appearance;
    int list;
    std::vector<AppearanceLayerInput>* out;
    std::vector<Name>* names;
};

// Calls functions[key](a, b) for one result left on the stack; a missing function is an error
// unless `optional`, which pushes nothing and answers false.
bool call_layer(lua_State* L, int functions, const char* key, bool optional) {
    lua_getfield(L, functions, key);
    if (!lua_isfunction(L, -1)) {
        // The non-function value comes off before returning, so a false answer leaves the stack as
        // it was and the caller has nothing to pop.
        lua_pop(L, 1);
        if (optional) return false;
        luaL_error(L, "layer function '%s' expected", key);
    }
    // Indices 1 and 2 are absolute, so this works only inside read_layers' own frame, where the
    // two texts sit. Each layer function gets both of them as its arguments.
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 1);
    return true;
}
// Expects the function to return a table with numbers at 1 to 4. A shorter table raises an error
// at the first missing element, since nil fails luaL_checknumber.
void read_vector(lua_State* L, int functions, const char* key, float out[4]) {
    call_layer(L, functions, key, false);
    luaL_checktype(L, -1, LUA_TTABLE);
    for (int k = 0; k < 4; ++k) {
        lua_rawgeti(L, -1, k + 1);
        out[k] = static_cast<float>(luaL_checknumber(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}
float read_number(lua_State* L, int functions, const char* key, bool optional, float fallback) {
    if (!call_layer(L, functions, key, optional)) return fallback;
    const float v = static_cast<float>(luaL_checknumber(L, -1));
    lua_pop(L, 1);
    return v;
}
// Adds the name to `names` and returns its handle, so the vector has to outlive every layer that
// stores one. A result that is not a string, numbers included, is accepted without an error.
NameHandle* read_name(lua_State* L, int functions, const char* key, std::vector<Name>& names) {
    call_layer(L, functions, key, false);
    names.emplace_back(lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "");
    lua_pop(L, 1);
    return names.back().get();
}

// Runs protected: stack 1 and 2 the texts, 3 the job, 4 the list.
int read_layers(lua_State* L) {
    auto* job = static_cast<ReadJob*>(lua_touserdata(L, 3));
    const int list = job->list;
    const int n = static_cast<int>(lua_objlen(L, list));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, list, i);
        // The absolute index of this layer's table, kept because the reads below push more values;
        // it is also what the final lua_settop unwinds to.
        const int layer = lua_gettop(L);
        luaL_checktype(L, layer, LUA_TTABLE);
        lua_getfield(L, layer, "kind");
        const int32_t kind = lua_check_int32(L, -1);
        lua_getfield(L, layer, "functions");
        luaL_checktype(L, -1, LUA_TTABLE);
        const int f = lua_gettop(L);
        // Zero-initialised, so whatever a disabled layer or another kind does not read stays zero
        // or null.
        AppearanceLayerInput in{};
        in.kind = kind;
        call_layer(L, f, kLayerEnableKey, false);
        in.enabled = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        if (in.enabled) {
            read_vector(L, f, kLayerRectKey, in.layer.rect);
            // Kind 0 reads the tints, mask and texture, kind 1 reads a single name, and any other
            // kind keeps just the rectangle read above.
            if (kind == 0) {
                read_vector(L, f, kLayerTintAKey, in.layer.tint_a);
                read_vector(L, f, kLayerTintBKey, in.layer.tint_b);
                in.layer.value_d = read_number(L, f, kLayerOpacityKey, false, 0.0f);
                in.layer.value_e = read_number(L, f, kLayerModeKey, false, 0.0f);
                in.layer.mask = read_name(L, f, kLayerMaskKey, *job->names);
                in.layer.blend = read_number(L, f, kLayerBlendKey, true, kLayerBlendDefault);
                in.layer.offset = read_number(L, f, kLayerOrderKey, true, 0.0f);
                in.layer.texture = read_name(L, f, kLayerTextureKey, *job->names);
                in.layer.scale = read_number(L, f, kLayerScaleKey, false, 0.0f) * kLayerScaleFactor;
            } else if (kind == 1) {
                in.name = read_name(L, f, kLayerNamedKey, *job->names);
            }
        }
        // Disabled layers are added too, so the output has one entry per list element in list
        // order: entry 2 always comes from list element 3.
        job->out->push_back(in);
        // Drops the layer table, its kind and its function table together, so stack use does not
        // grow with the number of layers.
        lua_settop(L, layer - 1);
    }
    return 0;
}

void push_text(lua_State* L, const AppearanceText& t) {
    lua_createtable(L, 0, 2);
    // lua_pushstring reads up to a zero byte, so the tag is passed on only when its eighth byte is
    // zero and the string must end there at the latest.
    lua_pushstring(L, t.tag[7] == 0 ? t.tag : "");
    lua_setfield(L, -2, "tag");
    // The length is clamped to 0..kAppearanceTextCapacity before it is used as a byte count; a
    // length of -3 gives an empty string. The bytes go over by count, so embedded zeros survive.
    const int32_t n = t.length < 0 ? 0 : (t.length > kAppearanceTextCapacity ? kAppearanceTextCapacity : t.length);
    lua_pushlstring(L, reinterpret_cast<const char*>(t.bytes), static_cast<size_t>(n));
    lua_setfield(L, -2, "bytes");
}

}  // namespace

// Returns false without calling update_compositor when there is no state, the value is not a table
// or a script function fails; otherwise the answer is update_compositor's own.
bool CharacterAppearance::update_compositor_from_script(lua_State* L, int list) {
    if (!L) return false;
    const int top = lua_gettop(L);
    // A relative index would point elsewhere after the pushes below. With 5 values on the stack,
    // -1 becomes 5.
    const int abs_list = list > 0 ? list : top + list + 1;
    if (!lua_istable(L, abs_list)) return false;
    std::vector<AppearanceLayerInput> layers;
    std::vector<Name> names;
    ReadJob job{this, abs_list, &layers, &names};
    lua_pushcfunction(L, read_layers);
    push_text(L, applied_text_a);
    push_text(L, applied_text_b);
    lua_pushlightuserdata(L, &job);
    // the protected function sees the texts at 1 and 2, the job at 3 and the list at 4
    lua_pushvalue(L, abs_list);
    // Inside the protected call the list has a new index, so the caller's index in the job is
    // replaced before read_layers runs.
    job.list = 4;
    // A layer function's error is reported as the engine's other callbacks' errors are.
    const bool ok = script_pcall(L, 4, 0);
    // Restores the caller's stack height on success and on failure, removing anything a failed
    // call left behind.
    lua_settop(L, top);
    if (!ok) {
        ++script_errors;
        return false;
    }
    // Reached only when all layers were read, so a failure halfway never applies part of a list.
    // `names` is still in scope here and keeps the handles in the layers alive during the call.
    return update_compositor(layers.data(), static_cast<int32_t>(layers.size()));
}
