/*
 * Plays animation moves on a tick timeline and derives a character's position and yaw from them.
 * Requested moves wait in a pending list; update() puts them into a tick-ordered schedule, and
 * start_move() turns the due ones into the newest entry of a ring. update() then cuts its time
 * span into segments at blend and cycle ends, and in each steps the blend weights first, then
 * phases and root motion, after which the newest move sets the position. Pending, scheduled and
 * ring entries each hold one pool reference to their move, given back when the entry goes.
 */
#include "game/sim/anim/playback_controller.h"

#include <algorithm>
#include <climits>

#include "game/sim/anim/anim_library.h"

using anim_time::seconds;
using anim_time::ticks;

namespace {

// Segments of one update are bounded so that no data can keep an update from ending; every
// segment normally advances time or retires a loop, so this is far above any real count.
constexpr int32_t kMaxSegments = 4096;

float fit(float t, float duration, bool looping) { return fit_clip_time(t, duration, looping); }

}  // namespace

PlaybackController::~PlaybackController() {
    // cancel_all() leaves the ring alone, so the references of the ring's moves are released
    // separately.
    cancel_all();
    for (int32_t k = 0; k < count; ++k) pool_release(entry(k).move);
    count = 0;
}

// Refreshes the output that durations and clip layers are read from. start_move() needs it before
// it looks at either, and update() repeats it for unfinished moves in every segment.
void PlaybackController::update_source(PlaybackMove* m) const {
    if (m->source)
        m->source->update(library, source_tick(0), source_tick(1), m->desc, m->output, m->state);
    else
        m->output.duration_a = m->output.duration_b = 0.0f;  // nothing to play: the move finishes
}

bool PlaybackController::request_move(PlaybackMove* move, uint8_t flag) {
    if (!move) return false;
    // A refused move is marked cancelled and its watchers are told, but no reference is taken, so
    // there is none to give back.
    if (pending_count >= kListCapacity) {
        move->state = kMoveCancelled;
        PlaybackMove::notify(move);
        anim_report("pending move list full", move->name_hash);
        return false;
    }
    move->state = kMoveRequested;
    PlaybackMove::notify(move);
    pool_retain(move);
    pending[pending_count++] = Pending{move, flag};
    return true;
}

bool PlaybackController::schedule_move(PlaybackMove* move, int64_t tick) {
    if (!move) return false;
    int32_t i = 0;
    while (i < scheduled_count && scheduled[i].tick < tick) ++i;
    // A new move displaces those planned for the same or a later tick. With moves at 10, 20 and
    // 30, one for 20 cancels the last two and leaves 10 and 20. The list thus stays in ascending
    // order, and update() need look only at its front.
    for (int32_t j = i; j < scheduled_count; ++j) {
        PlaybackMove::cancel(scheduled[j].move);
        pool_release(scheduled[j].move);
    }
    scheduled_count = i;
    // The list can be full here only if every entry is earlier than the new move, so a refusal has
    // cancelled nothing.
    if (scheduled_count >= kListCapacity) {
        move->state = kMoveCancelled;
        PlaybackMove::notify(move);
        anim_report("scheduled move list full", move->name_hash);
        return false;
    }
    pool_retain(move);
    scheduled[scheduled_count++] = Scheduled{move, tick};
    return true;
}

void PlaybackController::drop_oldest() {
    if (count <= 0) return;
    MoveRingEntry& oldest = entry(0);
    if (PlaybackMove* m = oldest.move) {
        PlaybackMove::cancel(m);
        pool_release(m);
    }
    // Entries are cleared in place and only head moves on, so the others keep their addresses,
    // which their blend pointers rely on.
    oldest = MoveRingEntry{};
    // The next entry becomes the oldest and has nothing beneath it to blend from, so it counts as
    // fully blended.
    if (count > 1) entry(1).blend = nullptr;
    --count;
    head = (head + 1) % kRingSize;
}

