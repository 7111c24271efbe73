/*
 * Gives the interface's controls, panels and elements their framework types, and supplies the
 * creation functions for them and for the view models. A class's type() hands fw_type_cached a
 * name and an init callback that sets the framework base. Creation goes through fw_new, and a null
 * result from it is passed back to the caller. Where an object needs more than its constructor,
 * its creation function finishes it by loading a component, setting a child property or attaching
 * a command.
 */
#include "ui/viewmodels/view_model_classes.h"

#include "ui/controls/ui_components.h"

FwProperty* g_fw_prop_custom_control_h_child;
const FwEventId g_fw_event_custom_command{"CustomCommand"};

namespace {
constexpr const char kViewModelsFile[] = "ui/viewmodels/view_model_classes.cpp";

void control_init(FwTypeInitContext* c) { c->set_base(FwControlBase::type()); }
// The framework base is the core's user control, although the C++ classes using it derive from
// FwControlBase.
void user_control_init(FwTypeInitContext* c) { c->set_base(fw_core_user_control_type()); }

template <typename T>
FwObject* create() {
    return fw_new<T>();
}

// The component is loaded only once the object exists. The macro below builds its name from the
// function stem: fw_user_control_h loads "components/fw_user_control_h", so renaming the stem also
// changes which component is looked up.
template <typename T>
FwObject* create_user_control(const char* component) {
    T* control = fw_new<T>();
    if (control) fw_load_component(control, component);
    return control;
}
}  // namespace

void fw_base_only_type_init(FwTypeInitContext* c) { c->set_base(fw_core_user_control_type()); }

// The static sits inside type(), so each class caches its own pointer. An init lambda given here
// may have commas only inside parentheses; one directly within its braces would split the macro
// argument.
#define UI_TYPE(Class, text, init)                                     \
    FwType* Class::type() {                                            \
        static FwType* s_type;                                         \
        return fw_type_cached(s_type, text, fw_type_factory_class, init); \
    }

// A new entry in UI_PLAIN_CONTROL_LIST needs nothing more here, whereas a new user control also
// needs its own UI_TYPE line.
#define UI_PLAIN_CONTROL_DEFINE(Class, snake) \
    UI_TYPE(Class, #Class, control_init)      \
    FwObject* snake##_create() { return create<Class>(); }
UI_PLAIN_CONTROL_LIST(UI_PLAIN_CONTROL_DEFINE)
#undef UI_PLAIN_CONTROL_DEFINE

UI_TYPE(FwUserControlH, "FwUserControlH", fw_base_only_type_init)
UI_TYPE(FwUserControlI, "FwUserControlI", user_control_init)
UI_TYPE(FwUserControlJ, "FwUserControlJ", fw_base_only_type_init)
UI_TYPE(FwUserControlK, "FwUserControlK", fw_base_only_type_init)
UI_TYPE(FwUserControlL, "FwUserControlL", fw_base_only_type_init)
UI_TYPE(FwUserControlM, "FwUserControlM", fw_base_only_type_init)
UI_TYPE(FwUserControlN, "FwUserControlN", fw_base_only_type_init)

#define UI_USER_CONTROL_DEFINE(Class, snake) \
    FwObject* snake##_create() { return create_user_control<Class>("components/" #snake); }
UI_USER_CONTROL_LIST(UI_USER_CONTROL_DEFINE)
#undef UI_USER_CONTROL_DEFINE

UI_TYPE(FwCustomControlG, "FwCustomControlG", control_init)
FwCustomControlG::FwCustomControlG() {
    fw_event_add_handler(this, &g_fw_event_activated, FwRoutedHandler::bind(this, &FwCustomControlF::on_event));
}

UI_TYPE(FwCustomControlH, "FwCustomControlH", [](FwTypeInitContext* c) {
    c->set_base(FwControlBase::type());
    // This calls type() for the very type being initialised, so it relies on the cached pointer
    // being set by then.
    FwElementTypeData* table = FwElementTypeData::attach(c, FwCustomControlH::type());
    FwObject* none = nullptr;
    fw_declare_property(table, &g_fw_prop_custom_control_h_child, "Child", FwCoreClassD::type(),
                        new FwObjectTraits(FwCoreClassD::type()), &none, nullptr);
})

UI_TYPE(FwCustomControlI, "FwCustomControlI", control_init)
void FwCustomControlI::on_execute(FwObject*) { fw_event_raise(this, &g_fw_event_custom_command, nullptr); }

// Each lambda repeats the class's direct C++ base, so a change of base must be made in both
// places.
UI_TYPE(FwCustomElementA, "FwCustomElementA", [](FwTypeInitContext* c) { c->set_base(FwCoreClassB::type()); })
UI_TYPE(FwCustomElementB, "FwCustomElementB", [](FwTypeInitContext* c) { c->set_base(FwCoreClassC::type()); })
UI_TYPE(FwPanelA, "FwPanelA", [](FwTypeInitContext* c) { c->set_base(FwPanelBase::type()); })
UI_TYPE(FwPanelD, "FwPanelD", [](FwTypeInitContext* c) { c->set_base(FwPanelBase::type()); })
UI_TYPE(FwPanelB, "FwPanelB", [](FwTypeInitContext* c) { c->set_base(FwCoreClassE::type()); })
UI_TYPE(FwHandlerObject, "FwHandlerObject", fw_type_init_base_object)
#undef UI_TYPE

FwType* fw_abstract_element_type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwAbstractElement", fw_type_factory_class,
                          [](FwTypeInitContext* c) { c->set_base(FwElement::type()); });
}

