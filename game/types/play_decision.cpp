// The play decision. Roles of the match records it reads: the innings' dismissals are the stop
// list (a record's count in its last byte), the innings' value_d is the seed word and value_a to
// value_c the three counters, the ball records are the history (second and third bytes); the
// progress names the current and second players, the side, the seed and the mode byte.
#include "game/types/play_decision.h"

#include <algorithm>

#include "game/data/defs/innings_state.h"
#include "game/data/defs/match_progress.h"
#include "game/data/defs/match_stats.h"
#include "game/records/match_state.h"
#include "game/types/match_decision_services.h"
#include "geometry/random.h"

using namespace play_decision;

namespace {

int32_t player_count(const InningsStats& s, int32_t id) {
    const PlayerInningsStats* p = s.players.find_value(&id);
    return p ? p->stat_02 : 0;
}
// A ball of the history; null outside the recorded history.
const BallRecord* history_at(const InningsStats& s, int32_t k) {
    const int32_t n = std::clamp(s.ball_records.count, 0, InningsStats::kBallCapacity);
    return k >= 0 && k < n ? &s.ball_records.entries[k] : nullptr;
}
bool third_set(const BallRecord* b) { return b && b->w_count > 0; }

}  // namespace

bool PlayDecision::evaluate(const MatchState& state, const MatchStats& stats, const MatchProgress& progress,
                            const InningsState& batting, float a) {
    const int32_t innings = batting.innings_index;
    if (innings < 0 || innings >= 4) return false;
    const InningsStats& s = stats.innings[innings];
    const int32_t p = progress.striker_id;
    const int32_t q = progress.non_striker_id;
    const int32_t side = progress.batting_side == 0 ? 0 : 3 - progress.batting_side;

    const int32_t stops = std::clamp(s.dismissals.count, 0, InningsStats::kEventCapacity);
    for (int32_t i = 0; i < stops; ++i) {
        if (s.dismissals.entries[i].batter_id == p) {
            if (s.dismissals.entries[i].byte_2 >= 2) return true;
            break;
        }
    }

    // A player missing from the map counts 0; a missing player record has flag and class 0.
    const int32_t g = player_count(s, p);
    const SidePlayer* record = state.side_blocks[side == 1 ? 0 : 1].team.find_player(p);
    const bool o = record && record->attributes[0] != 0;
    const int32_t c = record ? record->attributes[1] : 0;

    const MatchDecisionServices& services = match_decision_services();
    const int32_t f = services.total_a(stats, state, innings);
    const int32_t d = std::max(f - g, 0);
    if (d == 0) return true;
    const int32_t l = progress.byte_word == 1 ? batting.play_limits[0] : batting.play_limits[1];
    if (l < 1) return false;
    int32_t seed = static_cast<int32_t>(static_cast<uint32_t>(s.value_d) + static_cast<uint32_t>(progress.random_seed));
    const float m = lcg31_next_unit(seed);
    const int32_t k = batting.history_position;
    const BallRecord* at_k = history_at(s, k);

    if (state.config.intent_mode > 1) {
        if (c <= 2) {
            const bool late = third_set(at_k);
            if (l >= 2 && !late && a * kArgScale <= kArgLimit) return true;
            int32_t n = 0;
            while (n < 8 && kDrawThresholds[n] < m) ++n;
            if (n == 8) n = 0;
            if (l < n) return false;
            return !late;
        }
        const int32_t t = l >= 6 ? 1 : (o ? 3 : 2);
        const int32_t need = o ? 5 : 2;
        bool any2 = false, any0 = false;
        if (l > t && t > 1) {
            for (int32_t i = 1; i < t; ++i) {
                const int32_t before = k - 2 * i + 1;
                if (before < 0 || before >= k) continue;
                if (const BallRecord* b = history_at(s, k - 2 * i + 2)) {
                    any2 = any2 || b->w_count > 0;
                    any0 = any0 || b->ball_byte_1 == 0;
                }
            }
        }
        if (l < need) return false;
        if (any2 || any0) return m < kDrawA;
        return o ? m < kDrawC : m < kDrawB;
    }

    const int32_t total_b = services.total_b(stats, state, innings);
    const int32_t e = total_b - (s.value_a + s.value_b + s.value_c);
    const float v = kUnitWeight / static_cast<float>(f);
    const float ratio = static_cast<float>(g) * v;
    int32_t ids[2] = {0, 0};
    services.candidates(state, stats, progress, ids);
    const int32_t half = (e + 1) / 2;
    bool mine = false, others = false;
    for (int32_t id : ids) {
        if (id == 0) continue;  // no candidate
        const bool ok = f - player_count(s, id) >= half;
        if (id == p) mine = true;
        else if (id != q && ok) others = true;
    }
    const bool strong = others && !mine;
    const bool n = !strong && mine && e > d && ratio > kRatioLimit;
    const float threshold = kG1 + std::min(static_cast<float>(l) * v, kUnitWeight) * (kG2 - kG1);
    const bool chance = m < threshold && e > d;
    const bool late = k > 1 && at_k && (at_k->w_count > 0 || at_k->ball_byte_1 == 0);
    if (strong || n || (l >= (total_b + 1) / 20 && chance)) return !late;
    return false;
}
