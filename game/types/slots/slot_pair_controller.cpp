// The slot pair controller's step: phases, sides and modes decided from the world's records and
// posted as messages.
#include "game/types/slots/slot_pair_controller.h"

#include <cmath>
#include <cstring>

#include "game/data/defs/match_progress.h"
#include "game/records/match_state.h"
#include "script/binding/polygons.h"
#include "script/binding/tick_time.h"

using namespace slot_control_constants;

// Decides what should change in the world's slot pair and posts it as messages, never writing the
// pair. A step first passes its gates, then handles phases, sides and modes in that order, each
// from the pair as read at the start. The mode part takes either the quiet branch, for listed
// participants, or the full branch, which waits for the pair time plus a delay. The participant
// copy routines share name handles by reference, so each copied entry must later release its own.
NameHandle* FlagMessage::kind_name() const { return StringPool::instance().intern("flag_message"); }
void FlagMessage::visit(Visitor* visitor) { value = visitor->visit_ranged(value ? 1 : 0, 2, nullptr) ? 1 : 0; }

void ParticipantEntry::copy_leading(ParticipantEntry* to, const ParticipantEntry& from) {
    if (to != &from) std::memcpy(to->leading, from.leading, sizeof to->leading);
}

void ParticipantEntry::copy_rest(ParticipantEntry* to, const ParticipantEntry& from) {
    if (to == &from) return;
    to->number = from.number;
    to->text = kText;
    // A source without the optional part leaves the old bytes in the destination; has_optional
    // then becomes 0, so that flag must be tested before the bytes are read.
    if (from.has_optional) std::memcpy(to->optional_part, from.optional_part, sizeof to->optional_part);
    to->has_optional = from.has_optional;
    std::memcpy(to->fields, from.fields, sizeof to->fields);
    to->group_entity = from.group_entity;
    to->entity = from.entity;
    for (int i = 0; i < 3; ++i) name_assign(to->names[i], from.names[i]);
}

void ParticipantEntry::release_names() {
    for (NameHandle*& n : names) name_release_and_clear(n);
}

namespace {

// Entity 128 and entities without an element read as missing.
const SideGapEstimate* estimate_of(const ComponentTable* t, uint8_t e) {
    // The stride test keeps a table with smaller elements from being read past an element's end.
    return t && e < kNoEntity && t->stride >= static_cast<int32_t>(sizeof(SideGapEstimate))
               ? static_cast<const SideGapEstimate*>(t->element(e))
               : nullptr;
}
bool first_float(const ComponentTable* t, uint8_t e, float* out) {
    const void* p = t && e < kNoEntity && t->stride >= 4 ? t->element(e) : nullptr;
    if (!p) return false;
    std::memcpy(out, p, 4);
    return true;
}
float first_float_or_zero(const ComponentTable* t, uint8_t e) {
    float v = 0.0f;
    first_float(t, e, &v);
    return v;
}

template <typename T, typename... Args>
void post(MessageSink* sink, Args... args) {
    T* m = make_message<T>(args...);
    m->retain();  // ours for the time of the post
    sink->post(m);
    m->release();
}

bool list_hit(const ParticipantList& list, bool by_entity, uint8_t e0, uint8_t e1, uint8_t focus) {
    // The count is clamped to the four entries the array holds, so a count of 9 scans four and a
    // negative one scans none.
    const int32_t n = list.count < 0 ? 0 : (list.count > 4 ? 4 : list.count);
    for (int32_t i = 0; i < n; ++i) {
        const ParticipantEntry& p = list.entries[i];
        if (by_entity ? (p.entity == e0 || p.entity == e1) : p.group_entity == focus) return true;
    }
    return false;
}

}  // namespace

