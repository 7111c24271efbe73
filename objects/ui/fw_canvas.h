#pragma once
// The canvas panel and its host: a panel whose children sit where they are placed (the text
// batch's text elements), and the host that sizes it, lays it out and draws it. The host keeps
// what it was given (size, option value, render bridge, update value) and counts its layout and
// draw steps. Its draw step paints the panel's text elements through the render bridge, inside
// the panel's clip when it has one.
#include <cstdint>

#include "objects/program/fw_element.h"
#include "objects/ui/fw_text_render.h"

class FwRenderBridge;

class FwCanvas final : public FwPanelBase {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    // The clip geometry in force (a rectangle geometry), or null.
    FwPtr<FwObject> clip;
};

class FwCanvasHost final : public FwObject {
public:
    // Holds one reference to the root.
    explicit FwCanvasHost(FwCanvas* root);
    ~FwCanvasHost() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    void set_size(int32_t w, int32_t h);
    void set_option(int32_t value) { option = value; }
    void attach_bridge(FwRenderBridge* b) { bridge = b; }
    void set_update_value(int64_t value) { update_value = value; }
    // Runs the root's pending layout.
    void layout_update();
    void second_layout_step() { ++second_steps; }
    // Draws the root's text elements into the bridge's current target (nothing without a bridge
    // or a root); the argument selects nothing yet.
    void draw(int32_t argument);
    // Lets go of the root (before the host goes).
    void detach_root();

    FwCanvas* root = nullptr;
    FwRenderBridge* bridge = nullptr;
    int32_t width = 0, height = 0;
    int32_t option = 0;
    int64_t update_value = 0;
    uint32_t layouts = 0, second_steps = 0, draws = 0;
    // What the last draw step drew.
    FwTextDrawStats last_draw;
};
