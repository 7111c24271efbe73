#pragma once
// Layout containers: nodes that place their children once per update, after the children have
// been updated, whenever their margins changed or a script asked for it. The radial layout puts
// the children on an ellipse, the stack layout one under another.
#include <cstdint>

#include "ui/core/ui_node.h"

// Four floats whose meaning the layout gives them (the stack takes `third` as its top start and
// `fourth` as its bottom start).
struct UiMargins {
    float first = 0, second = 0, third = 0, fourth = 0;
};
static_assert(sizeof(UiMargins) == 16 && alignof(UiMargins) == 4);

class UiLayoutContainer : public UiNode {
public:
    UiLayoutContainer() = default;
    explicit UiLayoutContainer(UiEnvironment* environment) : UiNode(environment, 0, 0) {}

    void request_layout() { layout_pending = 1; }
    void layout_now() {
        layout();
        layout_pending = 0;
    }
    void set_margins(float a, float b, float c, float d) {
        margins = {a, b, c, d};
        layout_pending = 1;
    }
    void set_all_margins(float v) { set_margins(v, v, v, v); }

    // Tweens, then the children, then the pending layout: at most one layout per update.
    void update(float dt) override;
    // Places the children; the container itself lays nothing out.
    virtual void layout() {}

    UiMargins margins;
    uint8_t layout_pending = 1;
};

// A ratio of the container's size and a pixel offset.
struct UiRatioOffset {
    float ratio;
    float offset;
};

class UiRadialLayout : public UiLayoutContainer {
public:
    UiRadialLayout() = default;
    explicit UiRadialLayout(UiEnvironment* environment) : UiLayoutContainer(environment) {}

    // Each setter invalidates only when a value changed.
    void set_radius_x(float ratio, float offset);
    void set_radius_y(float ratio, float offset);
    void set_radius(float ratio, float offset);
    void set_centre(float x, float y);
    void set_layout_rotation(float value);
    // Child i on the ray at i / n of a full turn plus `layout_rotation` (degrees), angle 0 pointing
    // straight up.
    void layout() override;

    float layout_rotation = 0;
    UiRatioOffset radius_x{1.0f, 0.0f};
    UiRatioOffset radius_y{1.0f, 0.0f};
    float centre[2] = {0.5f, 0.5f};
};

class UiStackLayout : public UiLayoutContainer {
public:
    UiStackLayout() = default;
    explicit UiStackLayout(UiEnvironment* environment) : UiLayoutContainer(environment) {}

    // stacking 0 from the top (at `third`), 1 centred, 3 from the bottom (at `fourth`); any other
    // value leaves the children alone. alignment 0 left, 1 centre, 3 right, others as 0.
    void layout() override;

    float spacing = 0;
    int32_t stacking = 1;
    int32_t alignment = 1;
};

extern LuaBoundClass g_ui_margins_class;
extern LuaBoundClass g_ui_layout_container_class;
extern LuaBoundClass g_ui_radial_layout_class;
extern LuaBoundClass g_ui_stack_layout_class;
