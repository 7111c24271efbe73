#pragma once
// Per-innings statistics block of the match statistics: the per-over records, the per-player
// lines (runs then balls), the run counters and the innings counters the match AI reads. Only the
// reset, the lookups and the total are here; the generated bindings own the rest.
#include <cstdint>
#include <cstring>

// One completed over: a first byte, then its runs and its wickets.
struct OverRecord {
    uint8_t first;
    uint8_t over_runs;
    uint8_t over_wickets;
};
static_assert(sizeof(OverRecord) == 3);

// The two counters a player's line begins with.
struct PlayerLine {
    int32_t id;
    uint16_t runs;
    uint16_t balls;
};
static_assert(sizeof(PlayerLine) == 8);

struct InningsStats {
    static constexpr int32_t kOverCapacity = 512;
    static constexpr int32_t kLineCapacity = 24;
    static constexpr int32_t kRunCounters = 8;

    int32_t over_record_count;
    OverRecord over_records[kOverCapacity];
    int32_t line_count;
    PlayerLine player_lines[kLineCapacity];
    uint16_t run_counters[kRunCounters];
    uint16_t run_adjustment;
    uint16_t overs_bowled;
    uint16_t lost_overs_a;
    uint16_t lost_overs_b;
    uint8_t wickets_fallen;
    uint8_t innings_side;  // the side batting in this innings

    void reset() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

    const PlayerLine* find_line(int32_t player_id) const {
        for (int32_t i = 0; i < line_count; ++i)
            if (player_lines[i].id == player_id) return &player_lines[i];
        return nullptr;
    }
    // The player's line, added when missing; null when the lines are full.
    PlayerLine* line_for(int32_t player_id) {
        for (int32_t i = 0; i < line_count; ++i)
            if (player_lines[i].id == player_id) return &player_lines[i];
        if (line_count >= kLineCapacity) return nullptr;
        PlayerLine* l = &player_lines[line_count++];
        *l = {player_id, 0, 0};
        return l;
    }
    // The record of over index i, or null outside the records held.
    const OverRecord* over_record(int32_t i) const {
        return (i >= 0 && i < over_record_count && i < kOverCapacity) ? &over_records[i] : nullptr;
    }
    // The innings total in 16-bit arithmetic: the run counters' sum less the adjustment, unless
    // the adjustment exceeds the sum.
    uint16_t total() const {
        uint16_t sum = 0;
        for (uint16_t c : run_counters) sum = static_cast<uint16_t>(sum + c);
        return run_adjustment > sum ? sum : static_cast<uint16_t>(sum - run_adjustment);
    }
};
