#pragma once
// An item selector that shows one item container at a time. When the selection moves it animates
// its `progress` from 0 to kProgressEnd with a storyboard, and the custom panel of its component
// places the outgoing and incoming containers for each progress value through the transition in
// its `transition` property. Its next and previous commands wrap around the items.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/program/fw_delegate_command.h"
#include "objects/program/fw_element.h"
#include "objects/program/transitions.h"

extern FwProperty* g_fw_prop_paged_gap;                // float, 0
extern FwProperty* g_fw_prop_paged_current_container;  // element, null
extern FwProperty* g_fw_prop_paged_transition;         // FwTransition, null
extern FwProperty* g_fw_prop_paged_progress;           // float, kProgressEnd
// The progress animation's deceleration ratio.
constexpr float kPagedSelectorDecelerationK4 = 0.3f;
// The key under which the running storyboard is kept in the selector's animation slots.
constexpr uint32_t kPagedSelectorAnimationKey = 0x50414745u;

class FwPagedSelector final : public FwSelectorBase {
public:
    FwPagedSelector();
    ~FwPagedSelector() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    static void init_type(FwTypeInitContext* c);

    FwObject* next_command() const { return next_command_.get(); }
    FwObject* previous_command() const { return previous_command_.get(); }

    void on_selection_changed(const FwPropertyChangedArgs& args) override;
    void prepare_container(FwElement* container, FwObject* item) override;
    void on_items_changed() override;
    void release_resources() override;

    // The outgoing container of a transition: its relative position becomes 0.
    virtual void prepare_transition(int32_t from, int32_t to) { mark_outgoing(from); (void)to; }
    virtual void refresh() { refresh_current(); }

    void refresh_current();
    void mark_outgoing(int32_t index);
    void begin_transition(int32_t from, int32_t to);
    // The panel that places the containers (see paged_panel.h), found once and then kept.
    FwElement* find_panel();

    void select_next(FwObject*);
    void select_previous(FwObject*);
    bool can_page(FwObject*);
    void on_transition_completed(FwStoryboard* storyboard);
    static void on_progress_changed(FwObject* element, const FwPropertyChangedArgs& args);

    FwStoryboard* storyboard() const { return storyboard_.get(); }
    FwFloatAnimation* animation() const { return animation_.get(); }

private:
    FwElement* panel_ = nullptr;  // found in the visual tree; not counted
    FwPtr<FwDelegateCommand> next_command_;
    FwPtr<FwDelegateCommand> previous_command_;
    FwPtr<FwStoryboard> storyboard_;
    FwPtr<FwFloatAnimation> animation_;
    uint32_t animation_key_ = kPagedSelectorAnimationKey;
};

FwObject* fw_paged_selector_create();