// The added 1 steps over the whole header, 16 bytes with 8-byte pointers, so data points just past
// it within this same object. A bytewise copy would still point into the original.
FwHandlerObject::FwHandlerObject() : list{nullptr, 0, kFwStringInlineFlag} { list.data = &list + 1; }

// ---- creation functions -----------------------------------------------------------------------

FwObject* fw_custom_control_g_create() { return create<FwCustomControlG>(); }

FwObject* fw_custom_control_h_create() {
    FwCustomControlH* control = fw_new<FwCustomControlH>();
    if (!control) return nullptr;
    FwCoreClassD* child = fw_new<FwCoreClassD>();
    // The property is declared by the type's init, so this pointer is null until that has run.
    if (!g_fw_prop_custom_control_h_child) {
        fw_assert_failed(kViewModelsFile, 69, 0, "child property registered");
    } else {
        FwValue::set_object(control, g_fw_prop_custom_control_h_child, child);
    }
    // The creation reference is dropped on both paths, so a child that was not attached is not
    // leaked.
    if (child) child->release();
    return control;
}

FwObject* fw_custom_control_i_create() {
    FwCustomControlI* control = fw_new<FwCustomControlI>();
    if (!control) return nullptr;
    // adopt takes over the creation reference. If no command could be made, the control is still
    // returned, with an empty command.
    control->command = FwPtr<FwDelegateCommand>::adopt(fw_delegate_command_create());
    if (control->command) {
        control->command->set_execute(
            FwDelegateCommand::ExecuteHandler::member<&FwCustomControlI::on_execute>(control));
    }
    return control;
}

FwObject* fw_custom_element_a_create() { return create<FwCustomElementA>(); }
FwObject* fw_custom_element_b_create() { return create<FwCustomElementB>(); }
FwObject* fw_panel_a_create() { return create<FwPanelA>(); }
FwObject* fw_panel_b_create() { return create<FwPanelB>(); }
FwObject* fw_panel_d_create() { return create<FwPanelD>(); }

FwObject* fw_abstract_element_create() {
    // Nothing may be an instance of the abstract element; the request is reported.
    fw_assert_failed(kViewModelsFile, kFwAbstractCreateLine, 0, "abstract element is not instantiable");
    return nullptr;
}

FwObject* fw_handler_object_create() { return create<FwHandlerObject>(); }
// No script value is bound here, unlike the path through view_model_new_instance and
// view_model_bind_new.
FwObject* view_model_root_create() { return create<ViewModelRoot>(); }
FwObject* view_model_entry_create() { return create<ViewModelEntry>(); }
FwObject* view_model_detail_create() { return create<ViewModelDetail>(); }
FwObject* view_model_holder_create() { return create<ViewModelHolder>(); }
FwObject* view_model_list_create() { return create<ViewModelList>(); }
FwObject* view_model_record_create() { return create<ViewModelRecord>(); }
FwObject* view_model_section_create() { return create<ViewModelSection>(); }
FwObject* view_model_item_create() { return create<ViewModelItem>(); }