// Empties the two waiting lists. Moves already in the ring play on.
void PlaybackController::cancel_all() {
    for (int32_t i = 0; i < scheduled_count; ++i) {
        PlaybackMove::cancel(scheduled[i].move);
        pool_release(scheduled[i].move);
    }
    scheduled_count = 0;
    for (int32_t i = 0; i < pending_count; ++i) {
        PlaybackMove::cancel(pending[i].move);
        pool_release(pending[i].move);
    }
    pending_count = 0;
}

// The blend weight of the newest move: 0 for an empty ring, 1 when it has no running blend.
float PlaybackController::current_value() const {
    if (count <= 0) return 0.0f;
    const MoveRingEntry& e = entry(count - 1);
    if (!e.blend) return 1.0f;
    return std::clamp(e.blend->weight, 0.0f, 1.0f);
}

// update() passes the start of the segment, the end of the whole update, the requested tick and
// the move's sync request. The steps depend on their order: the source must be updated before the
// duration is read, and the blend settled before the start phase.
int32_t PlaybackController::start_move(PlaybackMove* m, const int64_t* now_p, const int64_t* end_p,
                                       const int64_t* scheduled_p, const SyncRequest* sync) {
    const int64_t now_t = *now_p, end_t = *end_p, sched = *scheduled_p;
    const MoveDescription& d = m->desc;
    // 1. A replacing move clears the ring.
    if (d.transition == kTransitionReplace) {
        // With the ring emptied, the move below finds no predecessor: it starts without a blend,
        // with sequence 0 and, unless its description sets a yaw, with the controller's.
        for (int32_t k = 0; k < count; ++k) {
            MoveRingEntry& e = entry(k);
            if (e.move) {
                PlaybackMove::cancel(e.move);
                pool_release(e.move);
            }
            e = MoveRingEntry{};
        }
        head = count = 0;
        reset_flag = 1;
    }
    // 2, 3. Room, then the new newest entry.
    if (count == kRingSize) drop_oldest();
    // Read after room was made and before count grows, while the last entry is still the previous
    // newest move.
    PlaybackMove* prev = count > 0 ? entry(count - 1).move : nullptr;
    const int32_t prev_sequence = count > 0 ? entry(count - 1).sequence : -1;
    ++count;
    MoveRingEntry& slot = entry(count - 1);
    slot = MoveRingEntry{};
    if (prev) {
        prev->state = kMoveSuperseded;
        PlaybackMove::notify(prev);
    }
    // 4. Base yaw and position.
    if (!is_unset(d.yaw))
        m->base_yaw = YawPair{d.yaw[0], d.yaw[1]};
    else
        m->base_yaw = prev ? prev->absolute_yaw : yaw;
    // Without a position of its own, the move continues from where the controller stands.
    if (!is_unset(d.position)) {
        m->position[0] = d.position[0];
        m->position[1] = d.position[1];
    } else {
        m->position[0] = position[0];
        m->position[1] = position[1];
    }
    // 5. Timing.
    m->phase = m->previous_phase = m->start_phase = 0.0f;
    // The move counts as already played to the end of this update. The time since its start goes
    // into the start phase below instead, so update() does not step that time a second time.
    m->last = end_t;
    m->carried_velocity[0] = carried_velocity[0];
    m->carried_velocity[1] = carried_velocity[1];
    m->velocity[0] = m->velocity[1] = 0.0f;
    m->root_scale[0] = m->root_scale[1] = d.root_motion_scale;
    m->rate = d.rate;
    m->extra = d.extra;
    m->loop_count = 0;
    m->loop_limit = 0;
    m->loop_forever = 0;
    m->start_tick = sched;
    // 6.
    m->state = kMoveStarted;
    PlaybackMove::notify(m);
    update_source(m);
    if (!m->source) anim_report("move has no motion source", m->name_hash);
    // 7, 8. Cue mark and loops from the clips.
    m->cue = 0;
    // The reported layer count is capped to the size of the layers array.
    const int32_t layers = std::min(m->output.layer_count, MoveOutput::kMaxLayers);
    for (int32_t i = 0; i < layers && library; ++i)
        if (library->cue_mark(library->clip_id(m->output.layers[i].clip_hash))) m->cue = 1;
    const AnimClip* first = layers > 0 && library ? library->clip_by_hash(m->output.layers[0].clip_hash) : nullptr;
    // The first layer alone decides about looping. Without a looping clip the limit is 1, and the
    // move ends with its first cycle.
    if (d.loop_by_clip && first && first->looping()) {
        m->loop_forever = 1;
        m->loop_limit = INT32_MAX;
    } else {
        m->loop_limit = 1;
    }
    m->sync = 1;
    const float duration = m->duration();
    m->duration_at_start = duration;
    // 9, 10. Blend time.
    float b = d.blend_length;
    if (b == kUnsetBlendLength) b = d.transition == kTransitionSync ? kDefaultSyncBlendUnits : kDefaultBlendUnits;
    b *= kClipUnitSeconds;
    if (d.transition == kTransitionReplace) {
        // Set before the blend is dropped for want of a predecessor, so a replacing move opens a
        // reset window of full blend length although it does not blend.
        reset_window[0] = now_t;
        reset_window[1] = anim_time::add_ticks(now_t, ticks(b));
    }
    if (!prev) b = 0.0f;
    if (b != 0.0f) {
        // With a sync tick the blend is fitted to end there, within one clip unit and the wanted
        // length. Otherwise a late start shortens it: 0.2 s begun 0.05 s late becomes 0.15 s, but
        // not less than one clip unit, or the full length if that is shorter.
        if (sync && sync->on)
            b = std::min(std::max(seconds(sync->tick) - seconds(now_t), kClipUnitSeconds), b);
        else if (sched < now_t)
            b = std::max(b - seconds(now_t - sched), std::min(b, kClipUnitSeconds));
        slot.record = BlendRecord{now_t, b, 0.0f, d.transition};
        // The pointer leads into the entry's own record, so an entry with a running blend must not
        // be copied to another place.
        slot.blend = &slot.record;
        if (d.transition == kTransitionSync) {
            // update() holds the move at its phase until the window ends, so a synced move begins
            // to advance when its blend is over.
            m->sync_window = 1;
            m->sync_window_end = anim_time::add_ticks(now_t, ticks(b));
        }
    } else {
        m->sync_window = 0;
    }
    // 11. Start phase, moved on by the offset and by a late start.
    const bool looping = m->loop_forever != 0;
    // Lateness counts from when the move begins to advance: the end of the sync window, or else
    // its start tick.
    const int64_t reference = m->sync_window ? m->sync_window_end : m->start_tick;
    const float late = end_t > reference ? seconds(end_t - reference) * m->rate : 0.0f;
    const float offset = d.start_offset_factor * d.start_offset_length + late;
    const float p0 = d.start_phase;
    if (offset != 0.0f && duration > 0.0f) {
        // previous_phase leaves out the late part, so the two phases span it. With a duration of 2
        // s, start phase 0.25, no offset and 0.1 s late at rate 1, the phase is 0.6 / 2 = 0.3 and
        // previous_phase 0.25.
        m->phase = fit(p0 * duration + offset, duration, looping) / duration;
        m->previous_phase = fit(p0 * duration + offset - late, duration, looping) / duration;
    } else {
        m->phase = m->previous_phase = p0;
    }
    // 12. Yaw, and absolute root motion up to the start phase.
    m->absolute_yaw = m->base_yaw;
    m->delta_yaw = YawPair{};
    if (d.absolute && m->source) {
        float disp[2] = {0.0f, 0.0f};
        float angle = 0.0f;
        // The move's position is carried to the start phase, as if the clip had played from its
        // beginning. The angle is not used, since the yaw is read from the clip in step 14.
        m->source->root_motion(disp, library, 0.0f, m->phase, d, m->state, &angle);
        m->position[0] += disp[0] * m->root_scale[0];
        m->position[1] += disp[1] * m->root_scale[0];
    }
    // 13.
    if (end_t > m->start_tick && duration > 0.0f)
        m->phase_at_start = fit(duration * m->phase - seconds(end_t - m->start_tick) * m->rate, duration, looping) / duration;
    else
        m->phase_at_start = m->phase;
    // 14.
    m->delta_yaw = PlaybackMove::clip_yaw_at_phase(library, m, m->phase);
    m->position_at_start[0] = m->position[0];
    m->position_at_start[1] = m->position[1];
    m->carried_at_start[0] = m->carried_velocity[0];
    m->carried_at_start[1] = m->carried_velocity[1];
    m->relative_yaw = yaw_mul(yaw, yaw_inverse(m->delta_yaw));
    m->absolute_yaw = yaw_mul(m->base_yaw, m->delta_yaw);
    // 15.
    pool_retain(m);
    slot.move = m;
    // The numbering goes up by one per move and restarts at 0 when there is no previous move.
    slot.sequence = prev ? prev_sequence + 1 : 0;
    PlaybackMove::notify(m);
    if (listener) listener->move_started(m);
    return 0;
}

