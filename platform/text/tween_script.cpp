// Script access to tweens: the UiTween class, its three enumerations, the effect parameter
// record and the effect module's parameter setter.
#include <cstddef>

#include "platform/text/tween.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_ui_tween_class;
LuaBoundClass g_ui_visual_state_class;
LuaBoundClass g_ui_tween_state_class;
LuaBoundClass g_ui_easing_class;
LuaBoundClass g_ui_effect_params_class;
// Process-wide record that UiEffect.set_params overwrites; until then both scales are 1 and the
// other values 0.
UiEffectParams g_ui_effect_params = UiEffectParams::make_default();

namespace {

// The registry key of the weak table of borrowed tween values: this variable's address.
char g_borrowed_values_key;

// Pushes the table (made on first use when `make`); false, with nothing pushed, without one.
bool push_borrowed_values(lua_State* L, bool make) {
    // An address used as light userdata cannot collide with string keys or with another variable's
    // address in the shared registry.
    lua_pushlightuserdata(L, &g_borrowed_values_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return true;
    lua_pop(L, 1);
    if (!make) return false;
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    // Weak values let the collector take a tween's script value although the table still lists it.
    // The keys are light userdata, which are not collected.
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, &g_borrowed_values_key);
    // The store consumes this copy, so the table itself stays on top for the caller.
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return true;
}

// The live value of the tween in the table at the top, pushed (nil when there is none).
LuaBinding::UserdataHeader* push_value_of(lua_State* L, UiTween* tween) {
    // One slot is pushed whatever the outcome, even when null is returned, so callers pop the
    // value and the table together. A header whose object was cleared or points elsewhere counts
    // as no value.
    lua_pushlightuserdata(L, tween);
    lua_rawget(L, -2);
    auto* h = static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, -1));
    return h && h->object == tween ? h : nullptr;
}

}  // namespace

int ui_tween_push_borrowed(lua_State* L, UiTween* tween) {
    if (!tween) {
        lua_pushnil(L);
        return 1;
    }
    lua_checkstack(L, 4);
    push_borrowed_values(L, true);
    // Reusing the live value keeps one userdata per tween, so a script that gets the same tween
    // twice holds equal values.
    if (push_value_of(L, tween)) {
        lua_remove(L, -2);
        return 1;
    }
    lua_pop(L, 1);
    // The most-derived registered class of the tween (read from its virtual table).
    LuaClassDescriptor* d = LuaBinding::descriptor_for_identity(*reinterpret_cast<const uintptr_t*>(tween));
    // A tween type that is not registered, or whose descriptor does not derive from UiTween, is
    // pushed as plain UiTween.
    if (!d || !d->is_a(&g_ui_tween_class.descriptor)) d = &g_ui_tween_class.descriptor;
    LuaBinding::push_object(L, d, tween);
    lua_pushlightuserdata(L, tween);
    lua_pushvalue(L, -2);
    // The stack is table, value, key, value copy, which puts the table at -4. The lua_remove that
    // follows then leaves just the value to return.
    lua_rawset(L, -4);
    lua_remove(L, -2);
    // Without this flag the finaliser would delete a tween the list still owns, and the destructor
    // would skip clearing the script value.
    tween->script_borrowed = 1;
    return 1;
}

void* ui_tween_new_instance(lua_State* L, LuaClassDescriptor* d, int32_t size, uintptr_t) {
    // The tween's storage comes from the global operator new, separate from the userdata, so a
    // plain delete can free it whether a list or the finaliser does so.
    return LuaBinding::new_reference_instance(L, d, ::operator new(static_cast<size_t>(size)));
}

int ui_tween_gc(lua_State* L) {
    auto* d = static_cast<LuaClassDescriptor*>(lua_touserdata(L, lua_upvalueindex(1)));
    // Only a value whose descriptor is exactly the one in the upvalue is handled; anything else is
    // left alone.
    if (LuaBinding::descriptor_of(L, 1) != d) return 0;
    auto* h = static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, 1));
    auto* tween = static_cast<UiTween*>(h->object);
    // Cleared before the tween is deleted, so a second run of the finaliser on this value finds
    // null and does nothing.
    h->object = nullptr;
    // A value pushed for a tween that a list owns only borrowed it.
    if (tween && !ui_tween_value_borrowed(L, tween)) delete tween;
    return 0;
}

