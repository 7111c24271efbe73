#pragma once
// The pulse command view model: executing its command sets one of two trigger flags and clears it
// again at once, announcing each step, so bound elements see a short true phase. A choice flag
// picks the trigger; with the enabled flag set, arming (or changing the choice) pulses by itself.
// It also carries an option flag, an index and a colour for bindings.
//
// Also: the small constructors of the four-float colour that view models use.
#include <cstdint>

#include "objects/program/fw_values.h"
#include "objects/view_model_base.h"
#include "platform/text/ui_values.h"

// One factor for every byte-to-colour conversion of the view models.
constexpr float kByteToUnit = kColourScaleInverse;

FwColourValue four_float_default();  // (0, 0, 0, 1)
FwColourValue four_float_white();    // (1, 1, 1, 1)
FwColourValue four_float_from_bytes(int32_t a, int32_t b, int32_t c, int32_t d);
// Bits 16-23, 8-15, 0-7 and 24-31 of the value.
FwColourValue four_float_from_packed(uint32_t value);

class PulseCommandModel final : public ViewModelBase {
public:
    PulseCommandModel();
    explicit PulseCommandModel(Detached);
    ~PulseCommandModel() override = default;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    static constexpr const char* kTriggerAMember = "TriggerA";
    static constexpr const char* kTriggerBMember = "TriggerB";
    static constexpr const char* kCommandMember = "Command";
    static constexpr const char* kChoiceMember = "UseTriggerA";
    static constexpr const char* kArmedMember = "Armed";
    static constexpr const char* kOptionMember = "Option";
    // The cycling selector's index property and the colour control's colour property bear these.
    static constexpr const char* kIndexMember = "SelectedIndex";
    static constexpr const char* kColourMember = "Colour";
    static constexpr const char* kEnabledMember = "AutoEnabled";
    // The colour the model starts with (gold).
    static constexpr FwColourValue kStartColour{1.0f, 0.84f, 0.0f, 1.0f};

    // Sets the chosen trigger, then clears it, announcing both.
    void pulse();
    void detach() override { ViewModelBase::detach(); }
    void set_use_trigger_a(bool value);
    void set_auto_armed(bool value);
    void set_option(bool value);
    void set_auto_enabled(bool value);
    void set_index(int32_t value);
    void set_colour(const FwColourValue* colour);
    // Stores the colour without announcing it.
    void set_colour_from_bytes(int32_t r, int32_t g, int32_t b, int32_t a);

    bool get_use_trigger_a() const { return use_trigger_a != 0; }
    bool get_auto_armed() const { return auto_armed != 0; }
    bool get_option() const { return option != 0; }
    bool get_auto_enabled() const { return auto_enabled != 0; }
    int32_t get_index() const { return index; }
    const FwColourValue* get_colour() const { return &colour; }
    FwObject* get_command() const { return const_cast<FwCommand*>(&command); }

    FwCommand command;
    uint8_t trigger_a = 0;
    uint8_t trigger_b = 0;
    uint8_t use_trigger_a = 1;
    uint8_t option = 1;
    int32_t index = 0;
    uint8_t auto_enabled = 1;
    uint8_t auto_armed = 0;
    FwColourValue colour = four_float_default();

private:
    void on_execute(FwObject*) { pulse(); }
    void auto_pulse_check();
};

extern LuaBoundClass g_pulse_command_model_class;
