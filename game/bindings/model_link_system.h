#pragma once
// The model link system: for every entity with link settings, an owner, a primary model holder
// and a link state, it attaches or detaches the entity's model instances as the settings ask,
// records what it did, sets the instances' active state and, for tracked links, mirrors the
// primary instance's active state into two render keys of the owner's part.
#include <cstdint>

struct ComponentTable;
struct RenderObject;
struct LuaBoundClass;

// The parts of a model instance the system reads and writes: its active byte and its linked
// instance, a render object whose node's visible byte is cleared on deactivation.
struct LinkedModel {
    uint8_t active;
    RenderObject* linked;
    uint8_t linked_visible;
};

struct ModelHolder {
    RenderObject* object;  // the holder's render object (its key set)
    LinkedModel* model;    // null: no model
    uint16_t holder_flags; // low byte cleared on deactivation; bit 0 marks a part whose keys are set

    static void set_mark(ModelHolder* holder, bool on) {
        holder->holder_flags = static_cast<uint16_t>(on ? (holder->holder_flags | 1u) : (holder->holder_flags & ~1u));
    }
};

struct LinkPart {
    uint8_t ready;
    ModelHolder holder;
};
struct LinkOwnerRecord {
    uint8_t owner_flag;
    const int64_t* attach_key;  // through the owner's attach descriptor; null reads 0
    LinkPart* part;
};
struct LinkOwner {
    LinkOwnerRecord* owner;
};
struct LinkState {
    uint8_t primary_attached;
    uint8_t primary_mode;
    uint8_t secondary_mode;
};

// The two render keys of a tracked link.
inline constexpr int16_t kLinkKeyA = 0x4C41;
inline constexpr int16_t kLinkKeyB = 0x4C42;

// The scene operations the system calls, in the order it calls them. The defaults: attaching and
// detaching change nothing here, set_active writes the model's active byte, the key operations are
// the render object's own.
struct ModelLinkOps {
    void (*attach)(ModelHolder* holder, void* context, int64_t key, uint8_t mode);
    void (*detach)(ModelHolder* holder);
    void (*set_active)(ModelHolder* holder, bool active);
    void (*add_key)(RenderObject* object, int16_t key);
    void (*remove_key)(RenderObject* object, int16_t key);
};
extern ModelLinkOps g_model_link_ops;
const ModelLinkOps& default_model_link_ops();

struct ModelLinkSystem {
    void* context;
    ComponentTable* primary_models;
    ComponentTable* secondary_models;
    ComponentTable* anchors;
    ComponentTable* link_states;
    int64_t settings;
    int32_t context_ref;  // keeps the script's context object alive (-1: none)

    void init_default();
    // Entities 0-127 in order, each skipped unless it has all four components and a ready part.
    void run(ComponentTable* link_settings) const;
};

extern LuaBoundClass g_model_link_system_class;