bool ui_tween_value_borrowed(lua_State* L, UiTween* tween) {
    // An unset flag means that the script value owns its tween, and ui_tween_gc goes on to delete
    // it.
    if (!tween->script_borrowed) return false;
    // The weak table has dropped the collected value already; a newer value may hold the link.
    bool newer = false;
    if (push_borrowed_values(L, false)) {
        newer = push_value_of(L, tween) != nullptr;
        lua_pop(L, 2);
    }
    // If the tween was pushed again before this finaliser ran, the flag must stay set so that the
    // destructor still clears the newer value. The answer is true either way, since the collected
    // value was a borrower.
    if (!newer) tween->script_borrowed = 0;
    return true;
}

bool ui_tween_script_holds(lua_State* L, UiTween* tween) {
    if (!L || !tween->script_borrowed) return false;
    lua_checkstack(L, 3);
    if (!push_borrowed_values(L, false)) {
        // Without the table no borrowed value can exist, so the link is dropped and later calls
        // return at the first test.
        tween->script_borrowed = 0;
        return false;
    }
    const bool alive = push_value_of(L, tween) != nullptr;
    lua_pop(L, 2);
    if (!alive) tween->script_borrowed = 0;
    return alive;
}

void ui_tween_forget_value(UiTween* tween) {
    // A destructor is given no script state, so the current one is asked for; without one there is
    // nothing to clear.
    lua_State* L = script_calling_state();
    if (!L) return;
    lua_checkstack(L, 4);
    if (!push_borrowed_values(L, false)) return;
    // The userdata may outlive the tween in script variables, so its pointer is cleared before the
    // memory goes.
    if (LuaBinding::UserdataHeader* h = push_value_of(L, tween)) h->object = nullptr;
    lua_pop(L, 1);
    lua_pushlightuserdata(L, tween);
    lua_pushnil(L);
    // Storing nil removes the entry, so a later tween allocated at the same address does not meet
    // the old value.
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

namespace {

UiTween* self(lua_State* L) { return lua_self<UiTween>(L, g_ui_tween_class); }

int tween_set_state(lua_State* L) {
    UiTween* t = self(L);
    // Argument 2 is converted through the UiTweenState descriptor, which is why that enumeration
    // is among the prerequisites of the class.
    const uint8_t state = *static_cast<uint8_t*>(
        g_ui_tween_state_class.descriptor.to_native(L, &g_ui_tween_state_class.descriptor, 2, nullptr));
    t->set_state(state);
    return 0;
}
int tween_restamp(lua_State* L) {
    self(L)->restamp();
    return 0;
}
int tween_apply(lua_State* L) {
    UiTween* t = self(L);
    // Calls the virtual apply directly with the given number: no time passes, and neither the
    // easing nor the listener is involved.
    t->apply(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
int tween_update(lua_State* L) {
    UiTween* t = self(L);
    // Goes through the virtual update, so a derived tween runs its own step. A tween that finishes
    // here is only marked done; a list holding it deletes it in its next remove_finished.
    t->update(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

const LuaMethod kTweenMethods[] = {
    {"set_state", tween_set_state}, {"restamp", tween_restamp}, {"apply", tween_apply}, {"OnUpdate", tween_update}};

// Scripts can read these fields but not assign them; they act on a tween through the methods
// above. The easing kind is a single byte shown as a UiEasing value, so that class must be
// registered first.
void tween_members(LuaClassBuilder& b) {
    b.field_readonly("delay", &UiTween::delay)
        .field_readonly("duration", &UiTween::duration)
        .field_readonly("elapsed", &UiTween::elapsed)
        .field_readonly("begin", &UiTween::begin_value)
        .field_readonly("change", &UiTween::change)
        .field_readonly("value", &UiTween::value_slot)
        .add_value_field_readonly<g_ui_easing_class>("ease", offsetof(UiTween, easing_kind))
        .add_bool_field_readonly("started", offsetof(UiTween, started))
        .add_bool_field_readonly("done", offsetof(UiTween, done));
}

// The dynamic type of the tween base, read from an instance.
uintptr_t tween_identity() {
    // The first word of a polymorphic object is its virtual table pointer, the same word
    // ui_tween_push_borrowed reads to find a tween's class. The probe must therefore be a plain
    // UiTween, not a derived one.
    UiTween probe(0, 0, 0, 0, 0);
    return *reinterpret_cast<const uintptr_t*>(&probe);
}

const LuaEnumValue kVisualStates[] = {{"Normal", 0}, {"Focused", 1}, {"Pressed", 2}, {"Disabled", 3}};
const LuaEnumValue kTweenStates[] = {{"Normal", 0}, {"Focused", 1}, {"Pressed", 2}, {"Disabled", 3}, {"Always", 4}};
// Built from the list in tween.h, so the script names and numbers stay in step with the
// enumeration that easing_evaluate switches on.
const LuaEnumValue kEasings[] = {
#define UI_EASING_VALUE(id, name) {name, static_cast<int32_t>(UiEasing::id)},
    UI_EASING_KINDS(UI_EASING_VALUE)
#undef UI_EASING_VALUE
};

LuaBoundClass* const kTweenPrerequisites[] = {&g_ui_easing_class, &g_ui_tween_state_class};

const LuaClassSpec kVisualStateSpec{.name = "UiVisualState", .bound = &g_ui_visual_state_class,
                                    .storage = kLuaStorageEnum, .alignment = 1, .enum_values = kVisualStates,
                                    .enum_default = &kVisualStates[0]};
const LuaClassSpec kTweenStateSpec{.name = "UiTweenState", .bound = &g_ui_tween_state_class,
                                   .storage = kLuaStorageEnum, .alignment = 1, .enum_values = kTweenStates,
                                   .enum_default = &kTweenStates[0]};
const LuaClassSpec kEasingSpec{.name = "UiEasing", .bound = &g_ui_easing_class, .storage = kLuaStorageEnum,
                               .alignment = 1, .enum_values = kEasings, .enum_default = &kEasings[0]};
const LuaClassSpec kTweenSpec{.name = "UiTween",
                              .bound = &g_ui_tween_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .identity = LuaTypeIdentity::kFromInstance,
                              .read_identity = tween_identity,
                              .methods = kTweenMethods,
                              .members = tween_members,
                              .prerequisites = kTweenPrerequisites};

void effect_params_members(LuaClassBuilder& b) {
    static const char* const kNames[9] = {"x", "y", "scale_x", "scale_y", "rotation", "offset_x", "offset_y",
                                          "alpha", "blur"};
    // Name i maps to the float at byte i * 4, so "rotation" (i = 4) sits at byte 16. The order of
    // the names therefore fixes what each slot of the values array means to scripts.
    for (int i = 0; i < 9; ++i) b.add_float_field(kNames[i], static_cast<int32_t>(i * sizeof(float)));
}
void construct_effect_params(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    *static_cast<UiEffectParams*>(object) = UiEffectParams::make_default();
}

const LuaClassSpec kEffectParamsSpec = lua_value_class<UiEffectParams>(
    {.name = "UiEffectParams",
     .bound = &g_ui_effect_params_class,
     .alignment = 4,
     .construct = construct_effect_params,
     .members = effect_params_members});

int effect_set_params(lua_State* L) {
    // The global record is passed as the destination of the conversion, so argument 1 replaces the
    // whole parameter set, not single fields.
    g_ui_effect_params_class.descriptor.to_native(L, &g_ui_effect_params_class.descriptor, 1, &g_ui_effect_params);
    return 0;
}
const LuaMethod kEffectFunctions[] = {{"set_params", effect_set_params}};
const LuaClassSpec kEffectModuleSpec{.name = "UiEffect", .bound = nullptr, .module = "UiEffect",
                                     .module_functions = kEffectFunctions};

LUA_REGISTER_CLASS(kVisualStateSpec);
LUA_REGISTER_CLASS(kTweenStateSpec);
LUA_REGISTER_CLASS(kEasingSpec);
LUA_REGISTER_CLASS(kTweenSpec);
LUA_REGISTER_CLASS(kEffectParamsSpec);
int32_t g_effect_module_slot = 0;
const LuaClassRegistration kEffectModuleRegistration(&lua_registration_thunk<kEffectModuleSpec>, &g_effect_module_slot);

}  // namespace
