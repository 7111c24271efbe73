#pragma once
// The library's triggers:
//   - the comparison trigger (a left value, an operator and a right value; fires when the
//     comparison holds after any of the three changed) and its declarative condition types;
//   - the event trigger (a named event of a source object: the attached element, a source object
//     or an element named in the trigger's name scope) and the timer trigger built on it;
//   - the button trigger and the key trigger (keyboard routed events, heard on the element or on
//     the root of its tree; the key trigger requires an exact modifier mask);
//   - the source-event trigger (the completion of a timeline).
#include <cstdint>

#include "objects/core/fw_convert.h"
#include "objects/core/fw_key_codes.h"
#include "objects/interaction/fw_attachable.h"
#include "objects/interaction/fw_comparers.h"
#include "objects/interaction/fw_views.h"

// ---- enumerations -----------------------------------------------------------------------------

extern const FwEnumDescription kFwComparisonOperatorEnum;
extern const FwEnumDescription kFwConditionCombinationEnum;
extern const FwEnumDescription kFwButtonEdgeEnum;
extern const FwEnumDescription kFwButtonEnum;        // the sixteen buttons of fw_key_codes.h
extern const FwEnumDescription kFwKeyCodeEnum;       // the key codes named in fw_key_codes.h
extern const FwEnumDescription kFwModifierMaskEnum;  // 0..7: 4 control, 2 shift, 1 alt
using FwBoxedComparisonOperator = FwBoxedEnum<kFwComparisonOperatorEnum>;
using FwBoxedConditionCombination = FwBoxedEnum<kFwConditionCombinationEnum>;
using FwBoxedButtonEdge = FwBoxedEnum<kFwButtonEdgeEnum>;
using FwBoxedButton = FwBoxedEnum<kFwButtonEnum>;
using FwBoxedKeyCode = FwBoxedEnum<kFwKeyCodeEnum>;
using FwBoxedModifierMask = FwBoxedEnum<kFwModifierMaskEnum>;

// ---- declarative conditions -------------------------------------------------------------------

extern FwProperty* g_fw_prop_condition_left;
extern FwProperty* g_fw_prop_condition_operator;
extern FwProperty* g_fw_prop_condition_right;
extern FwProperty* g_fw_prop_group_combination;
extern FwProperty* g_fw_prop_group_conditions;
extern FwProperty* g_fw_prop_holder_condition;

class FwComparisonCondition final : public FwPropertyObject {
public:
    FwComparisonCondition() { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
};
class FwConditionGroup final : public FwPropertyObject {
public:
    FwConditionGroup() { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
};
class FwConditionHolder final : public FwViewBase {
public:
    FwConditionHolder() { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
};
FwType* fw_type_condition_collection();

// ---- comparison trigger -----------------------------------------------------------------------

extern FwProperty* g_fw_prop_change_trigger_value;  // the left value
extern FwProperty* g_fw_prop_comparison_right;
extern FwProperty* g_fw_prop_comparison_operator;

class FwPropertyChangeTrigger : public FwElementTriggerBase {
public:
    FwPropertyChangeTrigger();
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void on_attached() override;
    // Catches up on an evaluation requested before the trigger was ready.
    void on_ready();
    virtual void evaluate() {}
    static void on_input_changed(FwObject* trigger, const FwPropertyChangedArgs& args);

    uint8_t state = 0;  // bit 0 ready, bit 1 evaluation requested
};

class FwComparisonTrigger final : public FwPropertyChangeTrigger {
public:
    FwComparisonTrigger();
    ~FwComparisonTrigger() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void evaluate() override;
    bool refresh_left();

    FwType* left_type = nullptr;
    FwPtr<FwTypeConverter> converter;
    FwPtr<FwObject> left;
    FwPtr<FwObject> right;
    FwPtr<FwValueComparer> comparer;
    int32_t op = 0;
};

// ---- event triggers ---------------------------------------------------------------------------

extern FwProperty* g_fw_prop_source_object;
extern FwProperty* g_fw_prop_source_name;
extern FwProperty* g_fw_prop_named_source;
extern FwProperty* g_fw_prop_event_name;
extern const char kFwDefaultEventName[];  // "Loaded"

class FwSourceTrigger : public FwElementTriggerBase {
public:
    FwSourceTrigger();
    ~FwSourceTrigger() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void on_attached() override;
    void on_detaching() override;
    void resolve_source(FwElement* candidate);
    virtual void source_changed(FwObject*, FwObject*) {}
    static void on_source_name_changed(FwObject* trigger, const FwPropertyChangedArgs& args);

