// The pair response rules and the pair_modes script function.
#include "game/types/pair_response.h"

#include <algorithm>
#include <cmath>

#include "game/data/defs/innings_state.h"
#include "game/records/match_config.h"
#include "game/types/event_ring.h"
#include "game/types/match_decision_services.h"
#include "game/types/services/match_context.h"
#include "script/hosting/component_table.h"

using namespace pair_rules;

namespace {

// A missing phase record counts as no restriction.
bool no_further_count(const PairPlayPhase* phase) {
    return phase && (phase->phase == 3 || phase->phase == 12 || phase->phase == 13);
}
// Null covers a missing pair and a slot other than 0 or 1; callers then fall back to defaults such
// as end 0 and state 3.
const PairMemberState* member_record(const PairState* pair, int32_t slot) {
    if (!pair) return nullptr;
    return slot == 0 ? &pair->first : slot == 1 ? &pair->second : nullptr;
}
// Ids from 128 up have no record, and a table whose elements are smaller than the record is
// refused so that no field is read past its element.
const PairMemberMotion* member_motion(const ComponentTable* members, uint8_t entity) {
    if (!members || entity >= 128 || members->stride < static_cast<int32_t>(sizeof(PairMemberMotion))) return nullptr;
    return static_cast<const PairMemberMotion*>(members->element(entity));
}
// The ring's average delay at end 1 or 2.
float delay_at(const EventRing& ring, int32_t end, int64_t now) { return ring.average_delay(end == 1 ? 1 : 2, now); }

}  // namespace

// At most one flag comes out true. States 0 and 0 give both_idle, 0 with 1 or 1 with 1 give
// first_mode, and a 2 on either side gives second_mode. A 3 beside a 0, 1 or 3 gives none, which
// is also the result for a null pair.
PairModes pair_modes(const PairState* pair) {
    const int32_t a = pair ? pair->first.state : 3;
    const int32_t b = pair ? pair->second.state : 3;
    PairModes m{};
    m.both_idle = a == 0 && b == 0;
    m.first_mode = (a == 0 && b == 1) || (a == 1 && b == 0) || (a == 1 && b == 1);
    m.second_mode = a == 2 || b == 2;
    return m;
}

// With range {0.2, 0.6}, x = 0.5 gives 0.4 and x = 3 is capped to give 0.6.
float lerp_clamped(const float range[2], float x) {
    const float f = std::clamp(x, 0.0f, kFractionCap);
    return range[0] + f * (range[1] - range[0]);
}

// Takes the ring's delay at the end opposite the member's origin and subtracts the member's own
// time, the allowance and the extra time, so a positive result is time in hand. From end 1, a
// delay of 3.0 at end 2 less 2.0 + 0.2 + 0.3 leaves 0.5. Without a record it uses the delay at end
// 1 and an own time of 0.
float EventRing::delay_margin(const PairState* pair, const PairMemberMotion& member, const EventRing& ring, int64_t now,
                   const PairRulesConfig& config) {
    const PairMemberState* s = member_record(pair, member.pair_slot);
    const int32_t e = s ? s->origin_end : 0;
    const float d = delay_at(ring, e == 1 ? 2 : 1, now);
    const float own = e == 1 ? member.time_from_end1 : e == 2 ? member.time_from_end2 : 0.0f;
    return d - (own + config.margin_allowance + member.extra_time);
}

// A verdict needs a margin above the threshold, and then either the other member near the ground
// at the chosen end, or neither near and a lead in margin greater than gap. With neither near,
// margins of 1.2 and 0.5, a threshold of 0.3 and a gap of 0.4 favour the first member alone. Both
// verdicts can be true when both members are near.
void EventRing::member_verdicts(const PairRulesConfig& config, float blend, const float range[2], const PairMemberMotion& first,
                     const PairMemberMotion& second, bool go, bool hold, int64_t now, const PairObjectRecord& object,
                     const PairOverride& override_end, const EventRing& ring, const PairState* pair, float gap,
                     bool* out_first, bool* out_second) {
    *out_first = *out_second = false;
    if (go || hold) return;
    const float ma = delay_margin(pair, first, ring, now, config);
    const float mb = delay_margin(pair, second, ring, now, config);
    // A blend of 5 scales to 0.5, the middle of the range, and anything from 10 up gives range[1].
    const float threshold = lerp_clamped(range, blend * kBlendScale);
    // The override wins, then the object's preferred end, then the end with the shorter delay; a
    // tie goes to end 2.
    int32_t end = override_end.end;
    if (end == 0 && object.end_set) end = object.preferred_end;
    if (end == 0) end = delay_at(ring, 1, now) < delay_at(ring, 2, now) ? 1 : 2;
    const bool near_a = pair && end == pair->first.target_end && first.time_to_ground < kNearGround;
    const bool near_b = pair && end == pair->second.target_end && second.time_to_ground < kNearGround;
    *out_first = ma > threshold && (near_b || (!near_a && ma - mb > gap));
    *out_second = mb > threshold && (near_a || (!near_b && mb - ma > gap));
}

