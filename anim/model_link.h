#pragma once
// What the game state needs of an entity's animated model: the model object's wear values and the
// component that links an entity to its pose and model object.
#include <cmath>
#include <cstdint>

struct Pose;

struct ModelObject {
    float wear[6];
    uint8_t wear_changed;  // set when a wear value changed; the renderer consumes it

    // Stores v into wear value k when it differs from the stored one by at least `threshold`.
    void set_wear(int k, float v, float threshold) {
        if (std::fabs(wear[k] - v) >= threshold) {
            wear[k] = v;
            wear_changed = 1;
        }
    }
};

struct ModelLink {
    Pose* pose;
    ModelObject* model;
};
static_assert(sizeof(ModelLink) == 16);
