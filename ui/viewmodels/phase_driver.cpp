/*
 * Holds the values that phased controls bind to and starts their phases, either from a script or
 * through the start command. A start sets the hold flags, then the state, then one of two phase
 * values to 1; which one depends on the state. Later phase values arrive through the bound
 * setters, as nothing here counts them up. Both phase setters go through update_flags, which
 * derives the past-first and at-rest flags that scripts poll. Apart from the input kind, setters
 * ignore a value already held, which also ends their mutual calls.
 */
#include "ui/viewmodels/phase_driver.h"

#include "ui/viewmodels/view_model_script.h"

PhaseDriverModel::PhaseDriverModel() {
    // The command's delegate holds a bare pointer to this model and reaches start() through
    // on_start, which ignores its parameter. adopt takes over the creation reference without
    // adding another. The Detached constructor creates no command.
    FwPtr<FwCommand> created = FwPtr<FwCommand>::adopt(
        fw_new<FwCommand>(FwCommandDelegate::member<&PhaseDriverModel::on_start>(this)));
    start_command.move_assign(created);
}

PhaseDriverModel::~PhaseDriverModel() { start_command.reset(); }

FwType* PhaseDriverModel::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "PhaseDriverModel", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(ViewModelBase::type());
        using P = PhaseDriverModel;
        // An empty setter makes a member read-only for bindings. That is the case for the status
        // and the two derived flags, which follow from other values.
        auto add = [c](FwMemberKind kind, const char* name, FwMemberFunction get, FwMemberFunction set) {
            FwMemberRecord::add_accessor(c, kind, name, get, set);
        };
        add(FwMemberKind::kIntAccessor, kStateMember, fw_getter<&P::get_state>(), fw_setter<&P::set_state>());
        add(FwMemberKind::kIntAccessor, kStatusMember, fw_getter<&P::get_status>(), {});
        add(FwMemberKind::kIntAccessor, kPhaseFirstMember, fw_getter<&P::get_phase_first>(),
            fw_setter<&P::set_phase_first>());
        add(FwMemberKind::kIntAccessor, kPhaseSecondMember, fw_getter<&P::get_phase_second>(),
            fw_setter<&P::set_phase_second>());
        FwMemberRecord::add_field(c, FwMemberKind::kObjectField, kStartCommandMember, fw_field_offset(&P::start_command),
                                  fw_type_command_member());
        add(FwMemberKind::kByteAccessor, kPastFirstStateMember, fw_getter<&P::get_past_first_state>(), {});
        add(FwMemberKind::kByteAccessor, kAtRestMember, fw_getter<&P::get_at_rest>(), {});
        add(FwMemberKind::kByteAccessor, kHoldAtPhase2Member, fw_getter<&P::get_hold_at_phase_2>(),
            fw_setter<&P::set_hold_at_phase_2>());
        add(FwMemberKind::kByteAccessor, kHoldAtPhase4Member, fw_getter<&P::get_hold_at_phase_4>(),
            fw_setter<&P::set_hold_at_phase_4>());
        add(FwMemberKind::kIntAccessor, kInputKindMember, fw_getter<&P::get_input_kind>(),
            fw_setter<&P::set_input_kind>());
    });
}

void PhaseDriverModel::set_state(int32_t s) {
    if (s == state) return;
    state = s;
    fw_notify_property_changed(this, kStateMember);
    // The status is computed from the state, so it has to be announced here as well. It is
    // announced even when it comes out the same: going from state 4 to 5 leaves it at 4.
    fw_notify_property_changed(this, kStatusMember);
}

// Announces a flag only when it flips. Going from phase 0 to 1 clears at_rest and leaves
// past_first_state false; going on to 2 sets past_first_state and touches nothing else.
void PhaseDriverModel::update_flags(int32_t p) {
    if (past_first_state != (p > 1)) {
        past_first_state = p > 1;
        fw_notify_property_changed(this, kPastFirstStateMember);
    }
    if (at_rest != (p == 0)) {
        at_rest = p == 0;
        fw_notify_property_changed(this, kAtRestMember);
    }
}

// Each setter first clears the other field; the mutual calls end because a setter stops when its
// field already holds the value.
void PhaseDriverModel::set_phase_first(int32_t p) {
    if (p == phase_first) return;
    // With phase_second at 3, set_phase_first(1) first runs set_phase_second(0), whose own call to
    // set_phase_first(0) returns at once because this field is still 0. The flags then pass
    // through the rest position: at_rest turns true and is announced, then turns false again for
    // phase 1. Storing p before this call would break the chain, as the nested call would find a
    // non-zero field and clear it.
    set_phase_second(0);
    phase_first = p;
    update_flags(p);
    fw_notify_property_changed(this, kPhaseFirstMember);
}

void PhaseDriverModel::set_phase_second(int32_t p) {
    if (p == phase_second) return;
    set_phase_first(0);
    phase_second = p;
    update_flags(p);
    fw_notify_property_changed(this, kPhaseSecondMember);
}

