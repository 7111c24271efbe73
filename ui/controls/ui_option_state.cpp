/*
 * Implements three view models that scripts fill and framework elements bind to, plus two controls
 * and their creation functions. Calls from Lua reach the UiOptionState members, which write their
 * fields first and then announce the bindable names that depend on them. A command runs the other
 * way: the framework executes its delegate, a thunk recovers the UiScriptCommand, and invoke calls
 * the Lua handler. The type getters describe members to the framework while the LuaClassSpec
 * tables describe them to Lua, so a member meant for both sides needs an entry in each.
 */
#include "ui/controls/ui_option_state.h"

#include "objects/core/fw_member.h"
#include "objects/program/fw_element_model.h"
#include "script/binding/script_state.h"
#include "ui/viewmodels/view_model_script.h"

// ---- option state ---------------------------------------------------------------------------------

void UiOptionState::notify(const char* member) { fw_raise_property_changed_on_interface(this, member); }

// The field is written before the notice, so a listener that reads it back gets the new value. An
// unchanged value stays silent, which also ends a loop where a bound element writes back what it
// has just received.
void UiOptionState::store(bool& field, bool v, const char* member) {
    if (field == v) return;
    field = v;
    notify(member);
}

void UiOptionState::set_is_active(bool v) {
    if (is_active == v) return;
    is_active = v;
    notify("is_active");
    notify("inactive_display");
    // Just one of the pair can move here. With choice true, on_display goes between 1 and 2 while
    // off_display is 1 in both states; with choice false it is the reverse.
    notify(choice ? "on_display" : "off_display");
}

void UiOptionState::set_choice(bool v) {
    if (choice == v) return;
    choice = v;
    notify("choice");
    // While inactive both displays are 1 whatever choice is, so nothing else has changed. While
    // active they swap: choice going from false to true takes off_display from 2 to 1 and
    // on_display from 1 to 2.
    if (!is_active) return;
    notify("off_display");
    notify("on_display");
}

// Writes both fields before the first notice, so no listener sees the new choice with the old
// active state. On a fresh option, activate(true) takes inactive_display from 2 to 1 and
// on_display from 1 to 2.
void UiOptionState::activate(bool c) {
    if (is_active && choice == c) return;
    choice = c;
    is_active = true;
    // All five names go out even when one field moved: switching the choice of an active option
    // repeats is_active with the same value. A new derived display has to be added here as well as
    // in the single setters.
    for (const char* member : {"choice", "is_active", "inactive_display", "off_display", "on_display"}) notify(member);
}

// The choice is kept, so a later set_is_active(true) brings back the same look.
void UiOptionState::deactivate() {
    if (!is_active) return;
    is_active = false;
    notify("is_active");
    notify("inactive_display");
    notify(choice ? "on_display" : "off_display");
}

FwType* UiOptionState::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "UiOptionState", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(ViewModelBase::type());
        using S = UiOptionState;
        // These names must stay equal to the strings passed to notify, since a change notice
        // refers to a member by name.
        const struct {
            const char* name;
            FwMemberFunction get, set;
        } flags[] = {{"flag_a", fw_getter<&S::get_flag_a>(), fw_setter<&S::set_flag_a>()},
                     {"flag_b", fw_getter<&S::get_flag_b>(), fw_setter<&S::set_flag_b>()},
                     {"flag_c", fw_getter<&S::get_flag_c>(), fw_setter<&S::set_flag_c>()},
                     {"choice", fw_getter<&S::get_choice>(), fw_setter<&S::set_choice>()},
                     {"is_active", fw_getter<&S::get_is_active>(), fw_setter<&S::set_is_active>()}};
        for (const auto& f : flags) FwMemberRecord::add_accessor(c, FwMemberKind::kByteAccessor, f.name, f.get, f.set);
        // The displays have an empty setter because they are computed from is_active and choice;
        // they change through those two fields.
        FwMemberRecord::add_accessor(c, FwMemberKind::kIntAccessor, "inactive_display", fw_getter<&S::inactive_display>(),
                                     {});
        FwMemberRecord::add_accessor(c, FwMemberKind::kIntAccessor, "off_display", fw_getter<&S::off_display>(), {});
        FwMemberRecord::add_accessor(c, FwMemberKind::kIntAccessor, "on_display", fw_getter<&S::on_display>(), {});
    });
}

