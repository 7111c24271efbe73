#pragma once
// Test support for the view models: a listener that records the names of the changes it is told
// of, in order, named resources that turn ready when the test says so, and a phased control's
// template whose state animations the test completes.
#include <memory>
#include <string>
#include <vector>

#include "objects/core/fw_core.h"
#include "objects/interaction/fw_actions.h"
#include "objects/interaction/fw_visual_states.h"
#include "ui/viewmodels/phased_controls.h"
#include "script/binding/named_resource_service.h"

struct ChangeLog {
    std::vector<std::string> names;
    void on_changed(FwObject*, const FwSymbol* name) { names.emplace_back(fw_symbol_text(*name)); }
    template <typename T>
    void watch(T* object) {
        object->property_changed.add(FwNamedPropertyChangedHandler::member<&ChangeLog::on_changed>(this));
    }
    std::vector<std::string> take() { return std::exchange(names, {}); }
};

class TestResource final : public NamedResourceHandle {
public:
    bool is_loaded() const override { return ready; }
    int32_t width() const override { return 64; }
    int32_t height() const override { return 32; }
    bool ready = false;
};

// Hands out resources by name; each acquire adds one use, each release drops one.
class TestResources final : public NamedResourceService {
public:
    NamedResourceHandle* acquire(const char* name) override {
        for (auto& r : resources_) {
            if (r->name == name) {
                r->references += 1;
                return r.get();
            }
        }
        auto r = std::make_unique<TestResource>();
        r->name = name;
        r->owner = this;
        r->references = 1;
        resources_.push_back(std::move(r));
        return resources_.back().get();
    }
    void release(NamedResourceHandle* handle) override { handle->references -= 1; }
    TestResource* get(const char* name) { return static_cast<TestResource*>(acquire(name)); }

private:
    std::vector<std::unique_ptr<TestResource>> resources_;
};

// A template whose states part holds two state groups: three states with animations, one without.
struct StatesTemplate {
    FwPtr<FwElement> root = FwPtr<FwElement>::adopt(fw_new<FwElement>());
    FwPtr<FwElement> part = FwPtr<FwElement>::adopt(fw_new<FwElement>());
    std::vector<FwPtr<FwStoryboard>> animations;
    StatesTemplate() {
        fw_element_set_name(part.get(), FwPhasedStateControl::kStatesPart);
        root->add_child(part.get());
        auto groups = FwPtr<FwCollection>::adopt(fw_new<FwCollection>());
        const int per_group[2] = {2, 2};
        for (int g = 0; g < 2; ++g) {
            auto group = FwPtr<FwVisualStateGroup>::adopt(fw_new<FwVisualStateGroup>());
            for (int i = 0; i < per_group[g]; ++i) {
                auto state = FwPtr<FwVisualState>::adopt(fw_new<FwVisualState>());
                if (g == 0 || i == 0) {
                    state->storyboard = FwPtr<FwStoryboard>::adopt(fw_new<FwStoryboard>());
                    animations.push_back(state->storyboard);
                }
                fw_collection_add(group->states(), state.get());
            }
            fw_collection_add(groups.get(), group.get());
        }
        fw_set_state_groups(part.get(), groups.get());
    }
    ~StatesTemplate() { root->remove_child(part.get()); }
    // Plays animation i to its end.
    void complete(size_t i) {
        animations[i]->begin(nullptr, false);
        animations[i]->advance(1);
    }
};

