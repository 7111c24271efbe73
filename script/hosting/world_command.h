#pragma once
// The scriptable world-command base class: a script-bound object that visits its fields through a
// serialisation visitor and applies itself to the world. Derived commands override both.
#include "script/binding/script_bound_object.h"
#include "script/hosting/entity_world.h"

class Visitor;

// The command factory's second interface.
class WorldCommandFactoryPart {
public:
    virtual ~WorldCommandFactoryPart() = default;
};

class WorldCommand : public ScriptBoundObject, public InterfaceBase, public WorldCommandFactoryPart {
public:
    WorldCommand() : ScriptBoundObject(this, 0) {}
    ~WorldCommand() override = default;
    virtual NameHandle* type_name() const = 0;  // a new reference
    virtual void visit(Visitor* visitor) = 0;
    virtual void apply(EntityWorld* world) = 0;
};

extern LuaBoundClass g_world_command_class;
