#pragma once
// A view model that drives phased state controls through bindings: two phase values of which at
// most one is non-zero, the controls' two hold flags, a state that selects the status (and so the
// control's state names) and an input kind. Its members bear the controls' property names.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/view_model_base.h"
#include "script/binding/lua_class.h"

class PhaseDriverModel final : public ViewModelBase {
public:
    static constexpr const char* kStateMember = "State";
    static constexpr const char* kStatusMember = "Status";  // the root's and the status control's name
    static constexpr const char* kPhaseFirstMember = "PhaseFirst";
    static constexpr const char* kPhaseSecondMember = "PhaseSecond";
    static constexpr const char* kStartCommandMember = "StartCommand";
    static constexpr const char* kPastFirstStateMember = "PastFirstState";
    static constexpr const char* kAtRestMember = "AtRest";
    static constexpr const char* kHoldAtPhase2Member = "HoldAtPhase2";
    static constexpr const char* kHoldAtPhase4Member = "HoldAtPhase4";
    static constexpr const char* kInputKindMember = "InputKind";

    PhaseDriverModel();
    explicit PhaseDriverModel(Detached d) : ViewModelBase(d) {}
    ~PhaseDriverModel() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    void set_state(int32_t s);
    void set_phase_first(int32_t p);
    void set_phase_second(int32_t p);
    void set_hold_at_phase_2(bool v);
    void set_hold_at_phase_4(bool v);
    void set_input_kind(int32_t v);
    // 12 and 56 give kind 1, 39 kind 2, any other code 0.
    void set_input_code(uint8_t code);
    void start();
    void start_with_hold(int32_t s);
    void start_without_hold(int32_t s);
    void release_hold();

    int32_t get_state() const { return state; }
    // 1 for state 1, 0 for 2, 2 for 3, 4 for every other state.
    int32_t get_status() const { return state == 1 ? 1 : state == 2 ? 0 : state == 3 ? 2 : 4; }
    int32_t get_phase_first() const { return phase_first; }
    int32_t get_phase_second() const { return phase_second; }
    bool get_past_first_state() const { return past_first_state; }
    bool get_at_rest() const { return at_rest; }
    bool get_hold_at_phase_2() const { return hold_at_phase_2; }
    bool get_hold_at_phase_4() const { return hold_at_phase_4; }
    int32_t get_input_kind() const { return input_kind; }

    bool past_first_state = false;
    bool at_rest = true;
    uint8_t reserved = 0;
    bool hold_at_phase_4 = true;
    bool hold_at_phase_2 = true;
    int32_t input_kind = 0;
    int32_t state = 0;
    FwPtr<FwCommand> start_command;
    int32_t phase_first = 0;
    int32_t phase_second = 0;

    void on_start(FwObject*) { start(); }

private:
    void update_flags(int32_t p);
};

extern LuaBoundClass g_phase_driver_model_class;
