#pragma once
// The panel inside the paged selector's component. Each item container carries attached values:
// is-current (the container shown), a relative position (present on containers that are leaving)
// and the two offsets the panel draws it at. During a transition the panel places the current and
// the leaving containers for each progress value through the transition's operations.
#include "objects/core/fw_core.h"
#include "objects/program/fw_element.h"
#include "objects/program/transitions.h"

extern FwProperty* g_fw_prop_panel_is_current;         // attached bool, false
extern FwProperty* g_fw_prop_panel_relative_position;  // attached FwOptional<int32>, absent
extern FwProperty* g_fw_prop_panel_offset_x;           // attached float, 0
extern FwProperty* g_fw_prop_panel_offset_y;           // attached float, 0

class FwCustomPanel final : public FwPanelBase {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    static void init_type(FwTypeInitContext* c);

    // Places the current container and the leaving ones for progress p.
    static void layout_children(FwCustomPanel* panel, float progress, float gap, FwTransition* transition);
    // Every collected container back to offset 0 (and no longer leaving); a pending layout is run.
    static void reset_children(FwCustomPanel* panel);

    uint8_t direction = 0;  // true while the selection moves backwards
};

FwObject* fw_custom_panel_create();
