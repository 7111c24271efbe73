#pragma once
// The view-model classes and custom controls the interface registers with the framework: user
// controls that load their component by name, custom controls and panels, the view models of
// lists, records and sections, and the abstract element that cannot be created.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/program/fw_delegate_command.h"
#include "objects/program/fw_element.h"
#include "objects/view_model_base.h"
#include "ui/viewmodels/root_model.h"
#include "ui/viewmodels/section_models.h"
#include "ui/viewmodels/selector_controls.h"
#include "ui/viewmodels/ticker_control.h"
#include "ui/viewmodels/transition_items.h"

// Type-init shared by the user controls that only set their base (the core's user control).
void fw_base_only_type_init(FwTypeInitContext* c);

// Controls on the core control base without fields of their own.
#define UI_PLAIN_CONTROL_LIST(X)                \
    X(FwCustomControlD, fw_custom_control_d)    \
    X(FwCustomControlJ, fw_custom_control_j)    \
    X(FwCustomControlK, fw_custom_control_k)    \
    X(FwCustomControlL, fw_custom_control_l)

#define UI_PLAIN_CONTROL_DECLARE(Class, snake)                  \
    class Class final : public FwControlBase {          \
    public:                                             \
        static FwType* type();                          \
        FwType* get_type() const override { return type(); } \
    };                                                  \
    FwObject* snake##_create();
UI_PLAIN_CONTROL_LIST(UI_PLAIN_CONTROL_DECLARE)
#undef UI_PLAIN_CONTROL_DECLARE

// User controls that load the component of their own name; flag true at construction.
#define UI_USER_CONTROL_LIST(X)             \
    X(FwUserControlH, fw_user_control_h)    \
    X(FwUserControlI, fw_user_control_i)    \
    X(FwUserControlJ, fw_user_control_j)    \
    X(FwUserControlK, fw_user_control_k)    \
    X(FwUserControlL, fw_user_control_l)    \
    X(FwUserControlM, fw_user_control_m)    \
    X(FwUserControlN, fw_user_control_n)

#define UI_USER_CONTROL_DECLARE(Class, snake)                   \
    class Class final : public FwControlBase {          \
    public:                                             \
        static FwType* type();                          \
        FwType* get_type() const override { return type(); } \
        uint8_t flag = 1;                               \
    };                                                  \
    FwObject* snake##_create();
UI_USER_CONTROL_LIST(UI_USER_CONTROL_DECLARE)
#undef UI_USER_CONTROL_DECLARE

// Subscribes the shared activation handler of FwCustomControlF.
class FwCustomControlG final : public FwControlBase {
public:
    FwCustomControlG();
    static FwType* type();
    FwType* get_type() const override { return type(); }
    uint8_t flag = 1;
};

// Holds an FwCoreClassD child in its child property.
extern FwProperty* g_fw_prop_custom_control_h_child;
class FwCustomControlH final : public FwControlBase {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FwPtr<FwObject> reference;
};

// Its command raises g_fw_event_custom_command with the control as source.
extern const FwEventId g_fw_event_custom_command;
class FwCustomControlI final : public FwControlBase {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void on_execute(FwObject* argument);
    FwPtr<FwDelegateCommand> command;
};

class FwCustomElementA final : public FwCoreClassB {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};
class FwCustomElementB final : public FwCoreClassC {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};
class FwPanelA final : public FwPanelBase {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};
class FwPanelD final : public FwPanelBase {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};
class FwPanelB final : public FwCoreClassE {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

// A framework type that component descriptions may name but nothing may instantiate.
FwType* fw_abstract_element_type();
constexpr int32_t kFwAbstractCreateLine = 41;

using FwHandlerSlot = FwDelegate<void(FwObject*)>;
class FwHandlerInterfaceA : public FwInterface {
protected:
    ~FwHandlerInterfaceA() = default;
};
class FwHandlerInterfaceB : public FwInterface {
protected:
    ~FwHandlerInterfaceB() = default;
};
class FwHandlerInterfaceC : public FwInterface {
protected:
    ~FwHandlerInterfaceC() = default;
};

class FwHandlerObject final : public FwObject,
                              public FwHandlerInterfaceA,
                              public FwHandlerInterfaceB,
                              public FwHandlerInterfaceC {
public:
    FwHandlerObject();
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FW_OBJECT_WITH_INTERFACES
    // An empty list whose storage lies inside the object.
    struct InlineList {
        void* data;
        uint32_t count;
        uint32_t capacity_word;  // top byte 1: the storage is inline
    } list;
    FwHandlerSlot first;
    FwHandlerSlot second;
};

// Creation functions.
FwObject* fw_custom_control_g_create();
FwObject* fw_custom_control_h_create();
FwObject* fw_custom_control_i_create();
FwObject* fw_custom_element_a_create();
FwObject* fw_custom_element_b_create();
FwObject* fw_panel_a_create();
FwObject* fw_panel_b_create();
FwObject* fw_panel_d_create();
FwObject* fw_abstract_element_create();
FwObject* fw_handler_object_create();
FwObject* view_model_root_create();
FwObject* view_model_entry_create();
FwObject* view_model_detail_create();
FwObject* view_model_holder_create();
FwObject* view_model_list_create();
FwObject* view_model_record_create();
FwObject* view_model_section_create();
FwObject* view_model_item_create();
