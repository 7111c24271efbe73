#pragma once
// The owner of a character's cloth components. This holds what the frame channels and the rig
// drive: the leading flag byte (0 leaves the host out of recorded frames), the components and
// the operations over all of them.
#include <cstdint>

#include "anim/cloth/cloth_system.h"

constexpr int32_t kClothHostComponentCapacity = 4;

class ClothHost {
public:
    uint8_t active = 1;
    int32_t component_count = 0;
    ClothSystem* components[kClothHostComponentCapacity] = {};

    // Adds a component (not owned here); false when the host is full.
    bool add_component(ClothSystem* component) {
        if (!component || component_count >= kClothHostComponentCapacity) return false;
        components[component_count++] = component;
        return true;
    }
    int32_t count() const {
        return component_count < 0 ? 0 : (component_count > kClothHostComponentCapacity ? kClothHostComponentCapacity : component_count);
    }
    void set_enabled(bool on) {
        for (int32_t i = 0; i < count(); ++i) components[i]->set_enabled(on);
    }
    // A settle for every component that has none pending.
    void request_settle_all() {
        for (int32_t i = 0; i < count(); ++i)
            if (!components[i]->is_settle_pending()) components[i]->request_settle();
    }
};
