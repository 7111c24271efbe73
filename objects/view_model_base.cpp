/*
 * Implements the base of the interface's view models: their framework type, their commands, the
 * link to Lua handlers and the script class. The constructor wraps member functions in command
 * objects, which the type exposes by name. Running a command can update the state, announce it by
 * a property change, start a screen animation and call a Lua handler in protected mode. A handler
 * is found by the address of its field, and the field's value tells whether one is held. Detaching
 * drops the handlers, the bound screen and the forwarded command, after which commands no longer
 * reach script.
 */
#include "objects/view_model_base.h"

#include <cstddef>

#include "objects/core/fw_member.h"
#include "objects/core/fw_value.h"
#include "script/binding/name_handle.h"
#include "script/binding/script_state.h"

// ---- commands ---------------------------------------------------------------------------------

FwType* FwCommand::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "Command", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(fw_core_object_type());
        // The offset is that of the interface part within FwCommand, so the framework can get from
        // the object to the interface.
        fw_type_add_interface(c->type, fw_type_command_interface(), fw_interface_offset<FwCommand, FwCommandInterface>());
    });
}

bool FwCommand::can_execute(FwObject* argument) {
    // A command with nothing bound to this slot counts as executable; a bound delegate decides by
    // its answer for the argument.
    if (can_execute_slot.is_bound()) return can_execute_slot.raise(argument);
    return true;
}

// ---- view model -------------------------------------------------------------------------------

namespace {

template <void (ViewModelBase::*Operation)(FwObject*)>
void build_command(ViewModelBase* vm, FwPtr<FwCommand>& slot) {
    // The operation is a template argument, so each command gets its own delegate, bound to this
    // view model.
    FwCommandDelegate d = FwCommandDelegate::member<Operation>(vm);
    FwCommand* command = fw_new<FwCommand>(d);
    // adopt takes over the reference the new object starts with. Adding another would keep the
    // command alive after its slot lets go.
    FwPtr<FwCommand> created = FwPtr<FwCommand>::adopt(command);
    slot.move_assign(created);
}

// Fields have to be written before this call, as listeners may read the member at once. The names
// passed are those init_type registers.
void notify(ViewModelBase* vm, const char* member) { fw_raise_property_changed_on_interface(vm, member); }

// Raises the script type error naming the function type for the value at index 1; run through
// the protected-call helper, so the error is reported and no script call is unwound.
int raise_not_a_function(lua_State* L) {
    // luaL_typerror leaves by a Lua error, so the return below only satisfies the signature.
    luaL_typerror(L, 1, lua_typename(L, LUA_TFUNCTION));
    return 0;
}

// Calls the handler the view model keeps under `field` with `nargs` arguments pushed by
// `push_args`, in protected mode.
template <typename PushArgs>
void call_handler(ViewModelBase* vm, const int& field, int nargs, PushArgs push_args) {
    // The field comes by reference because push_callback looks the handler up by the field's
    // address; a copy would have a different one.
    lua_State* L = script_calling_state();
    // -1 means that no handler is set.
    if (field == -1 || !L) return;
    // The saved height is restored after either protected call, so whatever that call leaves
    // behind does not pile up on the caller's stack.
    const int top = lua_gettop(L);
    if (!vm->push_callback(L, &field)) return;
    if (lua_type(L, -1) != LUA_TFUNCTION) {
        lua_pushcfunction(L, raise_not_a_function);
        // Moves the error function below the offending value, which thereby becomes its argument
        // 1, the index that raise_not_a_function reports.
        lua_insert(L, -2);
        script_pcall(L, 1, 0);
        lua_settop(L, top);
        return;
    }
    // push_args must push exactly nargs values above the function. With one text argument the call
    // consumes two slots, function and string, and keeps no result.
    push_args(L);
    script_pcall(L, nargs, 0);
    lua_settop(L, top);
}

}  // namespace

void ViewModelBase::drop_handler(int32_t& field) {
    // The field's address is the key here as well. Writing -1 afterwards makes a second drop do
    // nothing.
    if (field != -1) drop_callback(script_calling_state(), &field);
    field = -1;
}

ViewModelBase::ViewModelBase() {
    build_command<&ViewModelBase::command_17>(this, command_17_);
    build_command<&ViewModelBase::command_12>(this, command_12_);
    build_command<&ViewModelBase::command_11>(this, command_11_);
    build_command<&ViewModelBase::command_13>(this, command_13_);
    build_command<&ViewModelBase::command_14>(this, command_14_);
    build_command<&ViewModelBase::command_15>(this, command_15_);
    build_command<&ViewModelBase::command_16>(this, command_16_);
}

// Builds no commands, so the slots stay as their members were initialized.
ViewModelBase::ViewModelBase(Detached) { detached = 1; }

ViewModelBase::~ViewModelBase() {
    // The handlers went with the script value. The command slots release in reverse declaration
    // order: 16, 15, 14, forward, 11, 12, 17, 13.
}