void PlaybackController::update() {
    int64_t t = now;
    // When dt comes to no ticks the loop below does not run: pending moves are still scheduled,
    // but none starts.
    const int64_t end = anim_time::add_ticks(t, ticks(dt));
    // 1, 2.
    if (count == 1) entry(0).sequence = 0;
    for (int32_t i = 0; i < pending_count; ++i) {
        PlaybackMove* m = pending[i].move;
        // The schedule takes its own reference, so the pending ones can all be released
        // afterwards.
        if (m->state != kMoveFinished) schedule_move(m, m->desc.requested_tick);
    }
    for (int32_t i = 0; i < pending_count; ++i) pool_release(pending[i].move);
    pending_count = 0;

    for (int32_t segments = 0; t < end; ++segments) {
        // 3.1 Due moves, in tick order.
        while (scheduled_count > 0 && scheduled[0].tick <= end) {
            // Due means by the end of the whole update, not of the segment, so a move starts up to
            // one update early in the loop and start_move() works out its lateness. It leaves the
            // list before the listener is called, and the list's reference is kept until the start
            // is done.
            PlaybackMove* m = scheduled[0].move;
            for (int32_t j = 1; j < scheduled_count; ++j) scheduled[j - 1] = scheduled[j];
            --scheduled_count;
            if (m->state != kMoveFinished) {
                const int64_t requested = m->desc.requested_tick;
                const SyncRequest sync = m->desc.sync;
                start_move(m, &t, &end, &requested, &sync);
            }
            pool_release(m);
        }
        // 3.2 Sources, and the ends of the running blends.
        int64_t seg = end;
        bool blend_done[kRingSize] = {};
        for (int32_t k = 0; k < count; ++k) {
            PlaybackMove* m = entry(k).move;
            if (m && m->state < kMoveFinished) update_source(m);
        }
        for (int32_t k = 0; k < count; ++k) {
            const MoveRingEntry& e = entry(k);
            if (!e.blend) continue;
            // A weight of 0.25 in a 0.4 s blend leaves 0.3 s, and the segment ends no later than
            // that.
            const int64_t residue = ticks((1.0f - e.blend->weight) * e.blend->duration);
            // A blend with less than a tick left completes in this segment instead of holding it.
            if (residue <= 0) blend_done[k] = true;
            seg = std::min(seg, anim_time::add_ticks(e.blend->last, residue));
        }
        // 3.3 Cycle ends.
        int64_t cycle_end[kRingSize];
        bool empty_clip[kRingSize] = {};
        for (int32_t k = 0; k < count; ++k) {
            cycle_end[k] = INT64_MAX;
            PlaybackMove* m = entry(k).move;
            // Finished moves and those with a rate of zero or less keep INT64_MAX, so they never
            // cut a segment short. The negated comparison also catches a NaN rate.
            if (!m || m->state >= kMoveFinished || !(m->rate > 0.0f)) continue;
            const float d = m->duration();
            if (!(d > 0.0f)) {
                empty_clip[k] = true;  // nothing to play: finishes when it is stepped
                continue;
            }
            // The rest of the cycle in real time: 2 s at phase 0.75 and rate 2 leaves 0.5 / 2 =
            // 0.25 s.
            int64_t ce = anim_time::add_ticks(m->last, ticks((d - d * m->phase) / m->rate));
            // A whole cycle shorter than a tick still takes one tick.
            if (ce <= m->last && m->phase <= 0.0f) ce = anim_time::add_ticks(m->last, 1);
            cycle_end[k] = ce;
            // A held move stops at its last frame without a loop to count, so its end need not
            // split the update.
            if (!m->desc.hold_last_frame) seg = std::min(seg, ce);
        }
        // 3.4
        if (segments >= kMaxSegments) seg = end;
        // A blend or move that was last stepped before t can place the segment's end before t;
        // time still must not run backwards.
        const int64_t new_now = std::max(t, seg);
        // 3.5 Blend weights.
        for (int32_t k = 0; k < count; ++k) {
            MoveRingEntry& e = entry(k);
            if (!e.blend) continue;
            BlendRecord& r = *e.blend;
            if (blend_done[k]) {
                r.weight = 1.0f;
            } else if (r.duration > kMinBlendSeconds) {
                // The curve is indexed by depth, 0 for the newest entry. With a factor of 1, a
                // step of 0.1 s in a 0.4 s blend adds 0.25.
                r.weight = std::min(r.weight + seconds(new_now - r.last) * kBlendDepthCurve[count - 1 - k] / r.duration, 1.0f);
                if (r.weight > kBlendSnapWeight) r.weight = 1.0f;
            } else {
                r.weight = 1.0f;
            }
            r.last = new_now;
            // A null blend is the mark of a fully blended entry, which step 3.9 looks for.
            if (r.weight >= 1.0f) e.blend = nullptr;
        }
        // 3.6 Moves.
        float disp[kRingSize][2] = {};
        for (int32_t k = 0; k < count; ++k) {
            PlaybackMove* m = entry(k).move;
            // A move started in this update has its last tick at the update's end, so it is passed
            // over in the earlier segments.
            if (!m || m->state >= kMoveFinished || m->last > seg) continue;
            float elapsed, adv;
            if (m->sync_window) {
                // Only time after the sync window counts. With the window ending at 1.0 s, a step
                // from 0.9 s to 1.2 s advances by 0.2 s times the rate.
                elapsed = seconds(seg - std::max(m->sync_window_end, m->last));
                adv = elapsed < 0.0f ? 0.0f : m->rate * elapsed;
            } else {
                elapsed = seconds(seg - m->last);
                adv = m->rate * elapsed;
            }
            const float d = m->duration();
            // Timing from the start tick holds only while rate and duration are those of the
            // start. Once they differ the move goes on by adding steps, and the flag stays off
            // until the move is started again.
            if (m->rate != m->desc.rate || d != m->duration_at_start || m->sync_window) m->sync = 0;
            const float pos = m->phase * d;
            float new_pos = std::min(pos + adv, d);
            if (m->sync) {
                if (m->state == kMoveFinished) {
                    new_pos = d;
                } else {
                    const float target = static_cast<float>(m->loop_count) * d + pos;
                    // The position is worked out from the time since the start, so rounding of
                    // single steps does not add up. With d = 2, one loop done and phase 0.25,
                    // target is 2.5; if s is 2.6 the new position is 0.6. When s is behind, the
                    // move waits.
                    const float s = seconds(seg - m->start_tick) * m->rate + m->duration_at_start * m->phase_at_start;
                    new_pos = s > target ? std::min(s - target + pos, d) : pos;
                }
            }
            float new_phase = d > 0.0f ? std::min(new_pos / d, 1.0f) : 1.0f;
            float angle = 0.0f;
            if (m->source) {
                m->source->advance(adv);
                m->source->finish_step(m->desc, m->state, m->further);
                // The motion between the old and new phase, so it has to be taken before m->phase
                // is overwritten.
                m->source->root_motion(disp[k], library, m->phase, new_phase, m->desc, m->state, &angle);
            }
            disp[k][0] *= m->root_scale[0];
            disp[k][1] *= m->root_scale[0];
            // An endlessly looping absolute move reads its turn from the clip at the new phase, so
            // it does not build up over the loops; other moves add the turn of each step.
            if (m->desc.absolute && m->loop_forever)
                m->delta_yaw = PlaybackMove::clip_yaw_at_phase(library, m, new_phase);
            else
                m->delta_yaw = yaw_mul(yaw_of_angle(angle), m->delta_yaw);
            m->absolute_yaw = yaw_mul(m->base_yaw, m->delta_yaw);
            if (empty_clip[k] || !(d > 0.0f)) {
                new_phase = 1.0f;
                m->state = kMoveFinished;
                PlaybackMove::notify(m);
            } else if (seg >= cycle_end[k]) {
                // A held move stays at phase 1 without being finished.
                if (m->desc.hold_last_frame) {
                    m->loop_count = 1;
                    new_phase = 1.0f;
                } else {
                    ++m->loop_count;
                    // The segment ended at the cycle's end, so the next loop starts at exactly 0
                    // with nothing to carry over.
                    if (static_cast<int32_t>(m->loop_count) < m->loop_limit) {
                        new_phase = 0.0f;
                    } else {
                        m->state = kMoveFinished;
                        PlaybackMove::notify(m);
                        new_phase = 1.0f;
                    }
                }
            }
            m->previous_phase = m->phase;
            m->phase = new_phase;
            m->last = seg;
            // Velocity is per second of clip time, since adv includes the rate: 0.2 units in 0.1 s
            // at rate 2 gives 1, not 2. Without an advance there is nothing to divide by.
            if (adv > 0.0f) {
                m->velocity[0] = disp[k][0] / adv;
                m->velocity[1] = disp[k][1] / adv;
                clamp_planar_speed(m->velocity);
            } else {
                m->velocity[0] = m->velocity[1] = 0.0f;
            }
        }
        for (int32_t k = 0; k < count; ++k) PlaybackMove::notify(entry(k).move);
        // 3.7 The newest move carries the character.
        if (PlaybackMove* m = newest_move()) {
            // Older moves do not shift the character, even while the blend is still running. As
            // the controller's position is overwritten from the move, a value set on it from
            // outside lasts only until here.
            m->position[0] += disp[count - 1][0];
            m->position[1] += disp[count - 1][1];
            position[0] = m->position[0];
            position[1] = m->position[1];
            yaw = m->absolute_yaw;
            carried_velocity[0] = m->carried_velocity[0];
            carried_velocity[1] = m->carried_velocity[1];
        }
        // 3.8
        clamp_planar_speed(carried_velocity);
        // 3.9 Everything older than a fully blended move goes.
        for (int32_t k = count - 1; k >= 1; --k)
            if (!entry(k).blend) {
                // With four entries and entry 2 fully blended, the two oldest are dropped and that
                // entry becomes entry 0. The indices have then changed, so the search stops.
                for (int32_t n = 0; n < k; ++n) drop_oldest();
                break;
            }
        t = new_now;
    }
}
