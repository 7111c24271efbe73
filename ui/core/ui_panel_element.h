#pragma once
// The panel node grid cells hold: a node with the operations a cell calls while it paints and
// updates. The defaults fit a panel that draws nothing and is always finished.
#include <cstdint>

#include "ui/core/ui_node.h"

class UiPanelElement : public UiNode {
public:
    using UiNode::UiNode;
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
    virtual void advance_in_cell(float dt, float w, float h) { (void)dt, (void)w, (void)h; }
    virtual bool has_title() { return false; }
    // A borrowed name.
    virtual NameHandle* panel_title() { return nullptr; }
    // The cell lets go of the panel.
    virtual void on_cell_detach() {}

    uint8_t locked = 0;
};