FwType* ViewModelBase::type() {
    static FwType* s_type;
    // init_type is handed over as the callback that fills in the type; later calls return the
    // cached pointer.
    if (!s_type) s_type = fw_type_get_by_symbol(fw_symbol_from_name("ViewModelBase"), fw_type_factory_class, init_type);
    return s_type;
}

void ViewModelBase::init_type(FwTypeInitContext* c) {
    c->set_base(FwScriptRoot::type());
    // These three names must be the ones passed to notify, and the offsets let the framework read
    // the fields directly, without a getter.
    FwMemberRecord::add_field(c, FwMemberKind::kStateField, kStateMember, fw_field_offset(&ViewModelBase::state));
    FwMemberRecord::add_field(c, FwMemberKind::kBoolField, kStatePulseMember, fw_field_offset(&ViewModelBase::pulse_a));
    FwMemberRecord::add_field(c, FwMemberKind::kBoolField, kHandlerPulseMember, fw_field_offset(&ViewModelBase::pulse_b));
    FwType* command_type = fw_type_command_member();
    struct Command {
        const char* name;
        FwMemberFunction getter;
    } commands[] = {
        {"Command17", fw_getter<&ViewModelBase::get_command_17>()},
        {"Command12", fw_getter<&ViewModelBase::get_command_12>()},
        {"Command11", fw_getter<&ViewModelBase::get_command_11>()},
        {"Command13", fw_getter<&ViewModelBase::get_command_13>()},
        {"Command14", fw_getter<&ViewModelBase::get_command_14>()},
        {"Command15", fw_getter<&ViewModelBase::get_command_15>()},
        {"Command16", fw_getter<&ViewModelBase::get_command_16>()},
    };
    for (const Command& command : commands) {
        // Only a getter is supplied for each command; the setter place is left empty.
        FwMemberRecord::add_accessor(c, FwMemberKind::kObjectAccessor, command.name, command.getter, {}, command_type);
    }
}

namespace {
const FwTypeRegistration s_command_type([] { FwCommand::type(); });
const FwTypeRegistration s_view_model_type([] { ViewModelBase::type(); });
}  // namespace

void ViewModelBase::raise_state_changed() {
    state = 2;
    notify(this, kStateMember);
    // The pulse rises and falls with a notification at each step, so listeners see an edge even if
    // state was already 2. It ends at 0, ready to rise again on the next call.
    pulse_a = 1;
    notify(this, kStatePulseMember);
    pulse_a = 0;
    notify(this, kStatePulseMember);
}

void ViewModelBase::set_script_handler(lua_State* L, int instance, int index) {
    // The reference only records success: 1 when the handler was kept, -1 when not. The pulse
    // below is raised in both cases.
    action_handler_ref = keep_callback(L, instance, &action_handler_ref, index) ? 1 : -1;
    pulse_b = 1;
    notify(this, kHandlerPulseMember);
    pulse_b = 0;
    notify(this, kHandlerPulseMember);
}

void ViewModelBase::run_primary_action(FwObject* argument) {
    // The state is announced before the animation and the handler, so both run with state already
    // at 1.
    state = 1;
    notify(this, kStateMember);
    if (bound_screen) start_screen_animation("Action");
    call_handler(this, action_handler_ref, 0, [](lua_State*) {});
    // Reached even when no handler is set or the handler fails, since call_handler runs it
    // protected. The slot is read only now, so a detach during the handler leaves nothing to
    // forward.
    if (FwCommand* forward = forward_command.get()) forward->execute(argument);
}

void ViewModelBase::run_secondary_action() {
    if (bound_screen) start_screen_animation("SecondaryAction");
}

void ViewModelBase::call_text_handler(const int& field, FwObject* boxed) {
    PathString text;
    text.init();
    // A null or non-string argument leaves the text empty; the handler is still called, with "".
    if (boxed && boxed->get_type() == fw_type_boxed_string()) {
        FwString23 copy(static_cast<FwBoxedString*>(boxed)->text);
        text.append(copy.data(), copy.length);
    }
    // Capturing text by reference is sound because call_handler runs the lambda before it returns.
    call_handler(this, field, 1, [&text](lua_State* L) { lua_pushlstring(L, text.data, static_cast<size_t>(text.length)); });
}

// Passes the member itself, not its value, so that its address still identifies the handler.
void ViewModelBase::call_text_handler_a(FwObject* boxed) { call_text_handler(text_handler_a_ref, boxed); }
void ViewModelBase::call_text_handler_b(FwObject* boxed) { call_text_handler(text_handler_b_ref, boxed); }
void ViewModelBase::call_text_handler_c(FwObject* boxed) { call_text_handler(text_handler_c_ref, boxed); }

