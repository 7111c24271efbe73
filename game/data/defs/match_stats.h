#pragma once
// The statistics part of a match session: two leading lists, two parts of per-player figures,
// four innings blocks, the two sides' statistics blocks (each side's pair statistics followed by
// its players' rating map), a counter and the feed messages the statistics collect. Construction
// and the reset that the session's reset and destruction run are here; the statistics' writers
// fill the rest.
#include <cstdint>

#include "game/ai/pair_stats/pair_stats.h"
#include "game/bindings/definition_values.h"
#include "game/bindings/innings_stats.h"
#include "game/data/defs/feed_message.h"

struct MatchState;
struct SideTeamState;

struct PlayerFigures {
    static constexpr int32_t kCounters = 4;
    FixedList<int32_t, 22> players;
    // Four counters of each listed player that run within a sitting of play; a resumed match
    // starts them again (MatchProgress::setup clears them).
    uint16_t counters[22][kCounters];
    void construct() {
        players.init();
        clear_counters();
    }
    void release() { players.release(); }
    void clear_counters() {
        for (auto& c : counters)
            for (uint16_t& v : c) v = 0;
    }
};

struct MatchStats {
    FixedList<int32_t, 16> events_a;
    FixedList<int32_t, 16> events_b;
    PlayerFigures figures_a;
    PlayerFigures figures_b;
    InningsStats innings[4];
    // The first side's block, then the second's; the rating code keeps each side's players'
    // conditions in its block's rating map.
    SideStatsBlock sides[2];
    int32_t counter;
    FixedList<FeedMessage, 160> feed;
    // 1 once a match start has initialised the side statistics (later starts leave them).
    uint8_t sides_initialised;

    // The overs allowed for an innings under the state's rules: its stored limit, else the
    // match's overs less those the earlier innings used. 0 outside innings 0 to 3.
    int32_t innings_over_allowance(const MatchState& state, int32_t innings_index) const;
    // The runs a side (1 or 2) has made up to and including an innings.
    int32_t side_total(int32_t side, int32_t innings_index) const;
    // The side statistics of a new match from its two loaded teams: each side's per-player
    // figures list the players of its line-up in order (the pair records keep what they hold).
    // Sets the once-flag; the first match start runs it, later ones find the flag set.
    void init_sides(const SideTeamState& first, const SideTeamState& second);

    void construct() {
        events_a.init();
        events_b.init();
        figures_a.construct();
        figures_b.construct();
        for (InningsStats& s : innings) s.construct();
        for (SideStatsBlock& side : sides) {
            side.tally_pairs.construct();
            player_ratings::construct(side.player_ratings);
        }
        counter = 0;
        feed.init();
        sides_initialised = 0;
    }

    void reset() {
        feed.count = 0;
        sides_initialised = 0;
        counter = 0;
        for (int32_t i = 1; i >= 0; --i) {
            sides[i].player_ratings.destroy();
            sides[i].tally_pairs.clear();
        }
        for (int32_t i = 3; i >= 0; --i) innings[i].reset();
        figures_b.release();
        figures_a.release();
        events_b.count = 0;
        events_a.count = 0;
    }
};
