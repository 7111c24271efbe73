/*
 * Implements a model whose command flashes one of two trigger flags, and offers the model to
 * framework bindings through type() and to Lua through the tables at the end. A pulse starts from
 * the command, from the script method or from auto_pulse_check after a change of the armed or
 * choice flag. The property setters store the value before they notify, so a listener that reads
 * back gets the new one.
 */
#include "ui/viewmodels/pulse_command_model.h"

#include "objects/core/fw_notifying.h"
#include "ui/viewmodels/view_model_script.h"

FwColourValue four_float_default() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
FwColourValue four_float_white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
// Nothing is clamped: an input outside 0-255 is scaled like any other.
FwColourValue four_float_from_bytes(int32_t a, int32_t b, int32_t c, int32_t d) {
    return {static_cast<float>(a) * kByteToUnit, static_cast<float>(b) * kByteToUnit,
            static_cast<float>(c) * kByteToUnit, static_cast<float>(d) * kByteToUnit};
}
// The top byte becomes the last component: 0x80FF4020 gives 255, 64, 32 and then 128 before
// scaling. The last shift needs no mask because the value is unsigned.
FwColourValue four_float_from_packed(uint32_t v) {
    return four_float_from_bytes(static_cast<int32_t>((v >> 16) & 0xFF), static_cast<int32_t>((v >> 8) & 0xFF),
                                 static_cast<int32_t>(v & 0xFF), static_cast<int32_t>(v >> 24));
}

PulseCommandModel::PulseCommandModel()
    : command(FwCommandDelegate::member<&PulseCommandModel::on_execute>(this)) {
    // Replaces the member's own default of (0, 0, 0, 1); both constructors do so, so that both
    // kinds of model start alike.
    colour = kStartColour;
}

PulseCommandModel::PulseCommandModel(Detached d)
    : ViewModelBase(d), command(FwCommandDelegate::member<&PulseCommandModel::on_execute>(this)) {
    colour = kStartColour;
}

FwType* PulseCommandModel::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "PulseCommandModel", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(ViewModelBase::type());
        using M = PulseCommandModel;
        // The triggers are exposed as raw fields without setters, so a write to them announces
        // nothing and pulse() has to notify by itself. The names used here are the same constants
        // the notifications pass, which is what ties a change to its bindings.
        FwMemberRecord::add_field(c, FwMemberKind::kBoolField, kTriggerAMember, fw_field_offset(&M::trigger_a));
        FwMemberRecord::add_field(c, FwMemberKind::kBoolField, kTriggerBMember, fw_field_offset(&M::trigger_b));
        FwMemberRecord::add_accessor(c, FwMemberKind::kObjectAccessor, kCommandMember, fw_getter<&M::get_command>(),
                                     {}, fw_type_command_member());
        auto flag = [c](const char* name, FwMemberFunction get, FwMemberFunction set) {
            FwMemberRecord::add_accessor(c, FwMemberKind::kByteAccessor, name, get, set);
        };
        flag(kChoiceMember, fw_getter<&M::get_use_trigger_a>(), fw_setter<&M::set_use_trigger_a>());
        flag(kArmedMember, fw_getter<&M::get_auto_armed>(), fw_setter<&M::set_auto_armed>());
        flag(kOptionMember, fw_getter<&M::get_option>(), fw_setter<&M::set_option>());
        FwMemberRecord::add_accessor(c, FwMemberKind::kIntAccessor, kIndexMember, fw_getter<&M::get_index>(),
                                     fw_setter<&M::set_index>());
        FwMemberRecord::add_value_accessor(c, kColourMember, new FwColourTraits(), fw_getter<&M::get_colour>(),
                                           fw_setter<&M::set_colour>());
        flag(kEnabledMember, fw_getter<&M::get_auto_enabled>(), fw_setter<&M::set_auto_enabled>());
    });
}

// The trigger and its name are picked once, before the first notification. A listener that changes
// the choice in between therefore cannot leave the first trigger set at 1.
void PulseCommandModel::pulse() {
    uint8_t& trigger = use_trigger_a ? trigger_a : trigger_b;
    const char* name = use_trigger_a ? kTriggerAMember : kTriggerBMember;
    trigger = 1;
    fw_notify_property_changed(this, name);
    trigger = 0;
    fw_notify_property_changed(this, name);
}

