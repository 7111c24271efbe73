#pragma once
// The match routines the match AI's period, pair and play decisions call: each is a plain
// function pointer that defaults to the engine's own routine (or, where the engine has none yet,
// to a neutral answer) and that tests replace with injected answers.
#include <cstdint>

struct MatchState;
struct MatchStats;
struct MatchProgress;
struct InningsState;

struct MatchDecisionServices {
    // Whether the innings' state forbids any optional period now (default: never).
    bool (*period_blocked)(const InningsState& innings, const MatchState& state);
    // The batting side's intended scoring rate (default MatchAi::batting_intent).
    float (*batting_intent)(const MatchState& state, const uint8_t* mode, const MatchState& measure_state,
                            const MatchStats& stats, const MatchProgress& progress, const InningsState& innings);
    // Runs of the last n delivery records that match both filters (default DeliveryLog::sum_recent).
    float (*sum_recent)(int32_t n, const MatchProgress& progress, int32_t kind, int32_t cls);
    // A side's total up to an innings (source A) and a side's total (source B) of the chase rate
    // (defaults: MatchStats::side_total, and 0 for source B).
    int32_t (*side_total)(const void* source, int32_t side, int32_t innings_index);
    int32_t (*side_total_b)(const void* source, int32_t side);
    // Whether a target point (its set flag beside it) lies in the region (default: no).
    bool (*region_test)(const void* source, const float* point, bool point_set);
    // The play decision's two totals and its two candidates (defaults: the innings' legal
    // deliveries, the innings total, and no candidates).
    int32_t (*total_a)(const MatchStats& stats, const MatchState& state, int32_t innings_index);
    int32_t (*total_b)(const MatchStats& stats, const MatchState& state, int32_t innings_index);
    void (*candidates)(const MatchState& state, const MatchStats& stats, const MatchProgress& progress,
                       int32_t out_ids[2]);
};

// The services in use; tests replace members and restore them with reset.
MatchDecisionServices& match_decision_services();
void reset_match_decision_services();