void SlotPairController::step(MessageSink* sink, bool enabled, EntityWorld* world) const {
    if (!sink) return;
    const SlotPair* pair = world_slot_pair(world);
    // A world without the record is stepped as a freshly reset pair: no entities, phase 0 and no
    // pair time.
    SlotPair fallback;
    fallback.reset();
    const SlotPair& sp = pair ? *pair : fallback;
    const auto* gate = static_cast<const GateRecord*>(world_record(world, kGateRecordName, sizeof(GateRecord)));
    const auto* side_key = static_cast<const uint8_t*>(world_record(world, kSideKeyRecordName, 1));
    const uint8_t e0 = sp.slots[0].entity, e1 = sp.slots[1].entity;

    if (!context_flag(context, context_keys::kPairControl)) return;
    const int32_t m = gate ? gate->state : 0, n = gate ? gate->sub_state : 0;
    if (match_state && match_state->pair_rules.pair_rules) {
        // With pair rules on, the step goes on only under the strict setting, and not in gate
        // states 12/0 or 3/1. A missing gate record reads as 0/0 and so does not stop it.
        if (!match_state->pair_rules.pair_rules_strict || (m == 12 && n == 0) || (m == 3 && n == 1)) return;
    }
    const float span = field_shape ? reinterpret_cast<const float*>(field_shape)[44] : 0.0f;
    const float position = field_shape ? reinterpret_cast<const float*>(field_shape)[46] : 0.0f;
    const float direction = progress ? static_cast<float>(progress->direction) : 0.0f;
    const float half = span * kSpanFactor - position;
    const int64_t now = clock ? *clock : 0;

    // Phase step.
    const float big_l = half, big_c = direction * half;
    // Side 1 maps to +big_c and any other side to -big_c, so a positive product with b means b
    // lies on that side. With half 50 and direction -1, side 1 is at -50; a reach of -52 gives
    // 2600 and exceeds the limit of 50.
    auto sel = [&](int32_t x) { return x == 1 ? big_c : -big_c; };
    int32_t phases[2];
    for (int s = 0; s < 2; ++s) {
        const SlotPairEntry& slot = sp.slots[s];
        phases[s] = slot.phase;
        const SideGapEstimate* est = estimate_of(entity_records, slot.entity);
        float rate = 0.0f;
        if (!est || !first_float(velocities, slot.entity, &rate)) continue;  // no records: the phase stays
        const float b = est->reach;
        if (slot.phase == 0) {
            // Phase 0 lasts while the reach is beyond the limit on the slot's own side_b;
            // otherwise the slot enters phase 1.
            if (!(std::fabs(b) > big_l && sel(slot.side_b) * b > 0.0f)) phases[s] = 1;
        } else if (slot.phase == 1) {
            // Phase 1 becomes 2 once the reach is in side_a's half and the rate points further
            // that way. It falls back to 0 when the reach is past the limit on side_c and still
            // heading outward. The first test wins if both hold.
            const float a = sel(slot.side_a);
            if ((b > 0.0f) == (a > 0.0f) && a * rate > 0.0f)
                phases[s] = 2;
            else if (std::fabs(b) > big_l && sel(slot.side_c) * b > 0.0f && sel(slot.side_c) * rate > 0.0f)
                phases[s] = 0;
        } else if (slot.phase == 2) {
            if (std::fabs(b) > big_l && (sel(slot.side_a) * b > 0.0f || sel(slot.side_c) * b > 0.0f)) phases[s] = 0;
        }
    }
    // One message carries both phases, so a change in either slot posts the pair. The code below
    // keeps reading the old phases from sp.
    if (phases[0] != sp.slots[0].phase || phases[1] != sp.slots[1].phase)
        post<SlotPhaseMessage>(sink, phases[0], phases[1], now);

    // Side step.
    const float target_b = half * direction;
    float dist[2];
    for (int s = 0; s < 2; ++s) {
        const uint8_t e = sp.slots[s].entity;
        // Distance to side 1's coordinate after half a second at the present rate: position 40,
        // rate 10 and target 50 give |40 + 5 - 50| = 5. Entities without an element count as
        // position 0 and rate 0.
        dist[s] = std::fabs(first_float_or_zero(positions, e) + first_float_or_zero(velocities, e) * kLookahead - target_b);
    }
    // The slot nearer to that coordinate gets side 1 as its side_c and the other gets side 2; a
    // tie gives side 1 to slot 1.
    const int32_t c0 = dist[1] <= dist[0] ? 2 : 1, c1 = dist[1] <= dist[0] ? 1 : 2;
    const int32_t a0 = sp.slots[0].side_b == 1 ? 2 : 1, a1 = sp.slots[1].side_b == 1 ? 2 : 1;
    if (sp.slots[0].side_a != a0 || sp.slots[1].side_a != a1 || sp.slots[0].side_c != c0)
        post<SlotSideMessage>(sink, a0, a1, c0, c1);

    // Mode decision for slot 1 with the target t_used.
    const float v_span = span * kSpanFactor;
    // The rules run in order and the first that applies wins, so moving one changes the result.
    // With flag_c clear, target 3 and count 2 give mode 2 before the phase is looked at; target 3,
    // count 3, phase 0 and peak target 3 give the fallback, 3.
    auto decide = [&](int32_t t_used) -> int32_t {
        const SlotPairEntry& s1 = sp.slots[1];
        auto fallback_mode = [&]() { return s1.peak_target > 0 ? 3 : 0; };
        if (s1.peak_target == 0 && sp.flag_c) return 4;
        if (t_used > s1.count) return 2;
        if (s1.phase == 0) return fallback_mode();
        // Mode 4 holds itself: slot 1 leaves it only through the rules above, when the target
        // passes the count or the phase returns to 0.
        if (s1.mode == 4) return 4;
        if (s1.side_c == s1.side_a && t_used > 0 && s1.mode == 2) return 4;
        if (const SideGapEstimate* est = estimate_of(entity_records, s1.entity)) {
            const float g = s1.side_c == 1 ? est->offset_1 : (s1.side_c == 2 ? est->offset_2 : 0.0f);
            if (g > kModeLimit) return 4;
        }
        const bool preferred = rules && rules->has_preferred && rules->preferred_side == s1.side_c;
        const float a = event_ring ? event_ring->average_delay(s1.side_c, now) : event_ring_constants::kDelayCap;
        if (a < kDelayLimit && preferred) return 4;
        double t_number = 0.0;
        const bool has_t = context_number(context, context_keys::kPairReachTime, &t_number);
        const float t = static_cast<float>(t_number);
        if (has_t && rules) {
            // With t * v_span = 2, reach_z = -3 and reach_x = 1, rz is -1 and the length about
            // 1.41, under 1.5, so the mode is 4.
            const float rz = t * v_span + rules->reach_z;
            if (std::sqrt(rules->reach_x * rules->reach_x + rz * rz) < kReachRadius) return 4;
        }
        if ((side_key && rules && *side_key != rules->side_key) || context_flag(context, context_keys::kPairSideSwitch))
            return fallback_mode();
        const uint8_t k = context_entity(context, context_keys::kPairGapEntity);
        float coordinate = 0.0f;
        if (k != kNoEntity && first_float(positions, k, &coordinate)) {  // without the entity the rule is skipped
            const float y = (position - v_span) * t;
            // The gap is turned into seconds and compared with the average delay: a gap of 4 gives
            // 4 * 0.2 + 0.1 = 0.9, which reaches an average of 0.8 and yields mode 4.
            if (std::fabs(coordinate - y) * kGapScale + kGapBias >= a) return 4;
        }
        return fallback_mode();
    };
    auto own_delay = [&](uint8_t e) {
        const SideGapEstimate* est = estimate_of(entity_records, e);
        return est ? est->own_delay : 0.0f;
    };
    const bool active = event_ring && event_ring->valid;

    // Membership of the participant lists.
    bool hit = false;
    if (participants) {
        const bool by_entity = match_state && match_state->pair_rules.list_by_entity != 0;
        // The progress record keeps its focus as an id; ids of entities (0 to 127) name them.
        const int32_t fid = progress ? progress->focus_player_id : -1;
        const uint8_t focus = fid >= 0 && fid < kNoEntity ? static_cast<uint8_t>(fid) : kNoEntity;
        hit = list_hit(participants->a, by_entity, e0, e1, focus) || list_hit(participants->b, by_entity, e0, e1, focus);
    }
    if (hit && enabled) {
        // Quiet mode step: each slot keeps its own target and flags.
        const int32_t new0 = active ? sp.slots[0].mode : 0;
        const int32_t new1 = active ? decide(sp.slots[1].target) : 0;
        // Slot 0 keeps its mode while the event ring is valid, and both modes drop to 0 when it is
        // not. A change in either slot posts an update for both.
        if (new0 != sp.slots[0].mode || new1 != sp.slots[1].mode) {
            const int32_t modes[2] = {new0, new1};
            for (int s = 0; s < 2; ++s) {
                const SlotPairEntry& slot = sp.slots[s];
                post<SlotUpdateMessage>(sink, s, modes[s], slot.target, slot.flag_b != 0, slot.flag_a != 0,
                                        own_delay(slot.entity));
            }
        }
        return;
    }
    // The flag message goes out on each step that gets here until the pair time is set. Its own
    // apply does nothing, so it does not set that time itself.
    if (sp.pair_time == kTimeUnset) {
        post<FlagMessage>(sink, true);
        return;
    }
    // Without timing parameters the delay is 0 and the full step may run as soon as the clock
    // reaches the pair time.
    const int64_t delay = saturating_cast<int64_t>(timing ? timing->p20 * kTicksPerSecond : 0.0f);
    if (now < sp.pair_time + delay) return;
    // Full mode step.
    int32_t t_used = 0, new0 = 0, new1 = 0;
    bool fa = false, fb = false;
    if (active) {
        t_used = sp.slots[0].target > sp.slots[1].target ? sp.slots[0].target : sp.slots[1].target;
        fa = sp.slots[0].flag_a != 0;
        fb = sp.slots[0].flag_b != 0;
        // Records 2 to 4 have no layout the controller reads; record 6 is the gate.
        const void* const named[4] = {nullptr, nullptr, nullptr, gate};
        const int32_t smaller = sp.slots[0].count < sp.slots[1].count ? sp.slots[0].count : sp.slots[1].count;
        int32_t out_a = 0, out_b = 0;
        // The shared target and flags go in by pointer and may come back changed, so this call has
        // to precede both mode decisions, which use t_used.
        EventRing::choose_response(context, sp, entity_records, *event_ring, now, match_state, *this, named, smaller,
                                   &t_used, &fa, &fb, &out_a, &out_b);
        new0 = EventRing::average_delay_for_entity(sp.slots[0].mode, context, 0, sp, side_key, *event_ring,
                                                   estimate_of(entity_records, e0), now, t_used, v_span, *this);
        new1 = decide(t_used);
    }
    if (gate && gate->state == 3) fb = false;
    const int32_t modes[2] = {new0, new1};
    for (int s = 0; s < 2; ++s) {
        const SlotPairEntry& slot = sp.slots[s];
        // Both slots get the same target and flags, but a slot is posted only when something
        // differs from its record. The constructor takes flag_b before flag_a; both are bool, so
        // swapping them would compile unnoticed.
        if (t_used != slot.target || fa != (slot.flag_a != 0) || fb != (slot.flag_b != 0) || modes[s] != slot.mode)
            post<SlotUpdateMessage>(sink, s, modes[s], t_used, fb, fa, own_delay(slot.entity));
    }
}
