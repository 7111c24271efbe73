#pragma once
// Item containers that animate the exchange of their content: each item of a
// `FwTransitionItemsControl` is shown in a `FwCustomControlA`, whose template holds two
// presenters; when a container gets a new item, the previous one stays in one presenter while the
// new one comes in through the other, and both are switched between named states so the template
// animates the exchange. A container that is not ready records a pending state and applies it
// when its second presenter raises its ready event.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/program/fw_element.h"
#include "objects/program/fw_element_model.h"

extern FwProperty* g_fw_prop_transition_previous;  // object, null
extern FwProperty* g_fw_prop_transition_current;   // object, null
extern FwProperty* g_fw_prop_transition_style;     // object, null: copied from the items control
// The template value both presenters receive.
extern FwProperty* g_fw_prop_presenter_template;   // object, null (on presenters)

class FwCustomControlA final : public FwContentControl {
public:
    FwCustomControlA() { type(); }
    ~FwCustomControlA() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    static constexpr const char* kPresenterAPart = "PART_PresenterA";
    static constexpr const char* kPresenterBPart = "PART_PresenterB";
    static constexpr const char* kFirstState = "ContentShown";
    static constexpr const char* kSecondState = "ContentLeaving";
    static constexpr const char* kThirdState = "ContentArriving";

    // Finds the presenters, hands them the shared template value, and waits for presenter B when
    // a state is pending.
    void on_template_applied() override;
    void on_presenter_ready(FwObject* sender, void* args);
    // The element's state root to the state (nothing without a root).
    static void switch_state(FwElement* element, const char* state, bool use_transitions);

    FwElement* presenter_a = nullptr;  // in the template; not counted
    FwElement* presenter_b = nullptr;
    FwPtr<FwObject> shared_template;
    const char* pending_state = nullptr;

private:
    bool waiting_ = false;
};
FwObject* fw_custom_control_a_create();

class FwTransitionItemsControl final : public FwItemsControl {
public:
    FwTransitionItemsControl() { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FwElement** create_container(FwElement** out) override;
    void prepare_container(FwElement* container, FwObject* item, FwObject* further) override;
};
FwObject* fw_transition_items_control_create();
