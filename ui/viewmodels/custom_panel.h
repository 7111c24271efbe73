#pragma once
// Panels that lay out their children in ways of their own.
//
// `FwCustomPanel` places one main child and a row of indexed item children at offsets that a
// positioner computes from a driving value of its host control (the paged selector's transition
// is one): each child carries attached values, the main flag, an item index and the two offsets
// it is drawn at. `FwProportionalPanel` stretches each child to a width proportional to the
// child's value between the panel's minimum and maximum. `FwOffsetStackPanel` stacks its children
// from a start offset that its host control moves (the scrolling ticker's offset).
#include "objects/core/fw_core.h"
#include "objects/program/fw_element.h"
#include "objects/program/paged_panel.h"
#include "objects/program/transitions.h"

// The panel declares the selector's two attached values (g_fw_prop_panel_is_current and
// g_fw_prop_panel_relative_position, paged_panel.h) and two offsets of its own.
extern FwProperty* g_fw_prop_panel_offset_x;           // attached float, 0
extern FwProperty* g_fw_prop_panel_offset_y;           // attached float, 0

class FwCustomPanel final : public FwPanelBase {
public:
    FwCustomPanel() { type(); }  // the attached ids exist before the first set
    static FwType* type();
    FwType* get_type() const override { return type(); }
    static void init_type(FwTypeInitContext* c);

    // Width: the widest child; height: the last main child's (0 without one).
    FwSize measure_override(FwSize available) override;
    // Main and item children at their offsets, the others in an empty rectangle.
    FwSize arrange_override(FwSize final_size) override;

    // Places the main child and the items for the driving value; a pending arrange is queued.
    static void layout_children(FwCustomPanel* panel, float value, float spacing, const FwItemPositioner* positioner);
    // Every child back to offset 0 and no item index; a pending measure and arrange are queued.
    static void reset_children(FwCustomPanel* panel);

    uint8_t direction = 0;  // true while the selection moves backwards
};

FwObject* fw_custom_panel_create();

extern FwProperty* g_fw_prop_proportional_minimum;  // float, 0, on the panel
extern FwProperty* g_fw_prop_proportional_maximum;  // float, 0, on the panel
extern FwProperty* g_fw_prop_proportional_value;    // attached float, 0, on each child

class FwProportionalPanel final : public FwPanelBase {
public:
    FwProportionalPanel() { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
    // Half away from zero when a width is rounded to a whole number.
    static constexpr float kRounding = 0.5f;
    FwSize measure_override(FwSize available) override;
    FwSize arrange_override(FwSize final_size) override;
};

// The start offset of the stack panel and the scroll offset of the ticker are one property;
// whichever type is set up first creates it, the other adds itself as an owner.
extern FwProperty* g_fw_prop_scroll_offset;  // float, 0

class FwOffsetStackPanel final : public FwPanelBase {
public:
    FwOffsetStackPanel() { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
    // Measures every child; wants all of the available size.
    FwSize measure_override(FwSize available) override;
    // The children one below the other from the start offset, each at its desired height.
    FwSize arrange_override(FwSize final_size) override;
};

// Declares the shared scroll offset on a type's table (the first declaration creates it).
void fw_declare_scroll_offset(FwPropertyTable* table);
