#pragma once
// A query over a freshly computed match sheet: the sheet, the three over counters of one innings
// slot (read only when the sheet is valid), five caller values and two caller flags kept with
// it, and whether it was filled.
#include <cstdint>

#include "game/state/scorecards/match_sheet.h"

struct MatchConfig;
struct InningsState;
struct MatchStats;

struct MatchSheetQuery {
    struct Params {
        int32_t values[5] = {};
        bool flags[2] = {};
    };

    MatchSheet sheet;
    int32_t first_count;   // counter c of the slot
    int32_t second_count;  // counter b
    int32_t third_count;   // counter a
    bool valid;
    int32_t param1, param2, param3, param4, param5;
    bool param_flag1, param_flag2;
    bool ready;

    MatchSheetQuery() { reset(); }
    // A fresh sheet and every field zero.
    void reset();
    // Computes the sheet from the match, then reads slot `part` when the sheet is valid.
    void compute(const MatchConfig& config, const InningsState& batting, const MatchStats& stats, int32_t part,
                 const Params& params);
    // The same from a copy of an existing sheet.
    void copy_from(const MatchSheet& source, int32_t part, const Params& params);

private:
    void finish(int32_t part, const Params& params);
};

// What is left of a slot: counter c less counters b and a (32-bit, may be negative).
int32_t match_sheet_remaining(const MatchSheetPart& part);
