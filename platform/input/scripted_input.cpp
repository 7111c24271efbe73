#include "platform/input/scripted_input.h"

#include <new>

LuaBoundClass g_scripted_input_class;

bool ScriptedInput::was_pressed(const void*, int32_t action) { return valid(action) && pressed_[action]; }
bool ScriptedInput::is_down(const void*, int32_t action) { return valid(action) && down_[action]; }
float ScriptedInput::axis(const void*, int32_t action) { return valid(action) ? axes_[action] : 0.0f; }

void ScriptedInput::press(int32_t action) {
    if (!valid(action)) return;
    if (!down_[action]) pressed_[action] = true;
    down_[action] = true;
}
void ScriptedInput::release(int32_t action) {
    if (valid(action)) down_[action] = false;
}
void ScriptedInput::set_axis(int32_t action, float value) {
    if (valid(action)) axes_[action] = value;
}

namespace {

ScriptedInput* self(lua_State* L) { return lua_self<ScriptedInput>(L, g_scripted_input_class); }

int press(lua_State* L) {
    self(L)->press(input_action_arg(L, 2));
    return 0;
}
int release(lua_State* L) {
    self(L)->release(input_action_arg(L, 2));
    return 0;
}
int set_axis(lua_State* L) {
    ScriptedInput* in = self(L);
    in->set_axis(input_action_arg(L, 2), static_cast<float>(luaL_checknumber(L, 3)));
    return 0;
}
int next_step(lua_State* L) {
    self(L)->next_step();
    return 0;
}
int was_pressed(lua_State* L) {
    ScriptedInput* in = self(L);
    lua_pushboolean(L, in->was_pressed(nullptr, input_action_arg(L, 2)));
    return 1;
}
int is_down(lua_State* L) {
    ScriptedInput* in = self(L);
    lua_pushboolean(L, in->is_down(nullptr, input_action_arg(L, 2)));
    return 1;
}

const LuaMethod kMethods[] = {{"press", press},         {"release", release},         {"set_axis", set_axis},
                              {"next_step", next_step}, {"was_pressed", was_pressed}, {"is_down", is_down}};
LuaBoundClass* const kPrerequisites[] = {&g_input_action_enum};
const LuaClassSpec kScriptedInputSpec{.name = "ScriptedInput",
                                      .bound = &g_scripted_input_class,
                                      .storage = kLuaStorageObject,
                                      .alignment = 8,
                                      .size_of = lua_size_of<ScriptedInput>,
                                      .construct = lua_construct_default<ScriptedInput>,
                                      .destruct = lua_destruct<ScriptedInput>,
                                      .methods = kMethods,
                                      .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kScriptedInputSpec);

}  // namespace
