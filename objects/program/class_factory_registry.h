#pragma once
// The creation functions of the program's framework classes, registered with the framework core
// so that it can create their instances by type (for example when a component description names a
// class). `register_all` runs after the framework has started and `unregister_all` before it
// stops, both on the thread that starts and stops the application.
//
// The classes belong to several modules: this library's own controls, selector, transitions and
// converters, and the interface's components, controls, panels and view models above it. Each
// owning module lists its classes in a group and hands the group to the registry at start-up
// (a `ClassFactoryGroupRegistration` in its own file). Every group has a fixed place in the
// registration list, so the list's order does not depend on the order in which modules are
// initialised or linked.
#include <cstdint>

#include "objects/core/fw_type.h"

struct ClassFactoryEntry {
    const char* class_name;
    FwType* (*type)();  // the class's lazy getter (registers the type when needed)
    FwCreateFunction create;
};
// The entry of a class with a static lazy `type()` getter: its name, getter and creation function.
#define CLASS_FACTORY_ENTRY(Class, create) {#Class, &Class::type, &create}

// The groups in registration order, with the folder whose module fills each.
#define CLASS_FACTORY_GROUPS(X)                                                                      \
    X(components)          /* ui/controls: UiComponent and its seven kinds */                       \
    X(plain_control)       /* ui/viewmodels: FwCustomControlD */                                    \
    X(program_controls)    /* objects/program: FwControlA to FwControlD, FwUserControlA to G */     \
    X(loading_controls)    /* ui/viewmodels: FwUserControlH to FwUserControlN */                    \
    X(framed_control)      /* ui/controls: FwCustomControlE */                                      \
    X(ticker_and_panel)    /* ui/viewmodels: FwCustomControlB, FwPanelA */                          \
    X(activated_control)   /* ui/controls: FwCustomControlF */                                      \
    X(custom_controls)     /* ui/viewmodels: FwCustomControlG to FwPanelB */                        \
    X(paged_selector)      /* objects/program: FwPagedSelector */                                   \
    X(paged_panel)         /* ui/viewmodels: FwCustomPanel */                                       \
    X(transitions)         /* objects/program: FwTransitionA to FwTransitionD, FwControlE */        \
    X(view_models)         /* ui/viewmodels: FwPanelD to ViewModelItem */                           \
    X(converters)          /* objects/program: the enumeration converters, FwControlF to H */ \
    X(small_controls)      /* ui/viewmodels: FwSelfKeyedControl to FwPlainDerivedControl */        \
    X(hosted_controls)     /* ui/controls: UiHostedControl, UiLayoutControl */

enum class ClassFactoryGroup : int32_t {
#define CLASS_FACTORY_GROUP_ENUM(name) name,
    CLASS_FACTORY_GROUPS(CLASS_FACTORY_GROUP_ENUM)
#undef CLASS_FACTORY_GROUP_ENUM
};
#define CLASS_FACTORY_GROUP_COUNT(name) +1
constexpr int32_t kClassFactoryGroupCount = 0 CLASS_FACTORY_GROUPS(CLASS_FACTORY_GROUP_COUNT);
#undef CLASS_FACTORY_GROUP_COUNT

// Fills the group's place with the owner's entries (static data that outlives the process's
// initialisers). A place filled twice is a fault in start-up code and ends the process; a place
// still empty when the factories are registered is reported once by the group's name.
void class_factory_add_group(ClassFactoryGroup group, const ClassFactoryEntry* entries, uint32_t count);

// A module's group, declared in the owner's file:
//     const ClassFactoryEntry kEntries[] = {...};
//     const ClassFactoryGroupRegistration s_group(ClassFactoryGroup::transitions, kEntries);
struct ClassFactoryGroupRegistration {
    template <uint32_t N>
    ClassFactoryGroupRegistration(ClassFactoryGroup group, const ClassFactoryEntry (&entries)[N]) {
        class_factory_add_group(group, entries, N);
    }
};

// The registration list as the linked modules make it: the entries of every filled group, group
// by group, each group's entries in its owner's order.
uint32_t class_factory_count();
// The entry at 0 <= index < class_factory_count(), or null.
const ClassFactoryEntry* class_factory_entry(uint32_t index);

extern uint8_t g_class_factories_registered;

namespace ClassFactoryRegistry {
// Makes sure the boxed types of the converted enumerations and of five primitive value types
// exist, then registers every creation function in list order. A second call registers again.
void register_all();
// Removes every creation function in list order; does nothing unless registered.
void unregister_all();
}  // namespace ClassFactoryRegistry
