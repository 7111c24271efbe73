#pragma once
// The world of named collision bodies as the character body sets drive it: named bodies added with a shape,
// body-state entries moved to a transform over a time step, bodies' parts released, and the name
// map from a body name's lower-cased hash to its body. The world's inner working is its own.
#include <cstddef>
#include <cstdint>

struct PooledShape;
struct QuatTransform;

// A body-state entry of the match world: where a body is drawn and which group and layer it is in.
struct BodyStateEntry {
    float position[4];
    float rotation[4];
    float extra[2][4];
    float scale[2];
    uint8_t group;
    uint8_t layer;
    uint8_t pad[6];
};
static_assert(sizeof(BodyStateEntry) == 80 && offsetof(BodyStateEntry, group) == 72);

// A body's own state: four vectors (the rotation and then the position last) and three values.
struct NamedBodyState {
    float vectors[4][4];
    float values[3];
};

// A named body record of the world; it starts with its name text.
struct NamedBody {
    static constexpr int32_t kNameBytes = 64;
    char name[kNameBytes];
    NamedBodyState state;
    PooledShape* shape;  // the body's own reference
};

class NamedBodyWorld {
public:
    virtual ~NamedBodyWorld() = default;
    // A new body under the name with the shape (the body takes its own reference) placed at the
    // transform; null when the world refuses it.
    virtual NamedBody* add_body(const char* name, const QuatTransform& transform, int32_t zero, PooledShape* shape,
                                    float constant) = 0;
    // Moves a body-state entry to the transform over the time step.
    virtual void move_state(BodyStateEntry& entry, const QuatTransform& transform, float dt) = 0;
    // Releases what the world keeps of the body besides its record and its shape reference.
    virtual void release_parts(NamedBody* body) = 0;
    // The name map: the body of a lower-cased name hash, or null; erasing frees the body record.
    virtual NamedBody* find_body(uint32_t name_hash) = 0;
    virtual void erase_body(uint32_t name_hash) = 0;
};
