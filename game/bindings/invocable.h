#pragma once
// The invocable interface: an object scripts can call through its `invoke` method, which runs the
// object's own virtual operation. Classes that implement it name it as their base.
#include "script/binding/lua_class.h"

class InvocableBase {
public:
    virtual ~InvocableBase() = default;
    // What calling the object does; the interface itself does nothing.
    virtual void invoke() {}
};
static_assert(sizeof(InvocableBase) == 8);

extern LuaBoundClass g_invocable_base_class;
