#pragma once
// What the paged selector asks of the panel that places its item containers. The panel is an
// interface class above this library: its module installs these operations at start-up, and its
// type declares the two attached values below (the ids are held here so that the selector sets
// them on its containers without the panel's header). A selector that needs the panel while no
// panel is installed reports the missing operation once and runs without one: selection changes
// then show without animation.
#include "objects/program/fw_element.h"

class FwItemPositioner;

extern FwProperty* g_fw_prop_panel_is_current;         // attached bool, false: the main child
extern FwProperty* g_fw_prop_panel_relative_position;  // attached FwOptional<int32>, absent: the item index

struct PagedPanelHooks {
    // The first panel below the selector (depth first, the selector excluded), or null.
    FwElement* (*find)(FwElement* selector) = nullptr;
    // Places the main child and the items for the driving value; a pending arrange is queued.
    void (*layout_children)(FwElement* panel, float value, float spacing, const FwItemPositioner* positioner) = nullptr;
    // Every child back to offset 0 and no item index; a pending measure and arrange are queued.
    void (*reset_children)(FwElement* panel) = nullptr;
    // Whether the selection now moves backwards (to a lower index).
    void (*set_backwards)(FwElement* panel, bool backwards) = nullptr;
};
extern PagedPanelHooks g_paged_panel_hooks;
