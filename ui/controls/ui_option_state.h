#pragma once
// Small script-made framework objects that the framework's elements bind to. `UiOptionState`
// holds five flags and derives three two-valued displays from `is_active` and `choice`, so an
// element can show one of two looks for an active option and a third for an inactive one.
// `UiScriptCommand` exposes a framework command whose execution calls a script function (under a
// protected call: a failing or non-function handler is reported). `UiScriptObject` has no state of
// its own. Changes are announced only while somebody listens.
#include <cstdint>

#include "objects/program/fw_element.h"
#include "objects/view_model_base.h"
#include "script/binding/lua_class.h"

class UiOptionState final : public ViewModelBase {
public:
    using ViewModelBase::ViewModelBase;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    void set_flag_a(bool v) { store(flag_a, v, "flag_a"); }
    void set_flag_b(bool v) { store(flag_b, v, "flag_b"); }
    void set_flag_c(bool v) { store(flag_c, v, "flag_c"); }
    void set_choice(bool v);
    void set_is_active(bool v);
    void activate(bool c);
    void deactivate();

    bool get_flag_a() const { return flag_a; }
    bool get_flag_b() const { return flag_b; }
    bool get_flag_c() const { return flag_c; }
    bool get_choice() const { return choice; }
    bool get_is_active() const { return is_active; }
    // 1 when active, else 2.
    int32_t inactive_display() const { return is_active ? 1 : 2; }
    // 2 when active and not `choice`, else 1.
    int32_t off_display() const { return is_active && !choice ? 2 : 1; }
    // 2 when active and `choice`, else 1.
    int32_t on_display() const { return is_active && choice ? 2 : 1; }

    bool flag_a = false;
    bool flag_b = false;
    bool flag_c = false;
    bool is_active = false;
    bool choice = false;

private:
    void store(bool& field, bool v, const char* member);
    void notify(const char* member);
};

class UiScriptCommand final : public ViewModelBase {
public:
    UiScriptCommand();
    explicit UiScriptCommand(ViewModelBase::Detached d);
    ~UiScriptCommand() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void detach() override;
    FwObject* get_command() const { return command.get(); }
    // Calls the handler (nothing when none is kept).
    void invoke();

    int32_t handler = -1;  // a callback field: the handler lies in the command's script value
    FwPtr<FwCommand> command;
};

class UiScriptObject final : public ViewModelBase {
public:
    using ViewModelBase::ViewModelBase;
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

extern LuaBoundClass g_ui_option_state_class;
extern LuaBoundClass g_ui_script_command_class;
extern LuaBoundClass g_ui_script_object_class;

// A control hosted in the framework's interface: two timeline properties (empty by default) that
// its hosts start when it is shown and when it is hidden. Its look is keyed by its own type: the
// framework's type key answers UiHostedControl's type on every instance.
class UiHostedControl final : public FwControlBase {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

// A control whose content is the layout component: once initialised it loads that component.
class UiLayoutControl final : public FwControlBase {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void on_initialized() override;
};

extern FwProperty* g_fw_prop_hosted_show_timeline;
extern FwProperty* g_fw_prop_hosted_hide_timeline;
extern FwProperty* g_fw_prop_layout_name;
constexpr const char kUiLayoutDefaultName[] = "layout_root";  // 11 characters
constexpr const char kUiLayoutComponent[] = "components/layout_control";

// The two controls' creation functions (the class-factory registry's group of hosted controls).
FwObject* ui_hosted_control_create();
FwObject* ui_layout_control_create();
