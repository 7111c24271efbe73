// Script classes of the tweens scripts make themselves: the countdown tween and the state tween
// set. Their objects live outside the script value, so that a set (or a later owner) can take a
// tween over: the value then no longer reaches the object and its collection leaves it alone;
// a tween nobody took is deleted when its value is collected.
#include <cstddef>
#include <new>

#include "script/binding/lua_class.h"
#include "ui/controls/state_tween_set.h"
#include "ui/controls/ui_tweens.h"
#include "ui/controls/vec2_array.h"

// Binds two kinds of tween to Lua. A countdown tween exchanges its points with scripts as a whole
// Vec2Array or one at a time through an iterator, and a state tween set collects tweens under a
// state. Both are constructed in place in a block handed in by the binding, and both use the same
// instance and finalizer functions. They meet in set_add, which moves a tween out of its script
// value and into a set.
extern LuaBoundClass g_ui_tween_class;
extern LuaBoundClass g_ui_tween_state_class;
LuaBoundClass g_countdown_tween_class;
LuaBoundClass g_state_tween_set_class;

namespace {

// --- countdown tween

void construct_countdown(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // The test comes before construction because the Lua error below does not return, so the block
    // has to be freed first. Numeric strings such as "2.5" pass, and lua_tonumber converts them.
    if (!lua_isnumber(L, first)) {
        ::operator delete(object);  // nothing refers to the block yet
        // The argument is already known not to be a number, so this call is made only to raise the
        // standard argument error.
        luaL_checknumber(L, first);
    }
    new (object) CountdownTween(static_cast<float>(lua_tonumber(L, first)));
}

CountdownTween* countdown(lua_State* L) { return lua_self<CountdownTween>(L, g_countdown_tween_class); }

int countdown_points(lua_State* L) {
    const CountdownTween* t = countdown(L);
    // The points go into a separate array, so a script that edits the result changes the tween
    // only by assigning the array back to points.
    Vec2Array copy;
    for (const CountdownTween::Point& p : t->points)
        if (!copy.append({p.x, p.y})) return luaL_error(L, "Vec2Array cannot grow");
    return g_vec2_array_class.descriptor.push(L, &g_vec2_array_class.descriptor, &copy);
}
int countdown_set_points(lua_State* L) {
    CountdownTween* t = countdown(L);
    const auto* a = static_cast<const Vec2Array*>(LuaBinding::to_native(L, &g_vec2_array_class.descriptor, 2, nullptr));
    // Assignment replaces the whole list, so an empty array leaves the tween without points.
    t->points.clear();
    for (int32_t i = 0; i < a->count; ++i) t->points.push_back({a->item(i).x, a->item(i).y});
    return 0;
}
// One step of a Lua generic for loop. With two points, index 0 returns 1 and the first point,
// index 1 returns 2 and the second, and index 2 returns nil, which ends the loop.
int countdown_point_step(lua_State* L) {
    const CountdownTween* t = countdown(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // The size is read again at each step, so a list that shrinks during the loop ends it instead
    // of being read past its end. The test against 0 matters because the index comes from Lua and
    // is cast to size_t below.
    if (i < 0 || i >= static_cast<lua_Integer>(t->points.size())) {
        lua_pushnil(L);
        return 1;
    }
    const CountdownTween::Point& p = t->points[static_cast<size_t>(i)];
    const Float2ValueA v{p.x, p.y};
    // The first result is the next zero-based index and also the one-based number of the point
    // returned with it.
    lua_pushinteger(L, i + 1);
    g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, &v);
    return 2;
}
int countdown_each_point(lua_State* L) {
    countdown(L);
    // No snapshot is taken for the loop; countdown_point_step reads the tween's current points.
    return lua_index_iteration(L, countdown_point_step);
}

void countdown_members(LuaClassBuilder& b) {
    // Scripts can write window_divisor but only read the two times. Those are registered by byte
    // offset as doubles, so both members must keep that type.
    b.field("window_divisor", &CountdownTween::window_divisor)
        .add_double_field_readonly("start_time", offsetof(CountdownTween, start_time))
        .add_double_field_readonly("end_time", offsetof(CountdownTween, end_time));
}

// --- state tween set

void construct_set(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) StateTweenSet(); }