void ViewModelBase::filter_key(FwObject* sender, void* args) {
    auto* key = static_cast<FwKeyEventArgs*>(args);
    // These two codes are always marked handled. The filter only ever sets the mark, so one set
    // earlier stays.
    if (key->key_code == 174 || key->key_code == 173) key->handled = 1;
    if (key->key_code == 6) {
        // Key 6 is marked only if the sender is an input source and bit 0 of either of its first
        // two modifier words is set; otherwise it passes on.
        if (auto* source = static_cast<FwInputSource*>(fw_dynamic_cast(FwInputSource::type(), sender))) {
            const FwModifierState s = source->modifier_state();
            if ((s.words[0][0] & 1) || (s.words[0][1] & 1)) key->handled = 1;
        }
    }
}

void ViewModelBase::attach_key_filter(FwObject* source) {
    // The handler is a plain function with no view model bound to it, so it does not depend on
    // this object's lifetime.
    fw_event_add_handler(source, &kFwKeyEvent, FwRoutedHandler::from_function(&ViewModelBase::filter_key));
}

void ViewModelBase::detach() {
    detached = 1;
    // With the references at -1 and the screen null, a command run later can still change the
    // state, but it calls no script and starts no animation. Repeating detach is harmless.
    drop_handler(action_handler_ref);
    drop_handler(text_handler_a_ref);
    drop_handler(text_handler_b_ref);
    drop_handler(text_handler_c_ref);
    bound_screen = nullptr;
    forward_command.reset();
}

void ViewModelBase::set_visible(bool value) {
    const uint8_t v = value ? 1 : 0;
    // Setting the same value again must not touch visible_previous. Going from 1 to 0 stores
    // previous 1, and a second 0 leaves that 1 in place.
    if (v == visible) return;
    visible_previous = visible;
    visible = v;
}

// ---- script class -----------------------------------------------------------------------------

LuaBoundClass g_view_model_base_class;

namespace {

ViewModelBase* self(lua_State* L) {
    // The untyped pointer is first taken as FwObject and only then cast down, so the compiler can
    // apply any offset between the two classes.
    FwObject* o = static_cast<FwObject*>(LuaBinding::to_native(L, &g_view_model_base_class.descriptor, 1, nullptr));
    return static_cast<ViewModelBase*>(o);
}

int vm_close(lua_State* L) {
    self(L)->on_closed();
    return 0;
}
int vm_notify_state_changed(lua_State* L) {
    self(L)->raise_state_changed();
    return 0;
}
int vm_set_handler(lua_State* L) {
    ViewModelBase* vm = self(L);
    if (lua_type(L, 2) != LUA_TFUNCTION) luaL_typerror(L, 2, lua_typename(L, LUA_TFUNCTION));
    // Index 1 is the view model's script value and 2 the function, already checked, so a wrong
    // type is raised to the calling script.
    vm->set_script_handler(L, 1, 2);
    return 0;
}
int vm_get_visible(lua_State* L) {
    lua_pushboolean(L, self(L)->get_visible());
    return 1;
}
int vm_set_visible(lua_State* L) {
    // Follows Lua truth: nil, false or a missing value hides, anything else shows, including 0.
    self(L)->set_visible(lua_toboolean(L, 2) != 0);
    return 0;
}

void vm_members(LuaClassBuilder& b) {
    // The offsets must name the same fields that call_text_handler_a, _b and _c pass on, because a
    // stored handler is found again by its field's address.
    b.add_callback_field("textHandlerA", fw_field_offset(&ViewModelBase::text_handler_a_ref))
        .add_callback_field("textHandlerB", fw_field_offset(&ViewModelBase::text_handler_b_ref))
        .add_callback_field("textHandlerC", fw_field_offset(&ViewModelBase::text_handler_c_ref));
}

constexpr LuaMethod kViewModelMethods[] = {
    {"close", vm_close}, {"notifyStateChanged", vm_notify_state_changed}, {"setHandler", vm_set_handler}};
constexpr LuaProperty kViewModelProperties[] = {{"visible", vm_get_visible, vm_set_visible}};

// The script base class mirrors the framework base set in init_type.
const LuaClassSpec kViewModelSpec{.name = "ViewModel",
                                  .bound = &g_view_model_base_class,
                                  .base = &g_fw_script_root_class,
                                  .storage = kLuaStorageFrameworkRef,
                                  .alignment = 16,
                                  .bound_part_offset = lua_bound_part_offset<ViewModelBase>(),
                                  .push = fw_script_push,
                                  .finalizer = fw_script_finalize,
                                  .identity = LuaTypeIdentity::kOne,
                                  .methods = kViewModelMethods,
                                  .properties = kViewModelProperties,
                                  .members = vm_members};

}  // namespace

// Ties the script class to its framework type, which UiScreenManager::acquire needs to make a view
// model from a class.
FW_REGISTER_SCRIPT_CLASS(kViewModelSpec, ViewModelBase::type);
