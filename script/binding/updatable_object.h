#pragma once
// Engine objects that scripts update with a time step, and their script class.
#include "script/binding/lua_class.h"

class UpdatableObject {
public:
    virtual ~UpdatableObject() = default;
    // One step; true while the object wants further updates.
    virtual bool update(float dt) = 0;
};

// Calls the object's update with dt narrowed to float.
bool invoke_update_slot(UpdatableObject* object, double dt);
// Deletes the object through its virtual destructor; null is ignored.
void delete_polymorphic(UpdatableObject* object);

extern LuaBoundClass g_updatable_object_class;
