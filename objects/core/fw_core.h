#pragma once
// The object framework's core, in one include. What a framework class needs:
//
// 1. A class derives from FwObject (first base), or FwPropertyObject when it has properties, or
//    FwScriptObject / FwScriptRoot when scripts may hold it (objects/fw_script_object.h). Objects are
//    made with fw_new<T>() (count 1) and published into FwPtr slots with fw_publish.
// 2. Its type is a lazy getter over a static plus one TypeRegistry entry:
//        FwType* Panel::type() {
//            static FwType* s_type;
//            return fw_type_cached(s_type, "Panel", fw_type_factory_class, Panel::init_type);
//        }
//        FwType* Panel::get_type() const { return type(); }   // override of FwObject's slot 2
//        static const FwTypeRegistration s_panel_type([] { Panel::type(); });
// 3. Its type-init sets the base, declares interfaces and members, then attaches a property table
//    and declares the properties in order:
//        void Panel::init_type(FwTypeInitContext* c) {
//            c->set_base(FwPropertyObject::type());
//            fw_type_add_interface(c->type, IThing::type(), fw_interface_offset<Panel, IThing>());
//            FwType::add_float_member(c, "Scale", fw_field_offset(&Panel::scale_));
//            FwPropertyTable* table = FwPropertyTable::attach(c, Panel::type());
//            const float zero = 0.0f;
//            fw_declare_property(table, &s_width, "Width", fw_type_float_value(), new FwFloatTraits(), &zero,
//                                &Panel::on_width_changed);
//        }
//    Values are set with the FwValue setters and read with the FwValue getters; the core notifies
//    the metadata's handlers and FwObject::on_property_changed only when the effective value changed.
// 4. Events are FwEvent<Signature> members; handlers are FwDelegate<Signature> values
//    (from_function, member<&C::method>(object), bind(target, thunk)).
// 5. A class with interfaces adds FW_OBJECT_WITH_INTERFACES to its body.
// 6. Script classes of framework objects: a LuaClassSpec with storage kLuaStorageFrameworkRef, the
//    push and finalizer callbacks fw_script_push / fw_script_finalize and the base
//    g_fw_script_root_class (or a derived one), registered with FW_REGISTER_SCRIPT_CLASS(description, getter).
#include "objects/core/fw_assert.h"
#include "objects/core/fw_collection.h"
#include "objects/core/fw_delegate.h"
#include "objects/core/fw_input.h"
#include "objects/core/fw_list.h"
#include "objects/core/fw_member.h"
#include "objects/core/fw_memory.h"
#include "objects/core/fw_notifying.h"
#include "objects/core/fw_object.h"
#include "objects/core/fw_property.h"
#include "objects/core/fw_settings.h"
#include "objects/core/fw_startup.h"
#include "objects/core/fw_string.h"
#include "objects/core/fw_symbol.h"
#include "objects/core/fw_type.h"
#include "objects/core/fw_value.h"
