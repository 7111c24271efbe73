#pragma once
// Controls that follow their properties: the cycling selector keeps its selected item equal to the
// item at its index modulo the item count, and owns a command that raises its event; the two
// colour-forwarding controls write their colour into a paint object of their own (the value of
// their paint property), one with a command, the other switching between two visual states after
// a state flag.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/program/fw_element.h"
#include "objects/program/fw_values.h"
#include "objects/view_model_base.h"

// What the controls' events carry: the raising control, the event and whether a handler took it.
struct FwControlEventArgs {
    FwObject* source;
    const FwEventId* event;
    uint8_t handled;
};

// The item collection type of the selector's items property (an object collection, nothing more).
class SelectorItemCollection final : public FwCollection {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};
FwObject* selector_item_collection_create();

extern FwProperty* g_fw_prop_selector_index;     // int32, 0; the pulse command model's index name
extern FwProperty* g_fw_prop_selector_items;     // SelectorItemCollection, null
extern FwProperty* g_fw_prop_selector_selected;  // object, null; flags 1
extern FwEventId g_fw_event_selector_command;    // kind 2

// The command member name shared by the selector and the command colour control.
constexpr const char kFwControlCommandMember[] = "Command";

class FwCyclingSelector final : public FwControlBase {
public:
    FwCyclingSelector();
    ~FwCyclingSelector() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    // selected = items[index mod count]; nothing without items, with none, or for a negative index.
    void sync_selection();
    void raise_event(FwObject* argument);
    FwCommandInterface* command_interface() const { return command.get(); }
    FwObject* get_command() const { return command.get(); }

    FwPtr<FwCommand> command;
};
FwObject* fw_cycling_selector_create();

extern FwProperty* g_fw_prop_colour_control_colour;  // four floats, (0, 0, 0, 1)
extern FwProperty* g_fw_prop_colour_control_paint;   // FwPaint, flags 1
extern FwEventId g_fw_event_colour_control_command;  // kind 2

// FwCustomControlC: forwards its colour into its paint; its command raises its event.
class FwCustomControlC final : public FwControlBase {
public:
    FwCustomControlC();
    ~FwCustomControlC() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    void apply_colour();
    void on_template_applied() override { apply_colour(); }
    void raise_event(FwObject* argument);
    FwObject* get_command() const { return command.get(); }

    FwPtr<FwCommand> command;
};
FwObject* fw_custom_control_c_create();

extern FwProperty* g_fw_prop_toggle_state;   // bool, true
extern FwProperty* g_fw_prop_toggle_second;  // bool, false
extern FwProperty* g_fw_prop_toggle_colour;  // four floats, (0, 0, 0, 1)
extern FwProperty* g_fw_prop_toggle_paint;   // object (a paint), flags 1
extern FwProperty* g_fw_prop_toggle_image;   // FwImageSource, null

class FwToggleControl final : public FwControlBase {
public:
    FwToggleControl();
    ~FwToggleControl() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    static constexpr const char* kOnState = "ToggleOn";
    static constexpr const char* kOffState = "ToggleOff";

    void apply_colour();
    // The colour, then the state of the flag without transitions.
    void on_template_applied() override;
    void go_to_flag_state(bool flag, bool use_transitions);

    FwPtr<FwCommand> command;  // always null
};
FwObject* fw_toggle_control_create();

// Writes a colour into a paint's colour property (skipped for a null paint or a paint that does
// not take it).
void fw_write_paint_colour(FwObject* paint, const FwColourValue& colour);
