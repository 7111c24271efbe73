#pragma once
// The animation objects of one entity, as a component element or a script-held object: its model
// object, the marker table its markers come from, the clip target (the rig the clips bind to) and
// its clip library.
#include "anim/clip_library.h"
#include "anim/marker_table.h"
#include "anim/model_object.h"

struct ModelBinding {
    ModelObject* model;
    const MarkerTable* markers;
    RigAsset* clip_target;
    ClipLibrary* library;
};
static_assert(sizeof(ModelBinding) == 32);