// add(state, tween): the set takes the tween over. A set cannot hold itself.
int set_add(lua_State* L) {
    StateTweenSet* set = lua_self<StateTweenSet>(L, g_state_tween_set_class);
    // The state arrives as a bound value whose native form is read as a single byte.
    const uint8_t state = *static_cast<uint8_t*>(
        g_ui_tween_state_class.descriptor.to_native(L, &g_ui_tween_state_class.descriptor, 2, nullptr));
    LuaClassDescriptor* kind = LuaBinding::descriptor_of(L, 3);
    // The descriptor must be exactly one of these two, so a value of another class based on
    // g_ui_tween_class is refused.
    if (kind != &g_countdown_tween_class.descriptor && kind != &g_state_tween_set_class.descriptor)
        return luaL_argerror(L, 3, "CountdownTween or StateTweenSet expected");
    // Raw equality on two objects compares identity and calls no metamethod. Without this test the
    // set would be taken out of its own script value and stored in itself.
    if (lua_rawequal(L, 1, 3)) return luaL_argerror(L, 3, "a tween set cannot hold itself");
    // The takeover comes last, so an add refused by the checks above leaves the tween with its
    // script value.
    set->add(state, static_cast<UiTween*>(LuaBinding::take_native(L, kind, 3)));
    return 0;
}
int set_state_of(lua_State* L) {
    lua_pushinteger(L, lua_self<StateTweenSet>(L, g_state_tween_set_class)->state);
    return 1;
}

const LuaMethod kCountdownMethods[] = {{"each_point", countdown_each_point}};
const LuaProperty kCountdownProperties[] = {{"points", countdown_points, countdown_set_points}};
// The points getter and the iterator push values through these two classes' descriptors.
LuaBoundClass* const kCountdownFirst[] = {&g_vec2_array_class, &g_float2_value_class};
// construct_countdown frees a refused block with ::operator delete, so the block that
// ui_tween_new_instance supplies must come from the matching ::operator new.
const LuaClassSpec kCountdownSpec{.name = "CountdownTween",
                                  .bound = &g_countdown_tween_class,
                                  .base = &g_ui_tween_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 8,
                                  .size_of = lua_size_of<CountdownTween>,
                                  .new_instance = ui_tween_new_instance,
                                  .construct = construct_countdown,
                                  .ctor_arg_count = 1,
                                  .finalizer = ui_tween_gc,
                                  .methods = kCountdownMethods,
                                  .properties = kCountdownProperties,
                                  .members = countdown_members,
                                  .prerequisites = kCountdownFirst};
LUA_REGISTER_CLASS(kCountdownSpec);

const LuaMethod kSetMethods[] = {{"add", set_add}};
// The null setter leaves state readable only.
const LuaProperty kSetProperties[] = {{"state", set_state_of, nullptr}};
// set_add reads its state argument through the first class and compares its tween argument with
// the descriptor of the second.
LuaBoundClass* const kSetFirst[] = {&g_ui_tween_state_class, &g_countdown_tween_class};
// No constructor argument count is given, as construct_set ignores whatever it is passed.
const LuaClassSpec kStateTweenSetSpec{.name = "StateTweenSet",
                                      .bound = &g_state_tween_set_class,
                                      .base = &g_ui_tween_class,
                                      .storage = kLuaStorageObject,
                                      .alignment = 8,
                                      .size_of = lua_size_of<StateTweenSet>,
                                      .new_instance = ui_tween_new_instance,
                                      .construct = construct_set,
                                      .finalizer = ui_tween_gc,
                                      .methods = kSetMethods,
                                      .properties = kSetProperties,
                                      .prerequisites = kSetFirst};
LUA_REGISTER_CLASS(kStateTweenSetSpec);

}  // namespace