bool EventRing::go_decision(const PairGoInputs& in, int32_t count_before, float angle_limit, float rate_threshold,
                 int32_t new_count, const EventRing& ring, int64_t now, float delay_floor) {
    if (no_further_count(in.phase)) return false;
    // A count raised from 1 is at least 2, so choose_response gets a go for it without the ring
    // being consulted.
    if (new_count > 1) return true;
    const float d1 = delay_at(ring, 1, now);
    const float d2 = delay_at(ring, 2, now);
    // This must precede the floor test: with a floor of 0.5, a delay of 0.03 at one end means no,
    // 0.3 at both means go, and 0.8 at both leaves the choice to the tests below.
    if (d1 < kDelayLowerBound || d2 < kDelayLowerBound) return false;
    if (d1 < delay_floor || d2 < delay_floor) return true;

    // The chase rate of the final innings.
    const MatchDecisionServices& services = match_decision_services();
    bool has_rate = false;
    float rate = 0.0f;
    const int32_t u = in.config ? in.config->rules.innings_per_side : 0;
    if (in.batting && in.config) {
        const InningsState& b = *in.batting;
        const int32_t t = b.innings_index;
        const int32_t v = b.first_batting_side;
        // The index counts from 0: with one innings per side the final one is index 1, with two it
        // is index 3.
        const bool final_innings = t >= 2 * u - 1 && t % 2 != 0;
        // Sides are numbered 1 and 2, so 3 - v is the other side. Even indexes belong to the side
        // that batted first, and a swap flag flips this from index 2 on.
        int32_t w = t % 2 == 0 ? v : 3 - v;
        if (t > 1 && (b.order_swap[0] || b.order_swap[1])) w = 3 - w;
        if (final_innings && v == 3 - w) {
            const int32_t c = services.side_total(in.totals_a, w, t);
            const int32_t e = services.side_total(in.totals_a, 3 - w, t);
            const int32_t d = services.side_total_b(in.totals_b, 3 - w);
            const int32_t l = services.side_total_b(in.totals_b, w);
            // The 1 turns drawing level into passing: 150 against 120 and 200 against 190 give 30
            // + 10 + 1 = 41.
            const float needed = static_cast<float>(e - c + d - l + 1);
            const int32_t per_over = in.config->rules.balls_per_over;
            const int32_t bowled = std::max(0, b.over_deliveries - b.over_extras_a - b.over_extras_b);
            // A rules block without balls per over leaves the current over out of the rate.
            const float part = per_over > 0 ? static_cast<float>(per_over - bowled) / static_cast<float>(per_over) : 0.0f;
            // With 6 balls per over, 2 bowled, a limit of 20 and an over count of 15, this is 4/6
            // + 5, about 5.67; 41 needed then makes a rate of about 7.2.
            const float remaining =
                part + static_cast<float>(static_cast<int32_t>(in.config->rules.over_limits[0].overs_first) - b.over_count);
            // When nothing remains, the whole need stands in for the rate, which avoids dividing
            // by zero or by a negative number.
            rate = remaining > 0.0f ? needed / remaining : needed;
            has_rate = true;
        }
    }
    // One innings per side may reach the direction test without a rate; other settings, and a
    // missing config, stop here.
    if (u != 1 && !has_rate) return false;

    // The direction test.
    if (count_before == 0 && in.target && in.target->entity != 128 && in.target->point_set) {
        if (services.region_test(in.region, in.target->point, true)) return true;
        const float* element = nullptr;
        if (in.positions && in.positions->stride >= static_cast<int32_t>(4 * sizeof(float)) && in.target->entity < 128)
            element = static_cast<const float*>(in.positions->element(in.target->entity));
        if (element) {
            const float px = element[0], pz = element[1];
            const float dx = in.target->point[0] - px, dz = in.target->point[1] - pz;
            const float dist = std::sqrt(dx * dx + dz * dz);
            // Points within 1 unit are not judged by direction, which also keeps the division
            // below away from zero.
            if (dist > kDistanceLimit) {
                const float ux = dx / dist, uz = dz / dist;
                float fx, fz;
                const float p2 = px * px + pz * pz;
                // The reference direction runs from the origin through the entity. Closer than 0.1
                // to the origin that direction is unstable, so the stored one is used.
                if (p2 >= kOriginLimit) {
                    const float pl = std::sqrt(p2);
                    fx = px / pl;
                    fz = pz / pl;
                } else {
                    fx = element[2];
                    fz = element[3];
                }
                const float ul = std::sqrt(ux * ux + uz * uz);
                // Rounding can push the cosine just past 1, where acos gives NaN, hence the clamp.
                // An entity at (10, 0) and a point at (10, 10) give a cosine of 0, so 90 degrees
                // is compared with the limit.
                const float c = std::clamp((ux * fx + uz * fz) / ul, kCosineFloor, kFractionCap);
                if (std::acos(c) * kAngleScale < angle_limit) return true;
            }
        }
    }
    return has_rate && rate > rate_threshold && count_before == 0;
}

