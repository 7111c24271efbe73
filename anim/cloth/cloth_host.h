#pragma once
// The owner of a character's cloth components. It holds what the frame channels and the rig
// drive: the leading flag byte (0 leaves the host out of recorded frames), the components, one
// ClothDefinition per component in a pointer-keyed map, and the operations over all of them.
#include <cstdint>
#include <memory>

#include "anim/cloth/cloth_system.h"

constexpr int32_t kClothHostComponentCapacity = 4;

struct LuaStackRef;
struct ObjectPtrArray;

// An entry of the host's definitions map.
struct ClothDefinitionEntry {
    ClothSystem* component;
    ClothDefinition definition;
};

class ClothHost {
public:
    ClothHost() = default;
    ~ClothHost() { clear(); }
    ClothHost(const ClothHost&) = delete;
    ClothHost& operator=(const ClothHost&) = delete;

    // Adds a component the caller keeps owning; false when the host is full.
    bool add_component(ClothSystem* component) { return add(component, false); }
    // Adds a component the host owns from now on (deleted by clear); false, and the component
    // deleted, when the host is full.
    bool adopt_component(std::unique_ptr<ClothSystem> component) { return add(component.release(), true); }
    int32_t count() const {
        return component_count < 0 ? 0 : (component_count > kClothHostComponentCapacity ? kClothHostComponentCapacity : component_count);
    }

    // Owned components deleted, every definition released with the map, the host's view
    // unlisted; no components and both counters 0 afterwards.
    void clear();
    // Each component gets its definition (made on first use, named after the model's pose) and
    // loads the description into it; then the host's view is made anew.
    void attach_definitions(void* unused, const LuaStackRef& description, const MorphWeights* weights,
                            const ClothPieceNames* pieces, Pose* model);
    void set_enabled(bool on) {
        for (int32_t i = 0; i < count(); ++i) components[i]->set_enabled(on);
    }
    // Appends every component waiting for a settle; true when the array holds any.
    bool collect_settle_pending(ObjectPtrArray& out) const;
    // A settle for every component that has none pending.
    void request_settle_all() {
        for (int32_t i = 0; i < count(); ++i)
            if (!components[i]->is_settle_pending()) components[i]->request_settle();
    }
    // The definition kept for the component, or null.
    ClothDefinition* definition_of(const ClothSystem* component) const;

    uint8_t active = 1;
    int32_t component_count = 0;
    ClothSystem* components[kClothHostComponentCapacity] = {};
    uint32_t owned_mask = 0;
    PtrHashMap* definitions = nullptr;
    int32_t counter_a = 0;
    int32_t counter_b = 0;

private:
    bool add(ClothSystem* component, bool owned);
};