// ---- script command -------------------------------------------------------------------------------

namespace {
// The cast from void* is valid because the constructors bind a UiScriptCommand pointer. The
// command's parameter is dropped, so the handler runs without arguments.
void invoke_thunk(void* self, FwObject*) { static_cast<UiScriptCommand*>(self)->invoke(); }
}  // namespace

// The delegate holds a plain pointer to this object, which does not keep it alive; the destructor
// therefore has to clear it. Both constructors repeat the binding because neither delegates to the
// other.
UiScriptCommand::UiScriptCommand() : command(FwPtr<FwCommand>::adopt(fw_new<FwCommand>(FwCommandDelegate::bind(this, &invoke_thunk)))) {}
UiScriptCommand::UiScriptCommand(ViewModelBase::Detached d)
    : ViewModelBase(d), command(FwPtr<FwCommand>::adopt(fw_new<FwCommand>(FwCommandDelegate::bind(this, &invoke_thunk)))) {}

UiScriptCommand::~UiScriptCommand() {
    // The command may outlive this object through other references: it must not call back here.
    if (command) command->execute_delegate = FwCommandDelegate{};
}

// The handler is given up first, while the base part has not yet been detached.
void UiScriptCommand::detach() {
    drop_handler(handler);
    ViewModelBase::detach();
}

void UiScriptCommand::invoke() {
    lua_State* L = script_calling_state();
    // A handler of -1 means none is set. The order matters: push_callback is reached just when
    // there is both a handler and a Lua state to push it on.
    if (handler == -1 || !L || !push_callback(L, &handler)) return;
    script_pcall(L, 0, 0);  // errors (a non-function handler among them) are reported
}

FwType* UiScriptCommand::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "UiScriptCommand", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(ViewModelBase::type());
        // Elements get the command object itself through this read-only member; the handler stays
        // on the script side.
        FwMemberRecord::add_accessor(c, FwMemberKind::kObjectAccessor, "command",
                                     fw_getter<&UiScriptCommand::get_command>(), {}, fw_type_command_member());
    });
}

FwType* UiScriptObject::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "UiScriptObject", fw_type_factory_class,
                          [](FwTypeInitContext* c) { c->set_base(ViewModelBase::type()); });
}

// ---- script classes -------------------------------------------------------------------------------

LuaBoundClass g_ui_option_state_class;
LuaBoundClass g_ui_script_command_class;
LuaBoundClass g_ui_script_object_class;

