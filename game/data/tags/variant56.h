#pragma once
// The type-56 controller: the controller base built with type code 56 and version 5, with its
// setup hook over the two teams' players, its two-weight rule and its saved layout, which also
// reads the older layout that kept the base part and the five dual lists in fields of their own.
#include <cstdint>

#include "game/records/calendar_controller_base.h"

class Variant56 : public Variant56Base {
public:
    static constexpr int32_t kTypeCode = 56;
    static constexpr int32_t kVersion = 5;
    // The weight the two-weight rule gives one side.
    static constexpr float kWeight = 1.0f;
    // The setup hook marks the players of side 0 and side 1 from this year on.
    static constexpr uint16_t kMarkFromYear = 2022;
    static constexpr uint8_t kSideMarkers[2] = {51, 52};
    // The older saved form: a layout of this name with the base part under kBaseField and the five
    // dual lists under kListFieldFormat, each list's layout named by kListLayoutFormat applied to
    // the older name and the list's index.
    static constexpr const char* kOlderLayoutName = "ControllerSavedFormBeforeVersionFive";
    static constexpr const char* kBaseField = "base";
    static constexpr const char* kListFieldFormat = "pairs_%d";
    static constexpr const char* kListLayoutFormat = "%s_pairs_%d";

    Variant56() : Variant56Base(kTypeCode, kVersion, 0, 0, 0) {}
    ~Variant56() override;

    // The base's setup with its setup value (a negative one replaced by level - 11); then, when
    // *v is above 2021, every listed player of side 0 gets marker 51 and of side 1 marker 52
    // (numbers outside the player table are skipped).
    void setup_sides(int32_t a, int32_t b, int32_t c, void* d, void* e, void* f, void* g, const uint16_t* v) override;
    // Mode 1: nothing. Otherwise weight A takes kWeight (B 0) when (count A < count B) differs
    // from bit 1 of the flags, else weight B takes it (A 0).
    void assign_weights(int32_t mode, WeightState& state) override;
    void declare_layout(RecordDatabase& db) override;
    void write(RecordDatabase& db, ByteBuffer& buffer, uint32_t offset) const override;
    // The own layout when the database holds it; else the older layout part by part; else nothing.
    void read(RecordDatabase& db, const RecordBlob& blob, uint32_t offset) override;

    // "Controller_56_5".
    static void layout_name(char (&out)[262]);

    int32_t enabled = 1;
    uint16_t slot_count = 14;
};

extern LuaBoundClass g_variant56_class;