    FwType* accepted_source_type;
    FwObject* source = nullptr;  // not counted

private:
    FwPtr<FwNameReference> name_reference_;
};

class FwEventTriggerBase : public FwSourceTrigger {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

class FwEventTrigger : public FwEventTriggerBase {
public:
    FwEventTrigger();
    ~FwEventTrigger() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void source_changed(FwObject* old_source, FwObject* new_source) override;
    void subscribe(FwObject* from, const char* name);
    void clear_subscription();
    static void on_event_name_changed(FwObject* trigger, const FwPropertyChangedArgs& args);
    bool subscribed() const { return sub_event_ != nullptr || member_event_ != nullptr; }

private:
    void on_event(FwObject*, void*) { invoke(); }
    void on_member_event(FwObject*) { invoke(); }
    void on_source_gone(FwElement*) { clear_subscription(); }
    // A routed subscription {element, event} or a member subscription {source, event field};
    // a member source that cannot tell its end is counted while subscribed.
    FwElement* sub_element_ = nullptr;
    const FwEventId* sub_event_ = nullptr;
    FwObject* member_source_ = nullptr;
    FwNotifyEvent* member_event_ = nullptr;
    bool member_counted_ = false;
};

extern FwProperty* g_fw_prop_timer_interval;  // int, 1000
extern FwProperty* g_fw_prop_timer_repeat;    // int, -1 (0 or below: no limit)

class FwTimerTrigger final : public FwEventTrigger {
public:
    FwTimerTrigger();
    ~FwTimerTrigger() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void source_changed(FwObject*, FwObject*) override { restart(); }
    // The timer runs on the tree's view host: a new host (or none) restarts it.
    void on_view_host_changed() override { restart(); }
    void on_detaching() override;
    void restart();
    int32_t on_tick();

    int32_t timer_id = -1;
    int32_t ticks = 0;

private:
    void cancel();
    FwViewHost* timer_host_ = nullptr;
};

// ---- keyboard triggers ------------------------------------------------------------------------

extern FwProperty* g_fw_prop_button;            // button enumeration, default 4
extern FwProperty* g_fw_prop_button_self;       // bool
extern FwProperty* g_fw_prop_button_edge;       // FwButtonEdge
const FwEventId* fw_key_event_of_edge(int32_t edge);

class FwButtonTrigger final : public FwElementTriggerBase {
public:
    FwButtonTrigger();
    ~FwButtonTrigger() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void on_attached() override;
    void on_detaching() override;
    void watch();
    void unwatch();
    FwElement* watched = nullptr;

private:
    void on_key(FwObject*, void* args);
    void on_watched_gone(FwElement*) { unwatch(); }
    const FwEventId* watched_event_ = nullptr;  // the event that was subscribed
};

extern FwProperty* g_fw_prop_key;
extern FwProperty* g_fw_prop_key_modifiers;
extern FwProperty* g_fw_prop_key_use_associated;
extern FwProperty* g_fw_prop_key_edge;

class FwKeyTrigger final : public FwElementTriggerBase {
public:
    FwKeyTrigger();
    ~FwKeyTrigger() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void on_attached() override;
    void on_detaching() override;
    void subscribe();
    void unsubscribe(int32_t edge);
    static void on_scope_changed(FwObject* trigger, const FwPropertyChangedArgs& args);
    static void on_edge_changed(FwObject* trigger, const FwPropertyChangedArgs& args);
    int32_t key_value() const;
    void set_key_value(int32_t value);
    int32_t modifiers_value() const;
    void set_modifiers_value(int32_t value);

    FwElement* source_element = nullptr;
    uint32_t keyboard_reads = 0;

private:
    void on_key(FwObject*, void* args);
    void on_source_gone(FwElement*);
};

// The modifier mask of a keyboard state (4 control, 2 shift, 1 alt).
int32_t fw_modifier_mask(const FwModifierState& state);

// ---- source-event trigger ---------------------------------------------------------------------

extern FwProperty* g_fw_prop_event_source;  // FwTimeline

class FwSourceEventTrigger final : public FwElementTriggerBase {
public:
    FwSourceEventTrigger();
    ~FwSourceEventTrigger() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    static void on_source_changed(FwObject* trigger, const FwPropertyChangedArgs& args);
    void unsubscribe();
    void copy_settings_from(FwElementDerivedA* from) override;

private:
    void on_notified(FwObject*) { invoke(); }
};
