#pragma once
// The base class of entity effects: script-bound objects that test whether they may act on the
// world and then act on it, describe themselves and serialise through a visitor. Derived effects
// override every operation.
#include <cstdint>

#include "script/binding/script_bound_object.h"
#include "script/binding/stack_ref.h"
#include "script/hosting/entity_world.h"

class Visitor;

class EntityEffect : public ScriptBoundObject, public InterfaceBase {
public:
    EntityEffect() : ScriptBoundObject(this, 0) {}
    ~EntityEffect() override = default;

    virtual bool test(int64_t now, EntityWorld* world) = 0;
    virtual bool apply(LuaStackRef a, EntityWorld* world, LuaStackRef b) = 0;
    // A new reference; null for none.
    virtual NameHandle* describe() = 0;
    // Visits the effect's fields; false when the visit failed.
    virtual bool serialize(Visitor* visitor, void* extra) = 0;
    // A new reference to the effect's type name.
    virtual NameHandle* type_name() const = 0;
};

extern LuaBoundClass g_entity_effect_class;
