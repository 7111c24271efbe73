#pragma once
// The entity flag rule: tests one bit of an entity's flag byte, or overwrites the byte with one
// bit, in the world's flag table (found by name). And the idle system, a script-configured object
// whose update checks its arguments and does nothing.
#include <cstdint>

#include "game/types/body_sweep.h"
#include "script/binding/script_bound_object.h"

class EntityWorld;
class Visitor;

// The name of the world's flag table: the first byte of each element is the entity's flags.
inline constexpr const char* kEntityFlagTableName = "entity_flags";

class EntityFlagRule : public ScriptBoundObject {
public:
    EntityFlagRule() : ScriptBoundObject(this, 0) {}
    void on_script_released() override;

    // Whether bit (test_bit AND 31) of the entity's flag byte is set (a bit of 8 or more: false).
    // False, with nothing read, when the world has no flag table or the entity no element.
    bool test(const void* unused, const EntityWorld* world) const;
    // Stores the low byte of 1 << (set_bit AND 31) into the entity's flag byte (a bit of 8 or more
    // stores 0). Nothing is written without a flag table or element. True when it wrote.
    bool apply(const void* unused, EntityWorld* world) const;
    // entity (range 129, a negative result stores 128), then set_bit and test_bit as 32-bit words,
    // each stored back.
    void visit_fields(Visitor* visitor);

    static int32_t shared_value();
    static void set_shared_value(int32_t v);

    EntityIndex entity = kNoEntity;
    int32_t set_bit = -1;
    int32_t test_bit = -1;
};

struct IdleSystem {
    BoundObjectRef keyed_object;
    CollisionWorld* collision_world;
    ComponentTable* linked_object;
};

extern LuaBoundClass g_entity_flag_rule_class;
extern LuaBoundClass g_idle_system_class;
