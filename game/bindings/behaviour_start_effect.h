#pragma once
// The effect that hands an entity over to a behaviour: its test asks whether the entity is still
// in the expected hands and whether the behaviour may start; applying it registers the behaviour
// as the entity's owner in the world's reference table, writes the behaviour's name for the
// entity into the name table and starts the behaviour.
#include <cstdint>

#include "script/hosting/behaviour_sequencing.h"
#include "script/hosting/entity_effect.h"

// The fixed names of the two 32-byte name tables beside the reference tables.
inline constexpr const char* kAuxTableName = "behaviour_name";
inline constexpr const char* kAltAuxTableName = "behaviour_name_alt";

// The world's reference table or name table of the name, which the effects read and write as
// such records; null when there is none or it is no table of them (holds_number_records).
ComponentTable* behaviour_ref_table(const EntityWorld* world, const char* name);
ComponentTable* behaviour_name_table(const EntityWorld* world, const char* name);

class BehaviourStartEffect : public EntityEffect {
public:
    BehaviourStartEffect() = default;
    ~BehaviourStartEffect() override { hold(nullptr); }

    EntityIndex entity = kNoEntity;
    uint64_t owner_id = 0;
    uint64_t expected_id = 0;
    bool use_alt_tables = false;
    bool ignore_expected = false;
    FlaggedBehaviour* behaviour = nullptr;  // a counted reference (FlaggedBehaviour::add_hold)

    // Takes the behaviour, giving back the one held before.
    void hold(FlaggedBehaviour* b);

    bool test(int64_t now, EntityWorld* world) override;
    bool apply(LuaStackRef a, EntityWorld* world, LuaStackRef b) override;
    NameHandle* describe() override;
    // entity (range 129), the two ids (maximum all ones), the two bools (range 2), then the
    // behaviour as a polymorphic object through the visitor's type table.
    bool serialize(Visitor* visitor, void* extra) override;
    NameHandle* type_name() const override;

    static int32_t setting();
    static void set_setting(int32_t value);
    static void destroy(BehaviourStartEffect* effect);
    void on_script_released() override { destroy(this); }
};
static_assert(sizeof(BehaviourStartEffect) <= 96);

extern LuaBoundClass g_behaviour_start_effect_class;
