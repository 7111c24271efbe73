#pragma once
// Interface component classes (UiComponent and its seven kinds), the custom controls E and F,
// solid brushes and the depth-first search of an element tree.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/program/fw_element.h"
#include "objects/view_model_base.h"
#include "script/binding/name_handle.h"

// The interface a component offers its screen.
class UiComponentInterface : public FwInterface {
public:
    static FwType* type();

protected:
    ~UiComponentInterface() = default;
};

class UiComponent : public ViewModelBase, public UiComponentInterface {
public:
    UiComponent() = default;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    using ViewModelBase::add_ref;
    using ViewModelBase::release;
    using ViewModelBase::ref_count;
    FwObject* owner() override { return static_cast<FwObject*>(this); }
    static void init_type(FwTypeInitContext* c);
};

// The list header of UiComponentC: count, capacity word, no storage.
struct UiVectorHeader {
    void* data;
    uint32_t count;
    uint32_t capacity_word;
};

class UiComponentB final : public UiComponent {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    uint8_t flag = 0;
};

class UiComponentC final : public UiComponent {
public:
    UiComponentC();
    static FwType* type();
    FwType* get_type() const override { return type(); }
    int64_t identifier = -1;
    Name name;
    UiVectorHeader list{nullptr, 0, 64};
    char buffer[512];  // filled by the component's owner; construction leaves it as it is
};

class UiComponentD final : public UiComponent {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    int64_t identifier = -1;
};

class UiComponentE final : public UiComponent {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    int64_t identifier = -1;
};

class UiComponentF final : public UiComponent {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

class UiComponentG final : public UiComponent {
public:
    UiComponentG();
    static FwType* type();
    FwType* get_type() const override { return type(); }
    Name name;
};

class UiComponentH final : public UiComponent {
public:
    UiComponentH();
    static FwType* type();
    FwType* get_type() const override { return type(); }
    Name name;
};

// Custom controls of the interface.
class FwCustomControlE final : public FwControlBase {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    uint8_t flag = 1;
};

// Subscribes its own activation handler: on activation it finds its named part and, when that part
// is a control, initialises it.
class FwCustomControlF : public FwControlBase {
public:
    FwCustomControlF();
    static FwType* type();
    FwType* get_type() const override { return type(); }
    static void on_event(void* control, FwObject* sender, void* args);
    uint8_t flag = 1;
};
// The event both custom controls F and G answer, and the part they look for.
extern const FwEventId g_fw_event_activated;
extern const char kFwCustomControlPartName[];

// A new solid brush of the colour in *out (null when the allocation fails); returns out.
FwObject** make_solid_brush(FwObject** out, const FwColourValue& colour);

// The first descendant of `element` (depth first, the element itself excluded) the predicate
// accepts, or null.
FwElement* ui_find_descendant(FwElement* element, bool (*predicate)(FwElement*));

// Creation functions.
FwObject* ui_component_create();
FwObject* ui_component_b_create();
FwObject* ui_component_c_create();
FwObject* ui_component_d_create();
FwObject* ui_component_e_create();
FwObject* ui_component_f_create();
FwObject* ui_component_g_create();
FwObject* ui_component_h_create();
FwObject* fw_custom_control_e_create();
FwObject* fw_custom_control_f_create();