// Picks the count first, then asks go_decision about it, and lastly lets member_verdicts judge the
// members if there is no go. A null pair, a missing motion record or states that match no mode
// skip all of that and keep the starting count.
PairResponse EventRing::choose_response(const MatchContext* context, const PairState* pair, const ComponentTable* members,
                             const EventRing& ring, int64_t now, const PairGoInputs& go, int32_t count_before,
                             const PairObjectRecord& object, const PairOverride& override_end,
                             const PairRulesConfig& config, float blend) {
    const PairModes modes = pair_modes(pair);
    PairResponse r{count_before, false, false, false, false};
    // This is just a starting value: a mode branch may replace it, and the last step lifts it to
    // count_before if that is larger.
    if (no_further_count(go.phase) || (pair && pair->single_only)) r.count = 1;
    const PairMemberMotion* a = member_motion(members, context_entity(context, kFirstRoleKey));
    const PairMemberMotion* b = member_motion(members, context_entity(context, kSecondRoleKey));
    // A role entity that is none or has no element is never read.
    if (a && b) {
        float t = b->time_to_ground < a->time_to_ground ? b->time_to_ground : a->time_to_ground;
        const float g = b->one_more_limit;
        const float two = a->two_more_limit;
        float turn = b->turn_time < a->turn_time ? b->turn_time : a->turn_time;
        const int32_t called = pair ? std::max(pair->first.called, pair->second.called) : 0;
        const bool behind = count_before < called;
        auto verdicts = [&](bool go_flag, bool hold_flag) {
            member_verdicts(config, blend, config.margin_range, *a, *b, go_flag, hold_flag, now, object, override_end,
                            ring, pair, config.margin_gap, &r.first_verdict, &r.second_verdict);
        };
        auto decide = [&](int32_t n) {
            return go_decision(go, count_before, config.angle_limit, config.rate_threshold, n, ring, now,
                               config.delay_floor);
        };
        if (modes.both_idle) {
            if (t > g) {
                r.count = count_before + 1;
                r.go = decide(r.count);
            }
        } else if (modes.first_mode) {
            // A called count still ahead of count_before makes another one easier: 1.8 plus a
            // bonus of 0.5 passes a limit of 2.0.
            if (behind) t += config.one_more_bonus;
            // Comparisons with NaN are false, so NaN needs its own test to count as one more.
            if (t > g || std::isnan(t)) r.count = count_before + 1;
            r.go = decide(r.count);
            verdicts(r.go, false);
        } else if (modes.second_mode) {
            if (behind) turn += config.two_more_bonus;
            int32_t next;
            // A long enough turn time asks for two more. Failing that, a ground time between 0.05
            // and hold_limit takes one more as a hold, and other times ask for one more with a go
            // decision.
            if (turn > two) {
                next = count_before + 2;
            } else if (t > kDelayLowerBound && t < config.hold_limit) {
                r.count = count_before + 1;
                r.hold = true;
                verdicts(false, true);
                // The hold has already set its result, and -1 keeps the shared go step below from
                // overwriting it.
                next = -1;
            } else {
                next = count_before + 1;
            }
            if (next >= 0) {
                r.count = next;
                r.go = decide(next);
                r.hold = false;
                verdicts(r.go, false);
            }
        }
    }
    // The count may stay or rise but must not fall below count_before.
    r.count = std::max(r.count, count_before);
    return r;
}

