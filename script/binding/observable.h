#pragma once
// Observable values: one value and the functions to call whenever it changes. Five bound classes
// share one record: ObservableName, ObservableInt, ObservableNumber, ObservableBool and
// ObservableRef (any script value). A notification calls the engine listeners first, in list
// order, then the script listeners, in list order. The script listeners and an ObservableRef's
// value are kept in the instance's own table (its environment), which the collector reaches only
// through the instance: a listener or a value that refers back to its observable is collected
// with it.
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/lua_class.h"

enum class ObservableKind : uint8_t { kName, kInt, kNumber, kBool, kRef };

struct ObservableValue;

struct ObservableListener {
    void (*callback)(void* user_data, ObservableValue* observable);
    void* user_data;
};
struct ScriptListener {
    int32_t id;
    int32_t ref;  // the listener function's key in the instance's own table (its id); -1 once released
};
static_assert(sizeof(ObservableListener) == 16 && sizeof(ScriptListener) == 8);

union ObservableSlot {
    NameHandle* name;  // holds one reference
    int32_t integer;
    float number;
    uint8_t boolean;
    int32_t ref;  // 0: the value is in the instance's own table; -1: no value
    uint64_t word;
};
static_assert(sizeof(ObservableSlot) == 8);

struct ObservableValue {
    ObservableSlot value;
    DynArray16B engine_listeners;  // ObservableListener entries
    DynArray8 script_listeners;    // ScriptListener entries
    uint8_t changed;

    // The kind's empty value (empty name, 0, 0.0, false, no reference), both lists created, not changed.
    void init(ObservableKind kind);
    // Releases the listeners and the value.
    void destroy(ObservableKind kind);

    // Engine-side assignment: no effect for an equal value (numbers: NaN on either side counts as
    // equal, -0 equals +0); otherwise the value is stored and the listeners are notified on L.
    void set_name(NameHandle* name, lua_State* L = script_calling_state());
    void set_int(int32_t v, lua_State* L = script_calling_state());
    void set_number(float v, lua_State* L = script_calling_state());
    void set_bool(bool v, lua_State* L = script_calling_state());

    // Calls the engine listeners, then the script listeners with the value, then clears `changed`.
    // Listeners added during the walk are called from the next notification on; listeners
    // removed during the walk are not called. `instance` is the stack index of the observable's
    // script value (0: the value is looked up; a value being collected calls no script listener).
    void notify(ObservableKind kind, lua_State* L = script_calling_state(), int instance = 0);
    // Pushes the value as scripts see it (the observable's script value at stack index `instance`).
    void push(lua_State* L, ObservableKind kind, int instance) const;

    bool add_engine_listener(const ObservableListener& listener) { return engine_listeners.push(listener); }
};

// Id of the next script listener, shared by every observable.
extern int32_t g_observable_listener_id;

extern LuaBoundClass g_observable_name_class;
extern LuaBoundClass g_observable_int_class;
extern LuaBoundClass g_observable_number_class;
extern LuaBoundClass g_observable_bool_class;
extern LuaBoundClass g_observable_ref_class;
