#pragma once
// The effect that checks and clears an entity's registered reference: its test holds while the
// entity's reference is the expected one and not blocked; applying it unregisters the reference,
// sets the released byte to the effect's flag and zeroes the entity's name element.
#include <cstdint>

#include "script/hosting/behaviour_sequencing.h"
#include "script/hosting/entity_effect.h"

class EntityRefEffect : public EntityEffect {
public:
    EntityIndex entity = kNoEntity;
    uint64_t expected = 0;
    bool flag_value = false;

    bool test(int64_t now, EntityWorld* world) override;
    bool apply(LuaStackRef a, EntityWorld* world, LuaStackRef b) override;
    NameHandle* describe() override { return nullptr; }
    // entity (range 129), expected (maximum all ones), flag_value (range 2).
    bool serialize(Visitor* visitor, void* extra) override;
    NameHandle* type_name() const override;
    void on_script_released() override {}
};

extern LuaBoundClass g_entity_ref_effect_class;
