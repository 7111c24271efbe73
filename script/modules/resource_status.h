#pragma once
// Objects that load their resources in the background report through ResourceStatus whether they
// have loaded and under which name. The script class of the same name is an abstract bound class
// whose two methods call these operations; classes of such objects derive from it.
#include "script/binding/lua_class.h"

class ResourceStatus {
public:
    virtual bool is_ready() = 0;
    virtual const char* status_name() const = 0;
    virtual ~ResourceStatus() = default;
};

extern LuaBoundClass g_resource_status_class;
