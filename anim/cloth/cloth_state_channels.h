#pragma once
// Frame channels that carry cloth state through recorded frames. The recorder appends, per
// frame, a 16-byte mask of the recorded entities whose cloth host is active, then per entity of
// the mask (increasing index) a uint16 component count and each component's state record. The
// player reads two such frames, hands them to the components for interpolation and keeps the
// components frozen while playback lasts.
#include <cstdint>

#include "anim/cloth/cloth_host.h"
#include "script/hosting/component_table.h"
#include "script/modules/named_target_ref.h"

struct ByteBuffer;
struct Pose;

constexpr int32_t kClothFrameMaskSize = 16;

// The part of a component-table element the channels read: the entity's pose in the leading word
// and its cloth host after it.
struct ClothEntityElement {
    Pose* pose;
    ClothHost* host;
};
static_assert(offsetof(ClothEntityElement, host) == 8);

class ClothStateRecorder : public NamedTargetRef {
public:
    using NamedTargetRef::NamedTargetRef;

    virtual int32_t begin(const EntityList* list) {
        entities = list;
        return 0;
    }
    virtual void end() { entities = nullptr; }
    // Appends one frame record; without an entity list or table the mask is empty. False when
    // the buffer cannot grow.
    virtual bool write(ByteBuffer& buffer);

    const EntityList* entities = nullptr;
    ComponentTable* component_table = nullptr;
};

class ClothStatePlayer : public NamedTargetRefEx {
public:
    using NamedTargetRefEx::NamedTargetRefEx;

    // Freezes every component of the listed entities' hosts.
    virtual int32_t begin(const EntityList* list);
    // Unfreezes them again.
    virtual void end();
    // Reads one frame record from each reader; components read both frames' records of the
    // entities in both masks, and the one frame's records of an entity in only one mask.
    // Records without a component are skipped by their counts, so the readers stay in step.
    virtual void read(ClothStateReader& a, uint64_t unused_a, ClothStateReader& b, uint64_t unused_b, float t);

    const EntityList* entities = nullptr;
    ComponentTable* component_table = nullptr;
};
