#pragma once
// The panel node grid cells hold: a node with the operations a cell calls while it paints and
// updates. The defaults fit a panel that draws nothing and is always finished.
#include <cstdint>

#include "ui/core/ui_node.h"

class UiPanelElement : public UiNode {
public:
    using UiNode::UiNode;
    // A panel standing in a node tree draws itself: the painter over its rectangle, then the
    // drawing hook, at the node's world scale and alpha. The geometry is kept until the node is
    // invalidated or the skin changes; a hook that reports something not ready (a picture still
    // loading) has the panel drawn again at the next draw.
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    // The cell's content kind while this panel is its content (-1: the cell's own).
    virtual int32_t cell_content_kind() { return -1; }
    virtual bool defers_bottom_strip() { return false; }
    virtual void set_cell_width(UiTargetSize* target, UiContext* context, float width) {
        (void)target;
        (void)context;
        (void)width;
    }
    // The drawing passes of the cell's painting; true when final.
    virtual bool draw_in_cell(DrawList2D* list, float x, float y, float w, float h, float opacity, bool selected) {
        (void)list, (void)x, (void)y, (void)w, (void)h, (void)opacity, (void)selected;
        return true;
    }
    virtual bool update_in_cell(DrawList2D* list, float x, float grid_y, float w, float h, bool selected) {
        (void)list, (void)x, (void)grid_y, (void)w, (void)h, (void)selected;
        return true;
    }
    virtual bool draw_in_cell_shaped(DrawList2D* list, float x, float y, float w, float h, float opacity, bool selected) {
        return draw_in_cell(list, x, y, w, h, opacity, selected);
    }
    virtual void draw_overlay_in_cell(DrawList2D* list, float x, float y, float w, float h, float opacity, bool selected) {
        (void)list, (void)x, (void)y, (void)w, (void)h, (void)opacity, (void)selected;
    }
    virtual void draw_underlay(DrawList2D* list, float x, float y, float w, float h, float opacity, bool selected,
                               bool shaped) {
        (void)list, (void)x, (void)y, (void)w, (void)h, (void)opacity, (void)selected, (void)shaped;
    }
    virtual bool is_animating() { return false; }
    // False while something the panel draws (a picture, say) has not loaded yet.
    virtual bool is_panel_ready() { return true; }
    virtual void advance_in_cell(float dt, float w, float h) { (void)dt, (void)w, (void)h; }
    virtual bool has_title() { return false; }
    // A borrowed name.
    virtual NameHandle* panel_title() { return nullptr; }
    // The cell lets go of the panel.
    virtual void on_cell_detach() {}

    // --- the small data panels' hooks
    // Draws the panel's content over the rectangle; true when everything it needs was ready (a
    // false answer asks the caller to draw it again on a later frame).
    virtual bool draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y, float w,
                            float h, float scale, float extra_a, float extra_b, float alpha, bool state) {
        (void)target, (void)list, (void)ctx, (void)x, (void)y, (void)w, (void)h, (void)scale, (void)extra_a,
            (void)extra_b, (void)alpha, (void)state;
        return true;
    }
    // Paints the panel's background over the rectangle (two corner-cut sizes: bottom right, top left).
    virtual void paint_panel(DrawList2D* list, UiContext* ctx, float x, float y, float w, float h, float cut_a,
                             float cut_b, float alpha, bool state) {
        (void)list, (void)ctx, (void)x, (void)y, (void)w, (void)h, (void)cut_a, (void)cut_b, (void)alpha, (void)state;
    }
    // Lays the panel's texts out to the width available to them.
    virtual void layout_panel_text(float width) { (void)width; }

    uint8_t locked = 0;
};

// The base painter of the panels: skin piece `piece` over the rectangle in the skin colour, mode 3.
void ui_panel_base_paint(int32_t piece, DrawList2D* list, UiContext* ctx, float x, float y, float w, float h,
                         float alpha);

extern LuaBoundClass g_ui_panel_element_class;
