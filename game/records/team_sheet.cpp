/*
 * Resets and copies line-ups and match sides; a side handles its own fields and leaves the line-up
 * to the sheet's methods.
 */
#include "game/records/team_sheet.h"

#include <cstring>

void TeamSheet::init() {
    std::memset(label, 0, sizeof label);
    count = 0;
    capacity = kCapacity;
    std::memset(players, 0, sizeof players);
    std::memset(role_players, 0, sizeof role_players);
    flag_a = flag_b = 0;
    pad[0] = pad[1] = 0;
}

void TeamSheet::assign(const TeamSheet& src) {
    std::memcpy(label, src.label, sizeof label);
    if (&src != this) {
        // Bounds the copy to the array: a count of 15 copies 12 ids, -3 copies none. Ids past the
        // count keep their old values, and capacity is not copied.
        count = src.count < 0 ? 0 : (src.count > kCapacity ? kCapacity : src.count);
        std::memcpy(players, src.players, sizeof(int32_t) * static_cast<size_t>(count));
    }
    std::memcpy(role_players, src.role_players, sizeof role_players);
    flag_a = src.flag_a;
    flag_b = src.flag_b;
}

void MatchSide::init() {
    team_id = second_team_id = 0;
    entry_choice = 0;
    pad[0] = pad[1] = pad[2] = 0;
    sheet.init();
}

void MatchSide::assign(const MatchSide& src) {
    team_id = src.team_id;
    second_team_id = src.second_team_id;
    entry_choice = src.entry_choice;
    sheet.assign(src.sheet);
}
