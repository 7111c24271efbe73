#pragma once
// What the script modules need of the scene's objects: the entity object (its entity index and
// its state block: 1,222 fixed 16-byte rows, the last beginning with a count, then that many
// 16-byte items).
#include <cstddef>
#include <cstdint>

// The scene context (game/records/graphs/scene_services.h) is opaque here.
class SceneContext;

struct EntityObject {
    unsigned char* state_block;
    int32_t state_count;  // items after the fixed rows
    uint8_t entity;       // the entity index byte; 128 = none

    static constexpr int32_t kFixedRows = 1222;
    int64_t state_size() const { return int64_t{16} * (state_count + kFixedRows); }
};

// The interactive 3-D object a target reference may link to (scene/objects/interactive_object.h).
class InteractiveObject;
