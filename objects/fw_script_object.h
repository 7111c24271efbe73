#pragma once
// Script-bound framework objects.
//
// `FwScriptObject` joins the framework's reference count and a script userdata: native code holds
// the object through its count, a script through one userdata. The object is destroyed exactly
// when no native reference and no userdata remain:
//   - a native add_ref pins the object (its userdata's collection then only returns the handle);
//   - the release that takes the count to 0 unpins it and destroys it when it has no userdata,
//     else it stays alive (release answers 1) until the userdata is collected.
// The count going from none to some and back is the binding core's native hold
// (ScriptBoundObject::set_native_held): what the object calls back lies in its script value's own
// table (callback fields), so a handler that refers to its object is collected with it, and the
// value is pinned while native code (a screen) holds the object. The count itself is atomic; the
// hold follows the changes made on the script thread.
// It also carries the property-changed event raised by name (`fw_raise_property_changed_on_interface`).
//
// `FwScriptRoot` is the framework type whose script class ("FrameworkObject") is the root of the
// framework's script classes. Script classes of framework objects are registered through
// `FW_REGISTER_SCRIPT_CLASS(description, type getter)`, which runs the one registration function and
// remembers which framework type the class stands for, so that an object is pushed with the script
// class of its most derived registered type.
#include <cstdint>

#include "objects/core/fw_delegate.h"
#include "objects/core/fw_notifying.h"
#include "objects/core/fw_object.h"
#include "objects/core/fw_symbol.h"
#include "objects/core/fw_type.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_bound_object.h"

// The object interface that script-visible framework objects declare to the framework.
class FwObjectInterface : public FwInterface {};


class FwScriptObject : public FwObject, public FwObjectInterface, public ScriptBoundObject {
public:
    FwScriptObject();

    static FwType* type();
    FwType* get_type() const override { return type(); }

    // Pins the object for native references, then counts.
    int32_t add_ref() override;
    using FwObject::ref_count;
    using FwObject::release;
    FwObject* owner() override { return this; }
    // The last native release: 0 when the object was destroyed, 1 when it stays for its userdata.
    int32_t destroy() override;
    // The userdata was collected while the object was not pinned.
    void on_script_released() override;

    FwNamedPropertyChangedEvent property_changed;

    ScriptValuePin* value_pin() override { return &value_pin_; }

protected:
    ~FwScriptObject() override;

private:
    ScriptValuePin value_pin_;
};

class FwScriptRoot : public FwScriptObject {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    ~FwScriptRoot() override = default;
};

// Raises the object's property-changed event with the symbol of `name`; makes no symbol when no
// handler is attached.
void fw_raise_property_changed_on_interface(FwScriptObject* object, const char* name);

// Descriptor callbacks shared by the framework's script classes.
int fw_script_push(lua_State* L, LuaClassDescriptor* d, const void* object);
int fw_script_finalize(lua_State* L);
int fw_script_ref_count(lua_State* L);

extern LuaBoundClass g_fw_script_root_class;

// Records that script class `d` stands for framework type `type` (done by the registration).
void fw_script_class_map(FwType* type, LuaClassDescriptor* d);
// The framework type that script class `d` stands for, or null.
FwType* fw_script_type_of(const LuaClassDescriptor* d);
// The script class of the most derived registered type of the object, or null.
LuaClassDescriptor* fw_script_class_of(const FwObject* object);

template <const LuaClassSpec& Spec, FwType* (*TypeGetter)()>
void fw_script_class_registration(LuaRegistrationContext* context) {
    lua_register_class(context, Spec);
    fw_script_class_map(TypeGetter(), &Spec.bound->descriptor);
}

#define FW_REGISTER_SCRIPT_CLASS(description, type_getter)                                                   \
    static const LuaClassRegistration LUA_CLASS_CONCAT(s_fw_script_registration_, __LINE__)(           \
        &fw_script_class_registration<description, type_getter>, *(description).bound)
