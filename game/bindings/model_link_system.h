#pragma once
// The model link system: for every entity with link settings, an owner, a primary model holder
// and a link state, it attaches or detaches the entity's model instances as the settings ask,
// records what it did, sets the instances' active state and, for tracked links, mirrors the
// primary instance's active state into two render keys of the owner's part.
#include <cstdint>

#include "render/render_instance.h"

struct ComponentTable;
struct LuaBoundClass;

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

struct ModelLinkSystem {
    void* context;
    ComponentTable* primary_models;
    ComponentTable* secondary_models;
    ComponentTable* anchors;
    ComponentTable* link_states;
    int64_t settings;
    int32_t context_ref;  // keeps the script's context object alive, a script-value member (-1: none)

    void init_default();
    // Entities 0-127 in order, each skipped unless it has all four components and a ready part.
    void run(ComponentTable* link_settings) const;
};

extern LuaBoundClass g_model_link_system_class;
// The anchors' owners and the models' holders are pointers the run follows and writes through,
// and no script class makes either record: the system takes only empty tables of them, and
// tables the engine fills are recorded as of these records (table_element_record).
struct EngineRecordClass;
extern EngineRecordClass g_link_owner_class;
extern EngineRecordClass g_model_holder_class;

// The system as a job, listed at start-up: input 0 the system, input 1 the link-settings table
// (either missing: nothing runs).
struct ComponentRef;
struct EntityContext;
struct JobTypeDescriptor;
void model_link_run_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
extern const JobTypeDescriptor g_model_link_run_job_type;
