#pragma once
// The library's actions:
//   - the set-property action writes a value into a property or member of its target, named by
//     text; the name is looked up on the target's type at the first invocation and kept until the
//     name or the target type changes; the value is converted when the property's value type has
//     a converter; with a value converter set (its content property), what is written is the
//     converter's result for the value as given (or, when it does not take that, for the value in
//     the member's type), with the converter parameter;
//   - the target-control action starts, stops, pauses, resumes or toggles a timeline;
//   - the state action switches the visual state of the element whose state groups apply;
//   - the command action executes a command when it can execute;
//   - the remove action removes its target from its parent (panel, items, content or decorator);
//   - the element action hands its target to the core's element operation (focus);
//   - the set-flag and text-number actions act on their own element.
//
// Reports: set-property 103 and 108 (warnings, the write goes on), 154 empty name, 163 property
// that may not be written, 176 read-only member, 185 no such property or member, 209 nothing to
// write; target control 125 (operation 5); remove 83 (parent of an unsupported class).
#include <cstdint>
#include <cstring>
#include <string>

#include "objects/core/fw_convert.h"
#include "objects/interaction/fw_attachable.h"

// Property flag: the set-property action may not write the property.
constexpr uint32_t kFwPropertyNoActionWrite = 2u;

extern FwProperty* g_fw_prop_set_name;
extern FwProperty* g_fw_prop_set_value;
extern FwProperty* g_fw_prop_set_tagged;
extern FwProperty* g_fw_prop_set_flag;
extern FwProperty* g_fw_prop_set_converter;            // IFwValueConverter, null
extern FwProperty* g_fw_prop_set_converter_parameter;  // object, null

class FwSetPropertyAction final : public FwTargetedAction {
public:
    FwSetPropertyAction();
    ~FwSetPropertyAction() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void invoke(uintptr_t parameter) override;
    bool resolve();
    void prepare_value();
    void apply(FwObject* target);
    // The value to write: the prepared value through the value converter when one is set (a new
    // reference, or null).
    FwObject* value_to_write() const;
    // Whether the found property or member takes the value as it is (a member stores a zero value
    // for anything else).
    bool takes(FwObject* target, FwObject* value) const;
    // Why the action's value could not be written into its named property or member of `target`,
    // as far as that is known before it runs: empty when it would be written, and when only the
    // run can tell (no such name, a value converter, a member the action may not write, which the
    // run reports).
    std::string refusal_on(FwObject* target) const;
    // Whether a write of no value is one the member or property takes as it is (an object's, which
    // it clears) rather than a zero value written in silence.
    static bool takes_no_value(const FwMemberRecord* member, const FwProperty* property);
    static void on_name_changed(FwObject* action, const FwPropertyChangedArgs& args);
    static void on_value_changed(FwObject* action, const FwPropertyChangedArgs& args);

    FwMemberRecord* found_member = nullptr;
    FwProperty* found_property = nullptr;
    FwPtr<FwTypeConverter> converter;
    FwPtr<FwObject> prepared;
    uint32_t resolutions = 0;
};

// ---- target control ---------------------------------------------------------------------------

extern const FwEnumDescription kFwTargetControlOperationEnum;
extern FwProperty* g_fw_prop_timeline_target;  // FwTimeline
extern FwProperty* g_fw_prop_control_operation;

// The level of actions that act on their own element or control (one framework type for both),
// and its two siblings that carry one text or one timeline.
FwType* fw_type_element_action_level();
extern FwProperty* g_fw_prop_action_level_text;  // string, inline room 23

class FwTextAction : public FwAction {
public:
    FwTextAction() : FwAction(FwElement::type()) { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

// The action level whose target is a timeline.
class FwTimelineAction : public FwAction {
public:
    FwTimelineAction() : FwAction(FwElement::type()) { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

class FwTargetControlAction final : public FwTimelineAction {
public:
    FwTargetControlAction() { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void invoke(uintptr_t parameter) override;
    void adopt_target(FwTargetControlAction* other);
};

// ---- visual state, command, removal, element operation ----------------------------------------

extern FwProperty* g_fw_prop_state_name;
extern FwProperty* g_fw_prop_state_transitions;
extern FwProperty* g_fw_prop_command;
extern FwProperty* g_fw_prop_command_parameter;
extern FwProperty* g_fw_prop_state_groups;  // attached: the element's visual-state groups

// The visual-state groups set on `element` (borrowed), or null.
FwCollection* fw_state_groups_of(FwElement* element);
// Sets the element's visual-state groups (a reference is kept).
void fw_set_state_groups(FwElement* element, FwCollection* groups);

// The element whose visual-state groups apply to `element`, or null.
FwElement* fw_find_state_scope(FwElement* element);

class FwStateAction final : public FwTargetedAction {
public:
    FwStateAction();
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void invoke(uintptr_t parameter) override;
    void target_changed(FwObject*, FwObject*) override { update_state_target(); }
    void update_state_target();
    FwElement* state_target = nullptr;
};

// Its command: the command property's object, else the command member named by `CommandName` (a
// member of the document's text) on the associated element's type, else on the object its view
// host names as the tree's context (a screen's view model: `Command11`, a `UiScriptCommand`'s
// `command`, ...). A name found on neither is reported when the action runs.
class FwCommandAction final : public FwTargetedAction {
public:
    FwCommandAction();
    ~FwCommandAction() override { command_name.free_storage(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void invoke(uintptr_t parameter) override;
    const char* command_name_text() const { return command_name.c_str(); }
    void set_command_name_text(const char* text) {
        command_name.assign(text ? text : "", text ? static_cast<uint32_t>(std::strlen(text)) : 0);
    }
    // Whether the action names a command at all (a command object or a command name).
    bool names_command() const;
    FwString23 command_name;
};

class FwRemoveAction final : public FwTargetedAction {
public:
    FwRemoveAction();
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void invoke(uintptr_t parameter) override;
};

class FwElementAction final : public FwTargetedAction {
public:
    FwElementAction();
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void invoke(uintptr_t parameter) override;
};

// The core's element operation: the element takes the keyboard focus of the view that shows its
// tree (the one owner of focus, from which the view routes keys); an element no view shows is
// left as it is.
void fw_element_focus(FwElement* element);

// ---- small actions ----------------------------------------------------------------------------

extern FwProperty* g_fw_prop_control_flag;  // attached bool that controls carry
extern FwProperty* g_fw_prop_action_text;
extern FwProperty* g_fw_prop_action_number;
extern const float kFwTextNumberDefault;
// The core operation the text-number action hands its text and number to.
using FwTextNumberSink = void (*)(const char* text, float number);
extern FwTextNumberSink g_fw_text_number_sink;

class FwSetFlagAction final : public FwAction {
public:
    FwSetFlagAction() : FwAction(FwControlBase::type()) { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void invoke(uintptr_t parameter) override;
};

// Refreshes every item of the list element it is attached to (a selector, else an items control).
class FwListAction final : public FwAction {
public:
    FwListAction() : FwAction(FwControlBase::type()) { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void invoke(uintptr_t parameter) override;
};

class FwTextNumberAction final : public FwAction {
public:
    FwTextNumberAction() : FwAction(FwElement::type()) { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void invoke(uintptr_t parameter) override;
};
