#pragma once
// What the game state needs of an entity's animated model: the model object's wear values and the
// component that links an entity to its pose and model object.
#include <cstdint>

#include "anim/model_object.h"

struct Pose;

struct ModelLink {
    Pose* pose;
    ModelObject* model;
};
static_assert(sizeof(ModelLink) == 16);
