#pragma once
// Engine objects that have a script-side counterpart. The object keeps the address its script
// value holds (`owner`), the 16-bit handle of that value and a pinned flag; the binding runtime
// creates, finds and drops the script value.
#include <cstdint>

#include "script/binding/lua_class.h"

class PolymorphicBase {
public:
    virtual ~PolymorphicBase() = default;
};

constexpr uint16_t kNoScriptHandle = 0xFFFF;
constexpr int32_t kScriptHandleCount = 0xFFFF;

// The stack of free script handles: handles from g_script_handle_free_count on are free; taking
// one reads the list there and increases the count, returning one decreases it and stores the
// handle there (so the handle returned last is taken next). Slots at and above
// g_script_handle_list_written were never written and stand for their own index: taking one
// writes it first (take_handle).
extern uint16_t g_script_handle_free_list[kScriptHandleCount];
extern int32_t g_script_handle_free_count;
extern int32_t g_script_handle_list_written;
void reset_script_handles();

// What an object calls back (handlers, listeners, values they refer to) lies in its script
// value's own table (LuaBinding::push_own_table), which the collector reaches only through the
// value: a handler that refers back to the object is a cycle the collector frees once nothing else
// holds the value. While native code holds the object (a parent, a screen, a walk) the value must
// stay with what it keeps, though no script value may refer to it: the registry slot `ref`, made
// when the value first keeps something, then holds the value, and false while only the value
// holds the object. Writing the slot allocates nothing. The slot and `own_table` belong to the
// object's current value and go with it (its collection, the object's detach, a new value).
struct ScriptValuePin {
    int32_t ref = -1;
    // Native code holds the object beside its script value (ScriptBoundObject::set_native_held).
    uint8_t held = 0;
    // The address of the current value's own table once the object made it, else null.
    const void* own_table = nullptr;
};

struct ScriptBoundObject : PolymorphicBase {
    void* owner;
    uint16_t script_handle;
    uint8_t pinned;
    uint8_t table_bound = 0;  // a script table stands for the object (LuaBinding::bind_to_table)
    // What the object's script values keep lies in the state's table under the object's address
    // (kept_values.h), which the object's destruction empties.
    uint8_t values_kept = 0;

    explicit ScriptBoundObject(void* complete_object = nullptr, uint8_t pinned_flag = 0)
        : owner(complete_object ? complete_object : this), script_handle(kNoScriptHandle), pinned(pinned_flag) {}
    ~ScriptBoundObject() override;
    ScriptBoundObject(const ScriptBoundObject&) = delete;
    ScriptBoundObject& operator=(const ScriptBoundObject&) = delete;

    // Called when the object's script value has been collected and the object is not pinned.
    virtual void on_script_released() {}
    // The value pin of a class whose script value keeps what the object calls back, else null
    // (such a class keeps nothing). Its destructor forgets the pin (forget_value_pin).
    virtual ScriptValuePin* value_pin() { return nullptr; }

    // Whether native code holds the object beside its script value: each class tells its own
    // count's changes between none and some (the script value's own hold not counted), on the
    // thread the script state runs on; changes made on other threads are not seen (an object
    // that keeps script values is held and let go where its scripts run). The value is pinned
    // while held.
    void set_native_held(bool held);
    // Makes the pin slot (once for the current value) and pins the value at once while held.
    void make_value_pin(lua_State* L);
    // Pushes the own table of the object's script value at `instance` and returns true (found by
    // its address while it is the one the object made, else looked up); with `create` makes it,
    // and the pin slot, when there is none. False, with nothing pushed, when there is none.
    bool push_callback_table(lua_State* L, int instance, bool create);
    // push_callback_table's first step, for a class that knows its pin (inline, for handlers
    // called every frame): pushes the own table and returns true when the value at `instance`
    // has the one `pin` knows; else pushes nothing.
    static bool push_known_callback_table(lua_State* L, int instance, const ScriptValuePin& pin) {
        if (!pin.own_table) return false;
        lua_getfenv(L, instance);
        if (lua_topointer(L, -1) == pin.own_table) return true;
        lua_pop(L, 1);
        return false;
    }
    // Keeps the value at value_index (nil or 0: nothing) in the own table of the object's script
    // value at `instance` under `key` (the address of the object's field that says whether one
    // is kept); returns whether one is kept now.
    bool keep_callback(lua_State* L, int instance, const void* key, int value_index);
    // Pushes what the object's live script value keeps under `key` and returns true; false, with
    // nothing pushed, when nothing is kept there (or the object has no live value).
    bool push_callback(lua_State* L, const void* key);
    // Forgets what the object's live script value keeps under `key`.
    void drop_callback(lua_State* L, const void* key);
    // The object's current value is gone (collected, detached or replaced): its pin slot and own
    // table go with it.
    void forget_value_pin();

private:
    void pin_script_value(ScriptValuePin& pin, bool on);
    bool find_callback_table(lua_State* L, int instance, bool create);
};

namespace LuaBinding {
// The ScriptBoundObject part of the instance at `index`: a userdata of a class built on
// ScriptBoundObject (a framework-reference class), or a table bound to an object; null for
// anything else and for a destroyed instance.
ScriptBoundObject* bound_object_at(lua_State* L, int index);
// The object whose current script value is the bound instance at `index` (of class d, header h):
// the value push_bound hands out for it, linked by its handle. Null for any other value (a
// reference to such an object made any other way, a value whose constructor still runs) and for
// a destroyed one.
ScriptBoundObject* object_of_bound_value(lua_State* L, int index, const LuaClassDescriptor* d,
                                         const UserdataHeader* h);
// Whether this thread runs the script state (made it): the one where script values are pinned.
bool on_script_thread();
}  // namespace LuaBinding

// Member callbacks of a field (an int32_t) standing for a value the object calls back (any value;
// nil clears it), for classes built on ScriptBoundObject: the value lies in the script value's own
// table (keep_callback) under the field's address, and the field reads 1 while one is kept, else
// -1. LuaClassBuilder::add_callback_field adds such a member.
int set_callback_field(lua_State* L, int arg, void* field);
int push_callback_field(lua_State* L, const void* field);

// A second base that bound classes declare directly after ScriptBoundObject.
class InterfaceBase {
public:
    virtual ~InterfaceBase() = default;
    uint32_t interface_word = 0;
};

// Descriptor callbacks shared by every class built on ScriptBoundObject. The class's own
// to-bound conversion tells where its ScriptBoundObject part lies inside the complete object.
int shared_object_push(lua_State* L, LuaClassDescriptor* d, const void* object);
void* shared_object_new_instance(lua_State* L, LuaClassDescriptor* d, int32_t size, uintptr_t x);
void shared_object_bind(lua_State* L, LuaClassDescriptor* d, void* object, uintptr_t x);
int shared_object_gc(lua_State* L);

// The ScriptBoundObject part of a complete object of a class: the descriptor's runtime word
// `reserved1` holds its byte offset (0 for classes whose first base it is).
inline ScriptBoundObject* bound_part_of(const LuaClassDescriptor* d, void* complete_object) {
    return reinterpret_cast<ScriptBoundObject*>(static_cast<unsigned char*>(complete_object) + d->reserved1);
}
template <typename T>
uintptr_t lua_bound_part_offset() {
    alignas(T) static unsigned char probe[sizeof(T)];
    T* t = reinterpret_cast<T*>(probe);
    return static_cast<uintptr_t>(reinterpret_cast<unsigned char*>(static_cast<ScriptBoundObject*>(t)) - probe);
}
