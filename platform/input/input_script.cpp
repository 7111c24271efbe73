/*
 * Registers the input enumerations and the device base class with the Lua binding, and turns a
 * script's stick-gesture table into records of a StickHistory. Static initialisers hand specs and
 * registration functions to the class registry; the names of controller inputs, keys and gestures
 * are filled into static arrays when those functions first run. Aliases come after their
 * enumeration is registered, because they copy value objects out of its class table. Device
 * accessors fetch the InputDevice from the call and work on it directly, while gesture loading
 * checks the key and the numeric fields before a record is stored.
 */
#include "platform/input/input_script.h"

#include <cstdio>

#include "platform/input/controllers.h"
#include "platform/input/input_device.h"
#include "platform/input/keyboard.h"
#include "script/binding/keyboard_layout_kind.h"
#include "script/binding/stack_ref.h"

LuaBoundClass g_input_device_kind_enum;
LuaBoundClass g_input_device_flag_enum;
LuaBoundClass g_controller_input_enum;
LuaBoundClass g_key_code_enum;
LuaBoundClass g_stick_gesture_enum;
LuaBoundClass g_controller_mode_enum;
LuaBoundClass g_input_device_class;

namespace {

struct EnumAlias {
    int32_t value;
    const char* name;
};

// Stores a further name for an existing value, so both names yield the same value object.
void add_aliases(lua_State* L, LuaClassDescriptor* d, std::span<const EnumAlias> aliases) {
    LuaBinding::push_class_table(L, d);
    for (const EnumAlias& a : aliases) {
        // Relies on registration having stored the value objects under their integers. For {7,
        // "A"} the object at key 7 is pushed, then the next call pops it into field "A", so the
        // class table is back on top for the following alias.
        lua_rawgeti(L, -1, a.value);
        lua_setfield(L, -2, a.name);
    }
    lua_pop(L, 1);
}

const LuaEnumValue kDeviceKinds[] = {{"Mouse", 0}, {"Keyboard", 1}, {"Controller", 2}, {"Other", 3}};
const LuaEnumValue kDeviceFlags[] = {{"None", 0}, {"Connected", 1}, {"Enabled", 2},
                                     {"Polled", 4}, {"XInput", 8}, {"Rumble", 16}};
const LuaEnumValue kControllerModes[] = {{"Automatic", 0}, {"Pad", 1}, {"Joystick", 2}};

// Position in this list is the input's code: LeftX is 0, FaceLeft 6 and Input35 35. Inserting or
// moving a name renumbers those after it and makes the numbers in kControllerAliases point at
// other inputs.
#define CONTROLLER_INPUT_NAMES(X)                                                                      \
    X(LeftX) X(LeftY) X(LeftLength) X(RightX) X(RightY) X(RightLength) X(FaceLeft) X(FaceBottom)       \
    X(FaceRight) X(FaceTop) X(ShoulderLeft) X(ShoulderRight) X(TriggerLeft) X(TriggerRight)            \
    X(StickLeft) X(StickRight) X(Back) X(Start) X(PadUp) X(PadRight) X(PadDown) X(PadLeft)             \
    X(Input22) X(Input23) X(Input24) X(Input25) X(Input26) X(Input27) X(Input28) X(Input29)            \
    X(Input30) X(Input31) X(Input32) X(Input33) X(Input34) X(Input35)

const LuaEnumValue* controller_values() {
    // Static because the spec keeps a span over this array after the function returns. The writes
    // below have no bound of their own, so the name list must not be longer than
    // kControllerInputCount.
    static LuaEnumValue values[kControllerInputCount];
    static bool built = [] {
        int32_t i = 0;
#define CONTROLLER_INPUT_VALUE(n) values[i] = {#n, i}, ++i;
        CONTROLLER_INPUT_NAMES(CONTROLLER_INPUT_VALUE)
#undef CONTROLLER_INPUT_VALUE
        return i == kControllerInputCount;
    }();
    (void)built;
    return values;
}

const EnumAlias kControllerAliases[] = {
    {6, "X"}, {6, "Square"}, {7, "A"}, {7, "Cross"}, {8, "B"}, {8, "Circle"}, {9, "Y"}, {9, "Triangle"},
    {10, "LB"}, {10, "L1"}, {11, "RB"}, {11, "R1"}, {12, "LT"}, {13, "RT"}, {14, "LS"}, {15, "RS"},
    {16, "Select"}, {7, "Confirm"}, {8, "Cancel"}};

const LuaEnumValue* key_values() {
    static LuaEnumValue values[kKeyCodeCount];
    static bool built = [] {
        // Only the pointer is kept; key_enum_name hands out static buffers, so it stays valid.
        for (int32_t c = 0; c < kKeyCodeCount; ++c) values[c] = {key_enum_name(c), c};
        return true;
    }();
    (void)built;
    return values;
}
// Key207 and Key211 are the names these codes get from key_enum_name; the aliases are added beside
// them and do not replace them.
const EnumAlias kKeyAliases[] = {{207, "KeyAlt207"}, {211, "KeyAlt211"}};

const LuaEnumValue* gesture_values() {
    static LuaEnumValue values[kStickGestureCount];
    // The formatted names need storage as long-lived as the values pointing to them. Sixteen bytes
    // are ample: "Gesture12" takes ten with its terminator.
    static char names[kStickGestureCount][16];
    static bool built = [] {
        for (int32_t g = 0; g < kStickGestureCount; ++g) {
            std::snprintf(names[g], sizeof names[g], "Gesture%d", g);
            values[g] = {names[g], g};
        }
        return true;
    }();
    (void)built;
    return values;
}

int key_name_fn(lua_State* L) {
    // key_name answers "?" for a code it does not know and never null, so a script receives a
    // string for any integer.
    lua_pushstring(L, key_name(lua_check_int32(L, 1)));
    return 1;
}
int keyboard_layout_fn(lua_State* L) { return push_keyboard_layout_kind(L, classify_keyboard_layout()); }
const LuaMethod kKeyboardFunctions[] = {{"key_name", key_name_fn}, {"layout", keyboard_layout_fn}};

const LuaClassSpec kDeviceKindSpec{.name = "InputDeviceKind", .bound = &g_input_device_kind_enum,
                                   .storage = kLuaStorageEnum, .alignment = 1, .enum_values = kDeviceKinds};
const LuaClassSpec kDeviceFlagSpec{.name = "InputDeviceFlag", .bound = &g_input_device_flag_enum,
                                   .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kDeviceFlags};
const LuaClassSpec kControllerModeSpec{.name = "ControllerMode", .bound = &g_controller_mode_enum,
                                       .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kControllerModes};

// A function and not a constant like the specs above, since the value array has to be filled at
// run time first. The static local in register_input_enums calls it once and reuses the result.
LuaClassSpec controller_spec() {
    return {.name = "ControllerInput", .bound = &g_controller_input_enum, .storage = kLuaStorageEnum, .alignment = 4,
            .enum_values = std::span<const LuaEnumValue>(controller_values(), kControllerInputCount)};
}
LuaClassSpec key_spec() {
    return {.name = "KeyCode", .bound = &g_key_code_enum, .storage = kLuaStorageEnum, .alignment = 4,
            .enum_values = std::span<const LuaEnumValue>(key_values(), kKeyCodeCount),
            .module = "keyboard", .module_functions = kKeyboardFunctions};
}
LuaClassSpec gesture_spec() {
    return {.name = "StickGesture", .bound = &g_stick_gesture_enum, .storage = kLuaStorageEnum, .alignment = 4,
            .enum_values = std::span<const LuaEnumValue>(gesture_values(), kStickGestureCount)};
}

// The four input enumerations in their fixed order, then their aliases.
void register_input_enums(LuaRegistrationContext* context) {
    lua_register_class(context, kDeviceKindSpec);
    lua_register_class(context, kDeviceFlagSpec);
    static const LuaClassSpec controller = controller_spec();
    lua_register_class(context, controller);
    // Must follow the registration of ControllerInput: before it the class table holds no value
    // objects to copy.
    add_aliases(context->L, &g_controller_input_enum.descriptor, kControllerAliases);
    static const LuaClassSpec keys = key_spec();
    lua_register_class(context, keys);
    add_aliases(context->L, &g_key_code_enum.descriptor, kKeyAliases);
}
void register_gestures(LuaRegistrationContext* context) {
    static const LuaClassSpec gestures = gesture_spec();
    lua_register_class(context, gestures);
}

// One registry slot serves the four enumerations registered together.
const bool s_input_enums = [] {
    g_lua_class_registry.add(register_input_enums, &g_input_device_kind_enum.slot);
    // Copied after add, which was given the address of the first slot, so the four enumerations
    // share what the registry left there.
    g_input_device_flag_enum.slot = g_controller_input_enum.slot = g_key_code_enum.slot = g_input_device_kind_enum.slot;
    return true;
}();
const LuaClassRegistration s_gestures(register_gestures, g_stick_gesture_enum);
LUA_REGISTER_CLASS(kControllerModeSpec);

InputDevice* device_self(lua_State* L) { return lua_self<InputDevice>(L, g_input_device_class); }
int device_kind(lua_State* L) { return LuaBinding::push_enum_value(L, &g_input_device_kind_enum.descriptor, device_self(L)->kind()); }
int device_connected(lua_State* L) {
    lua_pushboolean(L, device_self(L)->is_connected());
    return 1;
}
int device_input_count(lua_State* L) {
    lua_pushinteger(L, device_self(L)->input_count());
    return 1;
}
int device_event_count(lua_State* L) {
    lua_pushinteger(L, device_self(L)->events.count);
    return 1;
}
int device_enabled(lua_State* L) {
    lua_pushboolean(L, device_self(L)->enabled != 0);
    return 1;
}
int device_set_enabled(lua_State* L) {
    // Lua truth applies to the assigned value: nil and false disable the device, anything else
    // enables it, the number 0 included.
    device_self(L)->enabled = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}
// device:value(input): the current value of an input, 0-based as the key and controller codes count.
int device_value(lua_State* L) {
    InputDevice* d = device_self(L);
    const lua_Integer input = luaL_checkinteger(L, 2);
    // Guards the unchecked array read below. A device with six inputs takes 0 to 5 and reports
    // "input outside 0..5" for 6; one with no inputs refuses every index.
    if (input < 0 || input >= d->input_count())
        return luaL_argerror(L, 2, lua_pushfstring(L, "input outside 0..%d", d->input_count() - 1));
    lua_pushnumber(L, d->values[input]);
    return 1;
}
const LuaMethod kDeviceMethods[] = {{"value", device_value}};
const LuaProperty kDeviceProperties[] = {{"kind", device_kind, nullptr},
                                         {"connected", device_connected, nullptr},
                                         {"input_count", device_input_count, nullptr},
                                         {"event_count", device_event_count, nullptr},
                                         {"enabled", device_enabled, device_set_enabled}};
// The `kind` property pushes an InputDeviceKind value, so that enumeration has to be registered
// before the device class.
LuaBoundClass* const kDevicePrerequisites[] = {&g_input_device_kind_enum};
// Not collectable because a script's reference does not own the device: the input system deletes
// its own devices when it is destroyed.
const LuaClassSpec kDeviceSpec{.name = "InputDevice", .bound = &g_input_device_class, .storage = kLuaStorageAbstract,
                               .collectable = false, .methods = kDeviceMethods, .properties = kDeviceProperties,
                               .prerequisites = kDevicePrerequisites};
LUA_REGISTER_CLASS(kDeviceSpec);

// Reads one numeric field and leaves the stack as it found it. lua_isnumber also accepts strings
// that read as numbers, so "0.5" passes; a missing field is nil and raises the error, which does
// not return here.
float field_number(lua_State* L, int table, const char* field) {
    lua_getfield(L, table, field);
    if (!lua_isnumber(L, -1)) luaL_error(L, "stick gesture field '%s' must be a number", field);
    float v = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return v;
}

// Turns a table key into a gesture index from 0 to kStickGestureCount - 1, or raises a script
// error. Plain numbers and StickGesture objects are both accepted; any other key type, a string
// such as "3" included, is refused.
int32_t gesture_key(lua_State* L, int key) {
    int32_t g = -1;
    if (lua_type(L, key) == LUA_TNUMBER) {
        // Checked as the number it is: 2^32 is no gesture 0. The key is not converted in place,
        // which would upset the traversal.
        g = lua_enum_number(L, key, 0, kStickGestureCount - 1, -1);
        if (g < 0) luaL_error(L, "stick gesture %f is outside 0 to 12", lua_tonumber(L, key));
    } else if (void* p = LuaBinding::test_native(L, &g_stick_gesture_enum.descriptor, key)) {
        // The enumeration's native storage is read as a 32-bit integer, which must agree with how
        // StickGesture values are stored.
        g = *static_cast<int32_t*>(p);
    } else {
        luaL_error(L, "stick gesture table keys must be StickGesture values");
    }
    // Number keys have already passed the range test; this one covers the value taken from a
    // StickGesture object. The index goes straight into the gestures array, so nothing outside the
    // range may leave here.
    if (g < 0 || g >= kStickGestureCount) luaL_error(L, "stick gesture %d is outside 0 to 12", g);
    return g;
}

void read_entry(lua_State* L, int key, int value, StickHistory* h) {
    int32_t g = gesture_key(L, key);
    if (!lua_istable(L, value)) luaL_error(L, "stick gesture %d must be a table", g);
    // Collected in a local first: an error in a later field leaves the stored record as it was,
    // not half replaced.
    StickGestureParams p;
    p.min_length = field_number(L, value, "min_length");
    p.start_angle = field_number(L, value, "start_angle");
    p.end_angle = field_number(L, value, "end_angle");
    p.start_tolerance = field_number(L, value, "start_tolerance");
    p.end_tolerance = field_number(L, value, "end_tolerance");
    lua_getfield(L, value, "increasing");
    // Unlike the numeric fields, this one may be missing: nil counts as false. The number 0 counts
    // as true.
    p.increasing = lua_toboolean(L, -1) ? 1 : 0;
    lua_pop(L, 1);
    h->gestures[g] = p;
}

}  // namespace

void stick_history_load_parameters(lua_State* L, int index, StickHistory* h) {
    // The traversal pushes keys and values, which would make a relative index such as -1 refer to
    // something else.
    index = lua_absindex_compat(L, index);
    luaL_checktype(L, index, LUA_TTABLE);
    // Gestures the table does not mention keep their present parameters. Entries are stored one by
    // one, so an error leaves those already visited in place. The integer 3 and the StickGesture
    // object for 3 are different Lua keys; if a table has both, the one visited last wins.
    lua_for_each_pair(L, index, [&](int key, int value) { read_entry(L, key, value, h); });
}
