/*
 * Keeps action state that scripts write and readers poll, and registers the script class over it.
 * Three stores work together: held actions, press edges of the current step, and axis values.
 * Writers check the action's range; readers also check which player is asking, and answer idle
 * when either check fails. Edges pile up until next_step clears them, so a script has to call it
 * once per simulated step.
 */
#include "platform/input/scripted_input.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "script/binding/input_player.h"

LuaBoundClass g_scripted_input_class;

// The downcast is not checked at run time: the source behind the argument must really be an
// InputActions.
InputActions* input_actions_arg(lua_State* L, int arg) { return static_cast<InputActions*>(input_source_arg(L, arg)); }

bool ScriptedInput::serves(const InputPlayer* p) const { return player < 0 || (p ? p->number : 0) == player; }
// The order matters: valid() has to pass before the bitset is indexed, since operator[] does no
// range check.
bool ScriptedInput::was_pressed(const InputPlayer* p, int32_t action) { return serves(p) && valid(action) && pressed_[action]; }
bool ScriptedInput::is_down(const InputPlayer* p, int32_t action) { return serves(p) && valid(action) && down_[action]; }
float ScriptedInput::axis(const InputPlayer* p, int32_t action) { return serves(p) && valid(action) ? axes_[action] : 0.0f; }

void ScriptedInput::press(int32_t action) {
    if (!valid(action)) return;
    // An edge needs a change from up to down. Pressing action 5 twice without a release gives one
    // edge, and after next_step a further press of the held action gives none.
    if (!down_[action]) pressed_[action] = true;
    down_[action] = true;
}
// The edge stays set, so a press and release within one step still reads as was_pressed true and
// is_down false.
void ScriptedInput::release(int32_t action) {
    if (valid(action)) down_[action] = false;
}
// The value is stored unclamped and holds until the next set_axis; next_step does not reset it.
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
    // Scripts pass the action first and the player second, the reverse of the C++ parameter order.
    lua_pushboolean(L, in->was_pressed(input_player_arg(L, 3), input_action_arg(L, 2)));
    return 1;
}
int is_down(lua_State* L) {
    ScriptedInput* in = self(L);
    lua_pushboolean(L, in->is_down(input_player_arg(L, 3), input_action_arg(L, 2)));
    return 1;
}

const LuaMethod kMethods[] = {{"press", press},         {"release", release},         {"set_axis", set_axis},
                              {"next_step", next_step}, {"was_pressed", was_pressed}, {"is_down", is_down}};
int get_player(lua_State* L) {
    lua_pushinteger(L, self(L)->player);
    return 1;
}
int set_player(lua_State* L) {
    ScriptedInput* in = self(L);
    // Any negative number serves every player; one past 32 bits is no player's (2^31 cut to 32 bits
    // read as every player's, 2^32 as player 0's).
    const lua_Integer n = luaL_checkinteger(L, 2);
    // The clamp works on the full lua_Integer before narrowing: 2^32 becomes 2147483647, and -7 is
    // stored as -1.
    in->player = n < 0 ? -1 : static_cast<int32_t>(std::min<lua_Integer>(n, INT32_MAX));
    return 0;
}

const LuaProperty kProperties[] = {{"player", get_player, set_player}};
LuaBoundClass* const kPrerequisites[] = {&g_input_action_enum};
const LuaClassSpec kScriptedInputSpec{.name = "ScriptedInput",
                                      .bound = &g_scripted_input_class,
                                      .base = &g_input_source_class,
                                      .storage = kLuaStorageObject,
                                      .alignment = 8,
                                      .size_of = lua_size_of<ScriptedInput>,
                                      .construct = lua_construct_default<ScriptedInput>,
                                      .destruct = lua_destruct<ScriptedInput>,
                                      .methods = kMethods,
                                      .properties = kProperties,
                                      .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kScriptedInputSpec);

}  // namespace
