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

struct ScriptBoundObject : PolymorphicBase {
    void* owner;
    uint16_t script_handle;
    uint8_t pinned;
    uint8_t table_bound = 0;  // a script table stands for the object (LuaBinding::bind_to_table)

    explicit ScriptBoundObject(void* complete_object = nullptr, uint8_t pinned_flag = 0)
        : owner(complete_object ? complete_object : this), script_handle(kNoScriptHandle), pinned(pinned_flag) {}
    ~ScriptBoundObject() override;
    ScriptBoundObject(const ScriptBoundObject&) = delete;
    ScriptBoundObject& operator=(const ScriptBoundObject&) = delete;

    // Called when the object's script value has been collected and the object is not pinned.
    virtual void on_script_released() {}
};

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
