// The input-action context of the running engine: an action is active for an input source when an
// input that the engine's bindings give the action is held on the source's device, and an input
// event carries an action when its input is one of the action's bound inputs moved past the
// threshold (the negative direction of a code reads the value negated). The bindings are the
// engine's one map of action pairs (`engine.input_bindings`, filled by scripts through the
// rebinder); the devices are the input system's. The context is registered under the name the
// interface finds it by, so scripted nodes and the versus panel answer bound actions.
#include <cstdio>

#include "platform/input/input_actions.h"
#include "platform/input/input_service.h"
#include "platform/input/input_system.h"
#include "platform/services/engine_registry.h"
#include "script/binding/modules/input_bindings.h"
#include "script/binding/engine_services.h"

namespace {

// How far an input must move to hold an action (the rebinder's capture threshold).
constexpr float kHeldThreshold = InputRebinder::kThreshold;

float signed_value(InputCode code, float value) { return (code & kInputCodeNegative) ? -value : value; }

class BoundInputActions final : public InputActionContext {
public:
    bool action_active(const InputDeviceId& source, uint8_t action) override {
        ++queries;
        const InputBindingPair* pair = bindings.find(action);
        InputDevice* device = pair ? device_of(source) : nullptr;
        if (!device || !device->enabled || !device->values) return false;
        for (const InputBindingSlot& slot : pair->slots)
            for (int32_t i = 0; i < slot.code_count(); ++i) {
                const InputCode code = slot.code(i);
                const auto input = static_cast<int32_t>(code & kInputCodeIndexMask);
                if (input < device->input_count() && signed_value(code, device->values[input]) >= kHeldThreshold)
                    return true;
            }
        return false;
    }
    bool event_has_action(const InputDeviceId&, const InputEvent& event, uint8_t action, float threshold) override {
        ++queries;
        const InputBindingPair* pair = bindings.find(action);
        if (!pair) return false;
        for (const InputBindingSlot& slot : pair->slots)
            for (int32_t i = 0; i < slot.code_count(); ++i) {
                const InputCode code = slot.code(i);
                if (static_cast<int32_t>(code & kInputCodeIndexMask) == event.input &&
                    signed_value(code, event.value) >= threshold)
                    return true;
            }
        return false;
    }

    InputBindingMap bindings;
    int32_t queries = 0;

private:
    static InputDevice* device_of(const InputDeviceId& source) {
        InputSystem* input = engine_input_system();
        const int32_t n = input ? input->device_count() : 0;
        for (int32_t i = 0; i < n; ++i) {
            InputDeviceId id;
            input->device(i)->describe(&id);
            if (id.same_device(source)) return input->device(i);
        }
        return nullptr;
    }
};

BoundInputActions* g_actions = nullptr;

ServiceStart actions_start(EngineRun&) {
    g_actions = new BoundInputActions;
    engine_register_service(kInputActionContextName, static_cast<InputActionContext*>(g_actions));
    return ServiceStart::running;
}

void actions_stop(EngineRun&) {
    engine_register_service(kInputActionContextName, nullptr);
    delete g_actions;
    g_actions = nullptr;
}

// engine.input_bindings: the map the context reads, for the rebinder and the binding reads.
void actions_publish(EngineRun&, lua_State* L, int table) {
    LuaBinding::push_object(L, &g_input_binding_map_class.descriptor, &g_actions->bindings);
    lua_setfield(L, table, "input_bindings");
}

void actions_describe(char* out, size_t capacity) {
    if (g_actions)
        std::snprintf(out, capacity, "%d bound actions, %d queries", g_actions->bindings.table.count(), g_actions->queries);
}

constinit const EngineService kInputActionService{.name = "input actions",
                                                  .boot = BootStage::input,
                                                  .frame_stage = FrameStage::none,
                                                  .start = actions_start,
                                                  .frame = nullptr,
                                                  .stop = actions_stop,
                                                  .publish = actions_publish,
                                                  .describe = actions_describe};
EngineServiceRegistration s_input_action_service(kInputActionService);

}  // namespace
