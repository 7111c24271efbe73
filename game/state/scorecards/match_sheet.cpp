// The match sheet and its copy into the innings of a match record.
#include "game/state/scorecards/match_sheet.h"

#include <algorithm>
#include <cstring>

#include "game/records/match_state.h"

void MatchSheetPart::init() {
    // The whole part is zeroed first, so only the fields with a non-zero start are set below; the
    // id list's own init has to follow, or the memset would wipe what it sets.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    ids.alignment = 4;
    ids.stride = 48;
    built_word = 1;
    word_10 = 10;
    sheet_ids.init();
}

// Only the headers of the player lists are reset. Their entries keep whatever bytes they held, so
// a reader must go by count and not by the contents.
void MatchSheet::init() {
    for (SheetPlayerList& l : players) {
        l.count = 0;
        l.capacity = 12;
        l.zero = 0;
        l.word = 0;
    }
    for (MatchSheetPart& p : parts) p.init();
    trailing[0] = 0;
    trailing[1] = 1;
    trailing[2] = 0;
    std::memset(zero_words, 0, sizeof zero_words);
    flags = 0;
}

// A light reset between uses: built_word drops to 0, where init leaves it at 1, but batting and
// bowling records, part flags and the sheet's own flags, kValid among them, all stay.
void MatchSheet::clear_parts() {
    trailing[0] = 0;
    for (MatchSheetPart& p : parts) p.clear_word();
    players[0].count = players[1].count = 0;
}

void IdList::copy(int32_t* destination, int32_t capacity, const int32_t* source) {
    // The count is read before the destination's header is written, so a list may be copied onto
    // itself. With capacity 12 a count of 15 copies 12 ids and a negative count none; destination
    // ids past the count are left as they were.
    const int32_t n = std::clamp(source[0], 0, capacity);
    destination[0] = n;
    destination[1] = capacity;
    destination[2] = destination[3] = 0;
    std::memmove(destination + 4, source + 4, sizeof(int32_t) * static_cast<size_t>(n));
}

void copy_id_block(int32_t* destination, const int32_t* source) {
    if (destination != source) std::memmove(destination, source, sizeof(int32_t) * 12);
}

void fill_id_block(int32_t* destination, const int32_t* source, int32_t source_count) {
    // The zeroing runs before the source is read, so the two blocks must not overlap. A count of 0
    // or less leaves twelve zeros.
    for (int32_t k = 0; k < 12; ++k) destination[k] = 0;
    if (source_count == 1) {
        for (int32_t k = 0; k < 12; ++k) destination[k] = source[0];
        return;
    }
    for (int32_t k = 0; k < source_count && k < 12; ++k) destination[k] = source[k];
}

void Innings::fill_from_sheet(Innings* innings, const MatchState& state, const MatchSheet& sheet) {
    const int32_t n = std::min(2 * static_cast<int32_t>(state.config.rules.innings_per_side), 4);
    for (int32_t j = 0; j < n; ++j) {
        const MatchSheetPart& part = sheet.parts[j];
        uint8_t side = 0;
        // Without a side flag an odd slot takes the side opposite the slot before it: side 1 in
        // slot 0 gives 3 - 1 = 2 in slot 1. This needs the slots filled in ascending order. An
        // unflagged even slot is skipped and its innings left untouched.
        if (part.flags & MatchSheetPart::kSide1Batted)
            side = 1;
        else if (part.flags & MatchSheetPart::kSide2Batted)
            side = 2;
        else if (j % 2 == 1 && (innings[j - 1].batting_side == 1 || innings[j - 1].batting_side == 2))
            side = static_cast<uint8_t>(3 - innings[j - 1].batting_side);
        else
            continue;
        Innings& in = innings[j];
        begin(in, side, state);
        int32_t ids[12];
        batting_ids(in, ids, state);
        for (int32_t id : ids) {
            if (id == 0) continue;
            BattingLine* line = batting_line_for(in, id, state);
            if (!line) continue;
            // The first record with the batter's id wins; a batter with no record keeps the line
            // as it was found.
            for (const BattingLine& r : part.batters) {
                if (r.player_id == id) {
                    *line = r;
                    break;
                }
            }
        }
        BowlingIdList bowlers;
        bowling_ids(in, &bowlers, state, false);
        for (int32_t k = 0; k < bowlers.count; ++k) {
            const int32_t id = bowlers.ids[k];
            if (id == 0) continue;
            BowlingLine* line = bowling_line_for(in, id, state);
            if (!line) continue;
            for (const BowlingLine& r : part.bowlers) {
                // A record without deliveries does not match, so it cannot overwrite the line, and
                // the search goes on to a later record of the same bowler.
                if (r.player_id == id && r.deliveries > 0) {
                    *line = r;
                    break;
                }
            }
        }
        in.closed = part.flags & MatchSheetPart::kClosed;
        in.extras = part.extras;
    }
}
