#pragma once
// The match sheet: the per-innings results of a match as the match code collects them (both
// sides' player lists and, per innings slot, the batting and bowling records, the extras and the
// flags). Saving a match fills one and copies it into the record's innings (Innings::fill_from_sheet).
#include <cstddef>
#include <cstdint>

#include "game/bindings/innings_stats.h"
#include "game/state/scorecards/innings.h"

struct SheetPlayerEntry {
    uint8_t bytes[108];
};

struct SheetPlayerList {
    int32_t count;
    int32_t capacity;  // 12
    int64_t zero;
    SheetPlayerEntry entries[12];
    int16_t word;
};

struct MatchSheetPart {
    static constexpr uint8_t kClosed = 1;
    static constexpr uint8_t kSide1Batted = 2;
    static constexpr uint8_t kSide2Batted = 4;

    BattingLine batters[12];  // one per batter, by player id
    BowlingLine bowlers[12];  // one per bowler, by player id
    SideIdBlocks ids;
    int32_t built_word;  // 1 when built
    int32_t word_10;
    int32_t zero_words[2];
    InningsExtras extras;
    uint8_t flags;
    // The innings block's own totals and its id set, copied as they stand.
    uint16_t part_8;
    uint16_t part_offset;
    uint16_t value_d;
    uint16_t sum_a;
    uint16_t sum_b;
    FixedList<int32_t, InningsStats::kIdCapacity> sheet_ids;
    // The slot's over counters: bowled, lost and allowed (see compute_match_sheet).
    uint16_t counters[3];

    void init();
    void clear_word() { built_word = 0; }
};
static_assert(offsetof(MatchSheetPart, bowlers) == 192 && offsetof(MatchSheetPart, ids) == 384 &&
              offsetof(MatchSheetPart, extras) == 504 && offsetof(MatchSheetPart, flags) == 512 &&
              offsetof(MatchSheetPart, part_8) == 514 && offsetof(MatchSheetPart, sheet_ids) == 528);

struct MatchSheet {
    SheetPlayerList players[2];
    MatchSheetPart parts[4];
    static constexpr uint8_t kValid = 0x10;

    int32_t trailing[3];  // 0, 1, 0
    int32_t zero_words[5];
    uint8_t flags;  // kValid: the sheet was computed from a match with innings

    void init();
    void clear_parts();
};

// Counted id lists (count, capacity, 8 bytes, ids) and 12-id blocks.
namespace IdList {
// The destination takes the capacity, the source's count (cut to the capacity) and its ids.
void copy(int32_t* destination, int32_t capacity, const int32_t* source);
}  // namespace IdList
void copy_id_block(int32_t* destination, const int32_t* source);
// All 12 ids 0, then the source's ids (at most 12); a single source id fills all 12 positions.
void fill_id_block(int32_t* destination, const int32_t* source, int32_t source_count);
