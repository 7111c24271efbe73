#pragma once
// The creation functions of the framework's 48 interaction, converter and animation classes,
// registered with the core by the framework host's start-up and removed by its shutdown, in the
// one order of `fw_factory_entries`.
//
// Each factory returns a new object (count 1) whose type is the type it is registered with, or
// null when the framework allocation fails (no constructor runs then).
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/program/class_factory_registry.h"

// The entries have the form of the class factory list's: name, lazy type getter, creation function.
constexpr uint32_t kFwFactoryCount = 48;
const ClassFactoryEntry* fw_factory_entries();

// The one interface class of the list, the on-screen keyboard, stands at this place; the keyboard's
// module (above this library) fills the entry at start-up. An entry still empty when the factories
// are registered is reported once and left out.
constexpr uint32_t kFwKeyboardFactoryIndex = 19;
void fw_set_keyboard_factory(const ClassFactoryEntry& entry);

void fw_register_factories();
void fw_unregister_factories();

// The fixed name of the fixed-image converter that the factory builds.
constexpr const char* kFwFixedImageName = "ui_image_blank0";
static_assert(sizeof("ui_image_blank0") - 1 == 15);

// Objects bound to an element type; their own type is a generic type over that element type,
// named prefix + element name + closing character (cut to 511 characters).
class FwTypeBoundObject final : public FwObject {
public:
    FwTypeBoundObject(FwType* own, FwType* element) : own_type(own), element_type(element) {}
    FwType* get_type() const override { return own_type; }
    FwType* own_type;
    FwType* element_type;
};
FwType* fw_type_bound_type_a();
FwType* fw_type_bound_type_b();
FwType* fw_type_bound_type_c();
void fw_type_bound_init(FwTypeInitContext* context);
constexpr const char* kFwTypeBoundPrefixes[3] = {"Bound<", "BoundList<", "BoundCtl<"};