namespace {
UiOptionState* option_self(lua_State* L) { return view_model_self<UiOptionState>(L, g_ui_option_state_class); }

// Reads go straight to the field, while writes below go through the setter members, because a
// direct write would skip the change notices.
template <bool UiOptionState::*Field>
int get_flag(lua_State* L) {
    lua_pushboolean(L, option_self(L)->*Field);
    return 1;
}
template <void (UiOptionState::*Setter)(bool)>
int set_flag(lua_State* L) {
    return script_call_member_bool<Setter>(L, option_self(L));
}
int option_activate(lua_State* L) {
    return script_call_member_bool<&UiOptionState::activate>(L, option_self(L));
}
int option_deactivate(lua_State* L) {
    option_self(L)->deactivate();
    return 0;
}

// Scripts see the five flags but not the three displays, which are registered for elements alone.
constexpr LuaProperty kOptionProperties[] = {
    {"flag_c", get_flag<&UiOptionState::flag_c>, set_flag<&UiOptionState::set_flag_c>},
    {"flag_a", get_flag<&UiOptionState::flag_a>, set_flag<&UiOptionState::set_flag_a>},
    {"flag_b", get_flag<&UiOptionState::flag_b>, set_flag<&UiOptionState::set_flag_b>},
    {"choice", get_flag<&UiOptionState::choice>, set_flag<&UiOptionState::set_choice>},
    {"is_active", get_flag<&UiOptionState::is_active>, set_flag<&UiOptionState::set_is_active>}};
constexpr LuaMethod kOptionMethods[] = {{"activate", option_activate}, {"deactivate", option_deactivate}};

// Registered as a callback field by its offset, so handler must remain a data member of
// UiScriptCommand.
void command_members(LuaClassBuilder& b) {
    b.add_callback_field("handler", fw_field_offset(&UiScriptCommand::handler));
}
LuaClassSpec command_spec() {
    LuaClassSpec d = view_model_class_spec<UiScriptCommand>("UiScriptCommand", &g_ui_script_command_class, {}, {});
    d.members = command_members;
    return d;
}

const LuaClassSpec kOptionSpec =
    view_model_class_spec<UiOptionState>("UiOptionState", &g_ui_option_state_class, kOptionMethods, kOptionProperties);
const LuaClassSpec kCommandSpec = command_spec();
const LuaClassSpec kObjectSpec =
    view_model_class_spec<UiScriptObject>("UiScriptObject", &g_ui_script_object_class, {}, {});

// Each entry calls a type getter, so the type is registered without waiting for a first instance.
const FwTypeRegistration s_option_types[] = {FwTypeRegistration([] { UiOptionState::type(); }),
                                             FwTypeRegistration([] { UiScriptCommand::type(); }),
                                             FwTypeRegistration([] { UiScriptObject::type(); }),
                                             FwTypeRegistration([] { UiHostedControl::type(); }),
                                             FwTypeRegistration([] { UiLayoutControl::type(); })};
}  // namespace

FW_REGISTER_SCRIPT_CLASS(kOptionSpec, UiOptionState::type);
FW_REGISTER_SCRIPT_CLASS(kCommandSpec, UiScriptCommand::type);
FW_REGISTER_SCRIPT_CLASS(kObjectSpec, UiScriptObject::type);

// ---- hosted and layout controls ---------------------------------------------------------------

FwProperty* g_fw_prop_hosted_show_timeline = nullptr;
FwProperty* g_fw_prop_hosted_hide_timeline = nullptr;
FwProperty* g_fw_prop_layout_name = nullptr;

namespace {
// Declares a timeline property whose default is a null object. Each call makes its own metadata
// and, after registration, releases the reference it holds.
void declare_timeline(FwPropertyTable* t, FwProperty** id, const char* name) {
    FwObject* none = nullptr;
    FwPropertyMetadata* metadata = nullptr;
    fw_metadata_create(&metadata, new FwObjectTraits(FwTimeline::type()), &none);
    FwPropertyTable::register_core_type_property(t, id, name, metadata);
    if (metadata) metadata->release();
}
}  // namespace

FwType* UiHostedControl::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "UiHostedControl", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwControlBase::type());
        FwElementTypeData* t = FwElementTypeData::attach(c, UiHostedControl::type());
        declare_timeline(t, &g_fw_prop_hosted_show_timeline, "ShowTimeline");
        declare_timeline(t, &g_fw_prop_hosted_hide_timeline, "HideTimeline");
        // The control's look is keyed by its own type (the getter answers the type under
        // construction here).
        fw_declare_type_key_property(t, UiHostedControl::type());
    });
}

FwType* UiLayoutControl::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "UiLayoutControl", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(fw_core_user_control_type());
        FwElementTypeData* t = FwElementTypeData::attach(c, UiLayoutControl::type());
        // The default is a local that lives until the declaration call returns.
        FwString23 v(kUiLayoutDefaultName);
        fw_declare_property(t, &g_fw_prop_layout_name, "LayoutName", fw_type_string_value(), new FwStringTraits(), &v,
                            nullptr);
    });
}

// The base step runs first, so the component is loaded into a control that has finished its own
// initialisation.
void UiLayoutControl::on_initialized() {
    fw_control_on_initialized_base(this);
    fw_load_component(this, kUiLayoutComponent);
}

FwObject* ui_hosted_control_create() { return fw_new<UiHostedControl>(); }
FwObject* ui_layout_control_create() { return fw_new<UiLayoutControl>(); }
