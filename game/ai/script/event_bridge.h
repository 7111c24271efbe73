#pragma once
// Script event bridges: engine objects that receive events from native code and hand each one
// to a native delegate, when the delegate says it handles events natively, or else to a handler
// function that a script placed on the bridge's script value.
#include <cstddef>
#include <cstdint>

#include "script/binding/script_bound_object.h"

class ServiceEnvironment;
class DrawBuffer;
struct NameHandle;
extern LuaBoundClass g_named_script_object_class;
extern LuaBoundClass g_script_event_bridge_class;
extern LuaBoundClass g_script_event_delegate_class;
extern LuaBoundClass g_script_hosted_base_class;

// The base of the script-hosted classes; the hosting layer registers its subclasses.
struct ScriptHostedBase : ScriptBoundObject {
    // Pushes the class table and returns the descriptor.
    static LuaClassDescriptor* class_table(lua_State* L);
};

// The native handler object of a bridge.
class ScriptEventDelegate {
public:
    virtual ~ScriptEventDelegate() = default;
    // `owner_slot` is the address of the bridge's delegate field, in place of the source object.
    virtual void handle_with_source(ScriptEventDelegate** owner_slot, ServiceEnvironment* environment, int64_t time,
                                    float value, DrawBuffer* buffer) = 0;
    virtual void handle(ServiceEnvironment* environment, int64_t time, float value, DrawBuffer* buffer) = 0;
    virtual bool is_native() const = 0;
};

// A script-bound object with an instance name (the pool's empty name at creation).
struct NamedScriptObject : ScriptBoundObject {
    NameHandle* name;

    NamedScriptObject();
    ~NamedScriptObject() override;
    const char* name_text() const;
    // Pushes the class table and returns the descriptor.
    static LuaClassDescriptor* class_table(lua_State* L);
};
static_assert(sizeof(NamedScriptObject) == 32);

struct ScriptEventBridge : NamedScriptObject {
    static constexpr const char* kSourceHandlerKey = "on_source_event";
    static constexpr const char* kHandlerKey = "on_event";
    static constexpr const char* kKindName = "script_event_bridge";
    static constexpr const char* kTypeText = "ScriptEventBridge";
    // Bridges made by `init` come from the engine's heap of this name when it has one.
    static constexpr const char* kHeapName = "script_objects";

    ScriptEventDelegate* delegate;  // installed by native code; read-only to scripts
    NameHandle* kind_name;
    uint8_t enabled;
    uint8_t from_named_heap;  // made by `init`: freed to the heap of kHeapName

    ScriptEventBridge();
    ~ScriptEventBridge() override;
    const char* type_text() const { return kTypeText; }
    static LuaClassDescriptor* class_table(lua_State* L);

    void dispatch_with_source(ScriptEventDelegate* source, ServiceEnvironment* environment, int64_t time, float value,
                              DrawBuffer* buffer);
    void dispatch(ServiceEnvironment* environment, int64_t time, float value, DrawBuffer* buffer);

    // Bridges made by scripts are freed when their script value is collected.
    void on_script_released() override;
    // Script method `init(value)`: a new bridge bound to the empty bridge value at argument 1.
    static int init(lua_State* L);

private:
    // True when the native path handled (or dropped) the event.
    bool native_path(ScriptEventDelegate* source, bool with_source, ServiceEnvironment* environment, int64_t time,
                     float value, DrawBuffer* buffer);
    void script_path(const char* key, ScriptEventDelegate* source, bool with_source, ServiceEnvironment* environment,
                     int64_t time, float value, DrawBuffer* buffer);
};
static_assert(sizeof(ScriptEventBridge) == 56 && offsetof(ScriptEventBridge, delegate) == 32 &&
              offsetof(ScriptEventBridge, enabled) == 48);
