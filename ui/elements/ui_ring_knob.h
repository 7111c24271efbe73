#pragma once
// The ring knob: a ring whose marker shows a direction, and an inner triangle in which a knob
// sets two values. Presses on the ring turn the marker; presses inside move the knob, and every
// knob move is reported to the script handler with the two values.
#include <cstdint>

#include "platform/text/ui_values.h"
#include "ui/core/ui_node.h"

class NamedResourceHandle;
class NamedResourceService;

class UiRingKnob : public UiNode {
public:
    UiRingKnob() = default;
    explicit UiRingKnob(UiEnvironment* environment);
    ~UiRingKnob() override;

    void set_angle(float angle);
    float angle() const;
    // Stores the values as given; no handler call.
    void set_knob(float u, float v);
    // Moves the knob by fractions of the size; the handler hears of the new values.
    void move_knob(lua_State* L, float fx, float fy);
    // Top-left of the knob icon.
    void knob_position(float* x, float* y);

    void dispose() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    int32_t on_pointer(lua_State* L, const PointerEventState* event) override;

    void release_handler();

    NamedResourceService* resources = nullptr;
    NamedResourceHandle* ring_texture = nullptr;
    NamedResourceHandle* top_texture = nullptr;
    NamedResourceHandle* tinted_texture = nullptr;
    float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float direction[2] = {0.0f, 0.0f};
    float knob_u = 0.0f, knob_v = 0.0f;
    float marker_size = 30.0f;
    // 1 while the knob's script value keeps a handler in its own table, else -1.
    int32_t on_knob_changed = -1;
    lua_State* handler_state = nullptr;

private:
    // Clamps into [0, S], stores, invalidates and calls the handler.
    void set_from(lua_State* L, float a, float b);
    void release_textures();
};

extern LuaBoundClass g_ui_ring_knob_class;