void PulseCommandModel::auto_pulse_check() {
    // A pulse does not disarm the model, so while both flags stay set, each later change of the
    // choice pulses again.
    if (auto_enabled && auto_armed) pulse();
}

void PulseCommandModel::set_use_trigger_a(bool value) {
    // Setting the same value neither notifies nor pulses. On a real change the field is already
    // updated when the check runs, so switching from A to B pulses trigger B.
    if ((use_trigger_a != 0) == value) return;
    use_trigger_a = value ? 1 : 0;
    fw_notify_property_changed(this, kChoiceMember);
    auto_pulse_check();
}

void PulseCommandModel::set_auto_armed(bool value) {
    if ((auto_armed != 0) == value) return;
    auto_armed = value ? 1 : 0;
    fw_notify_property_changed(this, kArmedMember);
    auto_pulse_check();
}

void PulseCommandModel::set_option(bool value) {
    option = value ? 1 : 0;
    fw_notify_property_changed(this, kOptionMember);
}

// Enabling does not pulse by itself, even when the model is already armed; the next change of the
// armed or choice flag does.
void PulseCommandModel::set_auto_enabled(bool value) {
    auto_enabled = value ? 1 : 0;
    fw_notify_property_changed(this, kEnabledMember);
}

void PulseCommandModel::set_index(int32_t value) {
    index = value;
    fw_notify_property_changed(this, kIndexMember);
}

// The pointer is read without a test, so it must not be null.
void PulseCommandModel::set_colour(const FwColourValue* value) {
    colour = *value;
    fw_notify_property_changed(this, kColourMember);
}

void PulseCommandModel::set_colour_from_bytes(int32_t r, int32_t g, int32_t b, int32_t a) {
    colour = four_float_from_bytes(r, g, b, a);
}

// ---- script class ---------------------------------------------------------------------------------

LuaBoundClass g_pulse_command_model_class;

namespace {
PulseCommandModel* self(lua_State* L) { return view_model_self<PulseCommandModel>(L, g_pulse_command_model_class); }

// The getter is a template argument because a Lua C function is a plain function pointer and
// cannot carry a member pointer; each flag gets its own instance.
template <bool (PulseCommandModel::*Get)() const>
int get_flag(lua_State* L) {
    lua_pushboolean(L, (self(L)->*Get)());
    return 1;
}
template <void (PulseCommandModel::*Set)(bool)>
int set_flag(lua_State* L) {
    return script_call_member_bool<Set>(L, self(L));
}
int get_index(lua_State* L) {
    lua_pushinteger(L, self(L)->index);
    return 1;
}
int set_index(lua_State* L) {
    PulseCommandModel* m = self(L);
    m->set_index(lua_check_int32(L, 2));
    return 0;
}
int set_colour_bytes(lua_State* L) {
    PulseCommandModel* m = self(L);
    int32_t v[4];
    // The object is at stack index 1, so the four components are at 2 to 5. All are read before
    // the model is touched, so the colour is written in one go.
    for (int i = 0; i < 4; ++i) v[i] = lua_check_int32(L, 2 + i);
    m->set_colour_from_bytes(v[0], v[1], v[2], v[3]);
    return 0;
}
int pulse(lua_State* L) {
    self(L)->pulse();
    return 0;
}

using M = PulseCommandModel;
// The triggers and the colour are not listed: a script reaches them only through the two methods
// below, and cannot read them back.
constexpr LuaProperty kProperties[] = {
    {"choice", get_flag<&M::get_use_trigger_a>, set_flag<&M::set_use_trigger_a>},
    {"armed", get_flag<&M::get_auto_armed>, set_flag<&M::set_auto_armed>},
    {"option", get_flag<&M::get_option>, set_flag<&M::set_option>},
    {"enabled", get_flag<&M::get_auto_enabled>, set_flag<&M::set_auto_enabled>},
    {"index", get_index, set_index},
};
constexpr LuaMethod kMethods[] = {{"set_colour_bytes", set_colour_bytes}, {"pulse", pulse}};

const LuaClassSpec kPulseSpec =
    view_model_class_spec<PulseCommandModel>("PulseCommandModel", &g_pulse_command_model_class, kMethods, kProperties);
const FwTypeRegistration s_pulse_type([] { PulseCommandModel::type(); });
}  // namespace

FW_REGISTER_SCRIPT_CLASS(kPulseSpec, PulseCommandModel::type);