void PhaseDriverModel::set_hold_at_phase_2(bool v) {
    if (v == hold_at_phase_2) return;
    hold_at_phase_2 = v;
    fw_notify_property_changed(this, kHoldAtPhase2Member);
}

void PhaseDriverModel::set_hold_at_phase_4(bool v) {
    if (v == hold_at_phase_4) return;
    hold_at_phase_4 = v;
    fw_notify_property_changed(this, kHoldAtPhase4Member);
}

// Unlike the other setters it has no equality test, so the same kind twice in a row is announced
// twice.
void PhaseDriverModel::set_input_kind(int32_t v) {
    input_kind = v;
    fw_notify_property_changed(this, kInputKindMember);
}

void PhaseDriverModel::set_input_code(uint8_t code) {
    set_input_kind(code == 12 || code == 56 ? 1 : code == 39 ? 2 : 0);
}

void PhaseDriverModel::start() {
    // States 1 to 3 run on the second phase value and 0, 4 and 5 on the first. If the chosen phase
    // is already 1, its setter returns and nothing restarts.
    if (state >= 1 && state <= 3) set_phase_second(1);
    else set_phase_first(1);
}

// The order matters: start() picks the phase value from the state, so the state must be set first,
// and the holds are in place before any phase moves. For state 2 this ends with status 0,
// phase_second at 1 and phase_first at 0.
void PhaseDriverModel::start_with_hold(int32_t s) {
    set_hold_at_phase_2(false);
    set_hold_at_phase_4(true);
    set_state(s);
    start();
}

void PhaseDriverModel::start_without_hold(int32_t s) {
    set_hold_at_phase_2(false);
    set_hold_at_phase_4(false);
    set_state(s);
    start();
}

// Changes only the flag; the phase values stay where they are.
void PhaseDriverModel::release_hold() { set_hold_at_phase_4(false); }

// ---- script class ---------------------------------------------------------------------------------

LuaBoundClass g_phase_driver_model_class;

namespace {
PhaseDriverModel* self(lua_State* L) { return view_model_self<PhaseDriverModel>(L, g_phase_driver_model_class); }

// Checks the receiver and the number argument but advances nothing, as this model has no per-frame
// work.
int update(lua_State* L) {
    self(L);
    luaL_checknumber(L, 2);
    return 0;
}
// The state is one of six values; anything else is an argument error naming the range.
int32_t state_arg(lua_State* L, int arg) {
    const lua_Integer s = luaL_checkinteger(L, arg);
    // The test runs on the full Lua integer before narrowing, so a huge value cannot wrap round
    // into 0 to 5. On failure luaL_argcheck raises a Lua error and does not return.
    luaL_argcheck(L, s >= 0 && s <= 5, arg, "state 0-5 expected");
    return static_cast<int32_t>(s);
}
int start_with_hold(lua_State* L) {
    PhaseDriverModel* m = self(L);
    // The argument is checked before the member function is entered, so a bad state leaves the
    // holds and phases untouched.
    m->start_with_hold(state_arg(L, 2));
    return 0;
}
int start_without_hold(lua_State* L) {
    PhaseDriverModel* m = self(L);
    m->start_without_hold(state_arg(L, 2));
    return 0;
}
int release_hold(lua_State* L) {
    self(L)->release_hold();
    return 0;
}
int past_first_state(lua_State* L) {
    lua_pushboolean(L, self(L)->past_first_state);
    return 1;
}
int at_rest(lua_State* L) {
    lua_pushboolean(L, self(L)->at_rest);
    return 1;
}
int set_input_code(lua_State* L) {
    PhaseDriverModel* m = self(L);
    const lua_Integer code = luaL_checkinteger(L, 2);
    // Without the range check the cast would keep only the low byte, and 268 would pass for code
    // 12.
    luaL_argcheck(L, code >= 0 && code <= 255, 2, "input code 0-255 expected");
    m->set_input_code(static_cast<uint8_t>(code));
    return 0;
}

// The two flags are offered as methods, to be called rather than read, and the property list in
// the spec below is empty.
constexpr LuaMethod kMethods[] = {{"update", update},
                                  {"start_with_hold", start_with_hold},
                                  {"start_without_hold", start_without_hold},
                                  {"release_hold", release_hold},
                                  {"past_first_state", past_first_state},
                                  {"at_rest", at_rest},
                                  {"set_input_code", set_input_code}};

const LuaClassSpec kPhaseDriverSpec =
    view_model_class_spec<PhaseDriverModel>("PhaseDriverModel", &g_phase_driver_model_class, kMethods, {});
const FwTypeRegistration s_phase_driver_type([] { PhaseDriverModel::type(); });
}  // namespace

FW_REGISTER_SCRIPT_CLASS(kPhaseDriverSpec, PhaseDriverModel::type);