// The first matching test decides, so their order matters. Code 2 reports a count beyond what the
// member has completed, 3 a member with something pending and 0 neither, while 4 comes from the
// block, kind, time, delay, lane and spread tests.
int32_t EventRing::stop_code(int32_t kind, const MatchContext* context, int32_t member, const PairState* pair, uint8_t code,
                  const EventRing& ring, const float end_times[2], int64_t now, int32_t count, float scale_factor,
                  const ComponentTable* members, const PairObjectRecord& object, const float motion[2]) {
    const PairMemberState* s = member_record(pair, member);
    const int32_t o = s ? s->target_end : 0;
    const int32_t e = s ? s->origin_end : 0;
    const int32_t state = s ? s->state : 3;
    const int32_t p = s ? s->pending : 0;
    if (p == 0 && pair && pair->blocked) return 4;
    // With count 2 and completed 1 the answer is 2, whatever the timing tests below would say.
    if (count > (s ? s->completed : 0)) return 2;
    if (state != 0) {
        if (kind == 4) return 4;
        if (o == e && count > 0 && kind == 2) return 4;
        float limit;
        bool tested = true;
        if (member == 1) {
            limit = kSecondMemberLimit;
        } else if (member == 0) {
            // A first member with nothing pending leaves at once, while a second member is still
            // tested.
            if (p <= 0) return 0;
            limit = kFirstMemberLimit;
        } else {
            limit = 0.0f;
            tested = false;
        }
        if (tested) {
            const float l = o == 1 ? end_times[0] : o == 2 ? end_times[1] : 0.0f;
            if (l > limit) return 4;
            const float w = ring.average_delay(o == 1 ? 1 : 2, now);
            if (object.end_set && object.preferred_end == o && w < kStopDelayBound) return 4;
            double scale = 0.0;
            // The scale applies to the second member alone; for the first it stays 0, which
            // removes both the lane shift and the x offset below.
            if (member != 1 || !context_number(context, kScaleKey, &scale)) scale = 0.0;
            float sc = static_cast<float>(scale);
            // Lane {0.3, -1.0} with sc 1 and a factor of 1.2 gives lz = 0.2 and a distance of
            // about 0.36, inside the 0.5 limit.
            const float lz = object.lane[1] + sc * scale_factor;
            if (std::sqrt(object.lane[0] * object.lane[0] + lz * lz) < kLaneLimit) return 4;
            if (object.side == code && !context_flag(context, kFlagKey)) {
                if (member != 0) sc = -sc;
                const float x = (motion[0] * kCombination - motion[1]) * sc;
                const uint8_t entity = context_entity(context, member == 0 ? kFirstRoleKey : kSecondRoleKey);
                // A role entity that is none or has no element skips the spread test.
                if (const PairMemberMotion* m = member_motion(members, entity)) {
                    // For the first member x is 0, so a time of 0.8 gives 0.9, which stops the
                    // member if the delay w is 0.7.
                    if (std::fabs(m->time_from_end1 - x) * kSpread + kSpreadOffset >= w) return 4;
                }
            }
        }
    }
    return p > 0 ? 3 : 0;
}


// ---- Script side -----------------------------------------------------------------------------

LuaBoundClass g_pair_state_class;

namespace {

void pair_members(LuaClassBuilder& b) {
    static const char* const kFirst[] = {"first_state", "first_origin_end", "first_target_end",
                                         "first_completed", "first_called", "first_pending"};
    static const char* const kSecond[] = {"second_state", "second_origin_end", "second_target_end",
                                          "second_completed", "second_called", "second_pending"};
    // Field i is bound at offset 4 * i, so both name lists must follow the field order of
    // PairMemberState, whose six fields are int32.
    for (int32_t i = 0; i < 6; ++i) {
        b.add_int32_field(kFirst[i], static_cast<int32_t>(offsetof(PairState, first) + 4 * i));
        b.add_int32_field(kSecond[i], static_cast<int32_t>(offsetof(PairState, second) + 4 * i));
    }
    b.add_bool_field("blocked", offsetof(PairState, blocked));
    b.add_bool_field("single_only", offsetof(PairState, single_only));
}

// pair_modes(pair state or nil) -> both idle, first mode, second mode.
int lua_pair_modes(lua_State* L) {
    // Nil becomes a null pair, for which pair_modes returns three false values.
    const PairState* pair =
        lua_isnoneornil(L, 1) ? nullptr
                              : static_cast<const PairState*>(LuaBinding::to_native(L, &g_pair_state_class.descriptor, 1, nullptr));
    const PairModes m = pair_modes(pair);
    lua_pushboolean(L, m.both_idle);
    lua_pushboolean(L, m.first_mode);
    lua_pushboolean(L, m.second_mode);
    return 3;
}

void pair_modes_register(LuaRegistrationContext* context) {
    lua_pushcfunction(context->L, lua_pair_modes);
    // The caller must have a table on top of the stack; after the push it sits at -2, and
    // lua_setfield pops the function again.
    lua_setfield(context->L, -2, "pair_modes");
}

const LuaClassSpec kPairStateSpec{.name = "PairState",
                                  .bound = &g_pair_state_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 4,
                                  .size_of = lua_size_of<PairState>,
                                  .construct = lua_construct_default<PairState>,
                                  .members = pair_members,
                                  .size_method = true};
LUA_REGISTER_CLASS(kPairStateSpec);
int32_t g_pair_modes_slot = 0;
// A namespace-scope object, so its constructor runs during static initialisation and needs no
// explicit call.
const LuaClassRegistration s_pair_modes_registration(pair_modes_register, &g_pair_modes_slot);

}  // namespace
