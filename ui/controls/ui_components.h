#pragma once
// Interface components: script-visible framework objects (on the view-model base) that the
// framework's elements bind to. `UiComponent` carries a key, a display text, an embedded command,
// four state flags with a derived state name and three script handlers; seven kinds add one value
// each. Setters compare, store and raise property-changed only while somebody listens (floats
// also store nothing when either value is NaN). Also here: `NameList64`, the custom controls E and
// F, solid brushes and the depth-first search of an element tree.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "objects/core/fw_core.h"
#include "objects/program/fw_element.h"
#include "objects/view_model_base.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"

// Up to 64 names, each holding one reference.
struct NameList64 {
    static constexpr int32_t kCapacity = 64;
    int32_t count = 0;
    int32_t capacity = kCapacity;
    uint64_t reserved = 0;
    NameHandle* slots[kCapacity] = {};

    NameList64() = default;
    NameList64(const NameList64&) = delete;
    NameList64& operator=(const NameList64&) = delete;
    ~NameList64() { clear(); }

    bool full() const { return count >= capacity; }
    // Each takes a new reference to `name`. Append refuses a full list; set needs 0 <= i < count;
    // insert needs a list that is not full and 0 <= i <= count. False when refused.
    bool append(NameHandle* name);
    bool set(int32_t i, NameHandle* name);
    bool insert(int32_t i, NameHandle* name);
    void clear();
    NameHandle* at(int32_t i) const { return i >= 0 && i < count ? slots[i] : nullptr; }
};
static_assert(offsetof(NameList64, slots) == 16 && sizeof(NameList64) == 16 + 64 * sizeof(void*));

// The interface a component offers its screen.
class UiComponentInterface : public FwInterface {
public:
    static FwType* type();

protected:
    ~UiComponentInterface() = default;
};

class UiComponent : public ViewModelBase, public UiComponentInterface {
public:
    UiComponent();
    explicit UiComponent(ViewModelBase::Detached);
    ~UiComponent() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    using ViewModelBase::add_ref;
    using ViewModelBase::release;
    using ViewModelBase::ref_count;
    FwObject* owner() override { return static_cast<FwObject*>(this); }
    static void init_type(FwTypeInitContext* c);
    // Lets go of the script handlers, then the base's detach.
    void detach() override;

    const char* get_text() const { return text.c_str(); }
    // The first set state flag (0 to 3) names the state; none set gives the fifth name.
    const char* state_name() const;
    FwObject* get_command() const { return command.get(); }

    static constexpr const char* kStateNames[5] = {"Pressed", "Focused", "Selected", "Disabled", "Normal"};

    Name key;
    FwPtr<FwCommand> command;
    Name text;
    bool state_flags[4] = {};
    bool extra_state_flag = false;  // set by the component's screen
    // Callback fields: the handlers lie in the component's script value.
    int32_t handler_a = -1;
    int32_t handler_b = -1;
    int32_t handler_c = -1;

private:
    void init_fields();
};

class UiToggleComponent final : public UiComponent {
public:
    using UiComponent::UiComponent;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    bool is_set() const { return flag; }
    void set_flag(bool b);
    bool flag = false;
};

class UiChoiceComponent final : public UiComponent {
public:
    UiChoiceComponent() : UiComponent() { init(); }
    explicit UiChoiceComponent(ViewModelBase::Detached d) : UiComponent(d) { init(); }
    ~UiChoiceComponent() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void detach() override;
    // Selects the name at 0 <= i < the count of `names`; any other index changes nothing.
    void select(int32_t i);
    const char* get_selected_name() const { return selected_name.c_str(); }

    int32_t value_handler_a = -1;
    int32_t value_handler_b = -1;
    int32_t selected_index = 0;
    Name selected_name;
    NameList64 names;

private:
    void init();
};

// The float and integer kinds: `value`/`count`, or as levels `level`/`steps`.
class UiValueComponent : public UiComponent {
public:
    UiValueComponent() : UiComponent() {}
    explicit UiValueComponent(ViewModelBase::Detached d) : UiComponent(d) {}
    ~UiValueComponent() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void detach() override;
    void set_value(float x) { store_value(x, "value"); }
    void set_count(int32_t n) { store_count(n, "count"); }
    float get_value() const { return value; }
    int32_t get_count() const { return count; }

    int32_t value_handler_a = -1;
    int32_t value_handler_b = -1;
    float value = 0.0f;
    int32_t count = 0;

protected:
    void store_value(float x, const char* member);
    void store_count(int32_t n, const char* member);
};

class UiLevelComponent final : public UiValueComponent {
public:
    using UiValueComponent::UiValueComponent;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void set_level(float x) { store_value(x, "level"); }
    void set_steps(int32_t n) { store_count(n, "steps"); }
};

class UiPlainComponent final : public UiComponent {
public:
    using UiComponent::UiComponent;
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

class UiLabelComponent final : public UiComponent {
public:
    using UiComponent::UiComponent;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    const char* get_label() const { return label.c_str(); }
    Name label{Name::share(StringPool::instance().empty())};
};

class UiTagComponent final : public UiComponent {
public:
    using UiComponent::UiComponent;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    Name tag{Name::share(StringPool::instance().empty())};
};

extern LuaBoundClass g_name_list64_class;
extern LuaBoundClass g_ui_component_class;
extern LuaBoundClass g_ui_toggle_component_class;
extern LuaBoundClass g_ui_choice_component_class;
extern LuaBoundClass g_ui_value_component_class;
extern LuaBoundClass g_ui_level_component_class;
extern LuaBoundClass g_ui_plain_component_class;
extern LuaBoundClass g_ui_label_component_class;
extern LuaBoundClass g_ui_tag_component_class;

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
// accepts, or null. A null element reports a framework assertion.
FwElement* ui_find_descendant(FwElement* element, bool (*predicate)(FwElement*));

// The fixed 55-byte block: int32 47 (payload length), int32 47 (bytes written), then the 47-byte
// payload, whose bytes 35 and 36 are 255, 0 when `flag` is set and 0, 255 otherwise. The caller
// owns it.
constexpr uint32_t kUiDefaultBlockSize = 55;
std::unique_ptr<uint8_t[]> make_default_block(bool flag);

// Creation functions.
FwObject* ui_component_create();
FwObject* ui_toggle_component_create();
FwObject* ui_choice_component_create();
FwObject* ui_value_component_create();
FwObject* ui_level_component_create();
FwObject* ui_plain_component_create();
FwObject* ui_label_component_create();
FwObject* ui_tag_component_create();
FwObject* fw_custom_control_e_create();
FwObject* fw_custom_control_f_create();
