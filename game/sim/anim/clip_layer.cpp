/*
 * Plays a stack of clips whose weights and times move on with each advance(). A frame is cut into
 * segments at the ticks of queued commands; in each segment the due commands run first, then every
 * clip is stepped, and clips faded to zero are dropped. `clips` and `slots` run in parallel from
 * oldest to newest, and the fade rules depend on that order. Clips are reference-counted pool
 * nodes: the stack and each queued command naming a clip hold a reference of their own.
 */
#include "game/sim/anim/clip_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/clip_data.h"
#include "game/sim/anim/anim_library.h"
#include "game/sim/anim/playback_controller.h"
#include "script/binding/hash.h"

using anim_time::seconds;
using anim_time::ticks;

LayerClipNotifyFn g_layer_clip_notify = nullptr;

namespace {
constexpr const char* kDefaultBindingName = "default";
}

// The count goes up even when no hook is installed, so it can be used to notice changes without
// one.
void LayerClip::notify(LayerClip* clip) {
    if (!clip) return;
    ++clip->notify_count;
    if (g_layer_clip_notify) g_layer_clip_notify(clip);
}

LayerClip* create_layer_clip(RefNodePool* pool, const char* clip_name) {
    if (!pool || pool->node_size() < LayerClip::kNodeSize) return nullptr;
    auto* clip = static_cast<LayerClip*>(pool->take());
    if (!clip) return nullptr;
    // strncpy writes no terminator for a name of 63 or more characters, so the last byte must
    // already be zero in the node take() returns.
    std::strncpy(clip->clip_name, clip_name ? clip_name : "", sizeof clip->clip_name - 1);
    std::strncpy(clip->binding_name, kDefaultBindingName, sizeof clip->binding_name - 1);
    clip->start_tick = -1;
    clip->stop_tick = -1;
    clip->rate = 1.0f;
    clip->start_offset = 0.0f;
    clip->fade_mode = kFadeOlderWhenFull;
    clip->blend_length = 4;
    clip->loop = 0;
    clip->timing.clip_id = -1;
    // Hashes the stored name, so a name cut to 63 characters is hashed in its cut form, as
    // start_clip() does for its lookup.
    clip->name_hash = hash_name_lower32(clip->clip_name);
    LayerClip::notify(clip);
    return clip;
}

// Never slows a fade: over x = 0.5 a clip rising at +3 turns to -2 per second, while one already
// at -4 stays there. The clip is not removed here; advance() does that once the weight is zero and
// not rising.
void apply_fade_rule(LayerClip* clip, float x) {
    if (!clip) return;
    LayerClipTiming& t = clip->timing;
    if (x == 0.0f) {
        t.weight = 0.0f;
        t.weight_rate = 0.0f;
    } else if (t.weight == 0.0f) {
        t.weight_rate = 0.0f;
    } else {
        t.weight_rate = std::min(-1.0f / x, t.weight_rate);
    }
}

// References are given back without marking the clips stopped or notifying, unlike remove_clip().
ClipLayer::~ClipLayer() {
    clear_commands();
    for (int32_t i = 0; i < clip_count; ++i) pool_release(clips[i]);
    clip_count = slot_count = 0;
}

// Uses the ordinary queue rule, so queued commands with a tick later than kImmediateTick are
// cancelled by it.
bool ClipLayer::enqueue_fade(int32_t value, LayerClip* clip) {
    return insert_command(LayerCommand{kImmediateTick, clip, 1, value});
}

// Keeps the queue in ascending ticks, as advance() looks only at its head. With ticks 10, 20, 30
// queued, a new 20 goes behind the old one and 30 is cancelled.
bool ClipLayer::insert_command(const LayerCommand& command) {
    int32_t i = 0;
    while (i < command_count && commands[i].tick <= command.tick) ++i;
    for (int32_t j = i; j < command_count; ++j)
        if (LayerClip* c = commands[j].clip) {
            c->state = kLayerClipStopped;
            LayerClip::notify(c);
            pool_release(c);
        }
    command_count = i;
    // Tested after the cut, so cancelled commands make room; the cancellations stand even when the
    // new command is refused.
    if (command_count >= kMaxCommands) {
        anim_report("layer command queue full", command.clip ? command.clip->name_hash : 0);
        return false;
    }
    // The queue's own reference, given back when the command has run, is cancelled or is cleared.
    pool_retain(command.clip);
    commands[command_count++] = command;
    return true;
}

// Later clips move down one place, so indices held across this call go stale. The notification
// comes before the release, while the node is still held.
void ClipLayer::remove_clip(int32_t j) {
    if (j < 0 || j >= clip_count) return;
    if (LayerClip* c = clips[j]) {
        c->state = kLayerClipStopped;
        LayerClip::notify(c);
        pool_release(c);
    }
    for (int32_t i = j + 1; i < clip_count; ++i) {
        clips[i - 1] = clips[i];
        slots[i - 1] = slots[i];
    }
    --clip_count;
    clips[clip_count] = nullptr;
    slots[clip_count] = LayerSlot{};
    slot_count = clip_count;
}

// The slot must already be counted in slot_count, which is why start_clip() raises the count
// before binding.
void ClipLayer::bind_clip(LayerClip* clip, int32_t j) {
    if (j < 0 || j >= slot_count) return;
    slots[j].binding = clip && bindings ? bindings->find(hash_name_lower32(clip->binding_name)) : nullptr;
}

void ClipLayer::fade_all(int32_t value) {
    for (int32_t i = clip_count - 1; i >= 0; --i) apply_fade_rule(clips[i], static_cast<float>(value) * kClipUnitSeconds);
}

void ClipLayer::clear_commands() {
    for (int32_t i = 0; i < command_count; ++i) pool_release(commands[i].clip);
    command_count = 0;
}

void ClipLayer::reset() {
    while (clip_count > 0) remove_clip(0);
    clear_commands();
    // Makes clips started in the next advance() appear at full weight instead of blending in.
    snap = 1;
    if (listener) listener->release();
    listener = nullptr;
    // Also drops commands that were queued from within release().
    clear_commands();
    clip_count = slot_count = 0;
}

void ClipLayer::start_clip(LayerClip* clip, int64_t seg_now, int64_t end, int64_t tick) {
    if (!clip) return;
    // 1.
    const int32_t generation = clip_count > 0 ? slots[clip_count - 1].generation + 1 : 0;
    // The command may fall before the frame's end, so the clip starts ahead by the time it missed:
    // 0.1 s late at rate 2 with no offset gives a start position of 0.2 s.
    const float late = seconds(end - tick);
    const float start_pos = clip->start_offset * kClipUnitSeconds + late * clip->rate;
    // 2.
    if (clip_count >= limit) remove_clip(0);
    if (clip_count >= kMaxClips) remove_clip(0);  // a limit above the capacity still keeps four
    // The stack's reference, separate from the queue's one, which advance() releases after the
    // command.
    pool_retain(clip);
    clips[clip_count] = clip;
    slots[clip_count] = LayerSlot{nullptr, 0.0f, generation};
    ++clip_count;
    slot_count = clip_count;
    bind_clip(clip, clip_count - 1);
    clip->state = kLayerClipPlaying;
    LayerClip::notify(clip);
    // 3. Duration of the clip record; an unknown clip plays nothing.
    const int32_t id = library ? library->clip_id(hash_name_lower32(clip->clip_name)) : -1;
    const AnimClip* record = library ? library->clip(id) : nullptr;
    float duration = record ? record->duration() : 0.0f;
    if (!record) anim_report("layer clip names a clip the library does not hold", clip->name_hash);
    // A stop tick can only shorten the clip: a 3 s record stopped 1 s after seg_now lasts 1 s, and
    // a stop already past gives 0.
    if (clip->stop_tick != -1) duration = std::max(std::min(duration, seconds(clip->stop_tick - seg_now)), 0.0f);
    // 4.
    LayerClipTiming& t = clip->timing;
    const bool looping = clip->loop != 0;
    if (start_pos != 0.0f) {
        t.time = fit_clip_time(start_pos, duration, looping);
        // Takes the late part off again, so the first step spans from the start offset to the
        // current position.
        t.previous_time = fit_clip_time(start_pos - late * clip->rate, duration, looping);
    }
    // 5.
    t.duration = duration;
    t.clip_id = id;
    t.play_rate = clip->rate;
    // start_pos already covers the time up to `end`, so the step that follows in this segment sees
    // zero elapsed time.
    t.last = end;
    t.started = tick;
    // 6, 7. Blend time, and what happens to the clips below.
    float x = snap ? 0.0f : static_cast<float>(clip->blend_length) * kClipUnitSeconds;
    if (clip->fade_mode == kFadeOlderWhenFull) x *= kCrossfadeFactor;
    const int32_t n = clip_count;
    if (n >= 2) {
        if (clip->fade_mode == kFadeOlderWhenFull || clip->fade_mode == kCutOlderWhenFull) {
            // Touches only clips between the oldest and the new one that are still blending in.
            // The oldest keeps playing underneath until the new clip reaches full weight; with two
            // clips the loop does nothing.
            for (int32_t i = 1; i <= n - 2; ++i)
                if (clips[i]->timing.weight < 1.0f && clips[i]->timing.weight_rate >= 0.0f) apply_fade_rule(clips[i], x);
        } else if (clip->fade_mode == kFadeOlderAtStart) {
            for (int32_t i = 0; i <= n - 2; ++i)
                if (clips[i]->timing.weight_rate >= 0.0f) apply_fade_rule(clips[i], x);
        }
        t.weight = 0.0f;
    } else {
        t.weight = start_at_full ? 1.0f : 0.0f;
    }
    // 8. Blend in.
    if (x == 0.0f) {
        t.weight = 1.0f;
        t.weight_rate = 0.0f;
    } else if (t.weight == 1.0f) {
        t.weight_rate = 0.0f;
    } else {
        // A faster rise already set is kept; a fading clip turns upwards. x = 0.25 gives 4 per
        // second.
        t.weight_rate = std::max(1.0f / x, t.weight_rate);
    }
    // 9.
    if (listener) listener->clip_started(clip);
}

// `now` is read but not moved on; the owner does that. If dt adds no ticks the loop is skipped and
// due commands stay queued.
void ClipLayer::advance() {
    int64_t t = now;
    const int64_t end = anim_time::add_ticks(t, ticks(dt));
    PlaybackMove* move = motion ? motion->newest_move() : nullptr;
    if (clip_count == 1) slots[0].generation = 0;
    while (t < end) {
        // 1. Commands due by now; the first later one ends the segment.
        int64_t seg_end = end;
        while (command_count > 0) {
            // Only the head is examined, so a head that is not yet due holds back everything
            // behind it. A start tick set on the clip overrides the tick it was queued under.
            const LayerCommand& head = commands[0];
            int64_t effective = head.tick;
            if (head.tick == kImmediateTick)
                effective = t;
            else if (head.clip && head.clip->start_tick != -1)
                effective = head.clip->start_tick;
            if (t < effective) {
                // effective is later than t, so the segment has a positive length and the command
                // is due when the next one begins.
                seg_end = std::min(end, effective);
                break;
            }
            // A copy, because the shift below overwrites the entry `head` refers to.
            const LayerCommand cmd = head;
            for (int32_t j = 1; j < command_count; ++j) commands[j - 1] = commands[j];
            --command_count;
            if (cmd.kind == 0)
                start_clip(cmd.clip, t, end, effective);
            else if (cmd.clip)
                apply_fade_rule(cmd.clip, static_cast<float>(cmd.value) * kClipUnitSeconds);
            else
                fade_all(cmd.value);
            if (cmd.clip) {
                LayerClip::notify(cmd.clip);
                // Until here the queue's reference has kept the clip alive through the start or
                // fade and the notification.
                pool_release(cmd.clip);
            }
        }
        // 2. Every clip present now is stepped once.
        LayerClip* present[kMaxClips];
        const int32_t n = clip_count;
        // Stepping works on a copy because remove_clip() shifts the array in the middle of the
        // loop.
        std::copy(clips, clips + n, present);
        for (int32_t i = 0; i < n; ++i) {
            LayerClip* c = present[i];
            LayerClipTiming& tm = c->timing;
            tm.previous_time = tm.time;
            const float dts = std::max(seconds(seg_end - tm.last), 0.0f);
            // The sampler runs before time and weight move and receives the timing itself, so the
            // lines below build on whatever it leaves there.
            if (c->sampler) c->sampler->sample_layer_clip(library, dts, c, move, &tm);
            // Clamping lands on exactly 0 or 1, which the equality tests on the weight further
            // down need: 0.9 rising at 4 for 0.05 s becomes 1, not 1.1.
            tm.weight = std::clamp(tm.weight + tm.weight_rate * dts, 0.0f, 1.0f);
            float time = tm.time + tm.play_rate * dts;
            // A looping clip wraps, 2.5 s in a 2 s clip giving 0.5 s. Others hold their last frame
            // and stay in the stack until faded out.
            if (time >= tm.duration) {
                if (c->loop)
                    time = tm.duration > 0.0f
                               ? std::clamp(time - std::floor(time / tm.duration) * tm.duration, 0.0f, tm.duration)
                               : 0.0f;
                else
                    time = tm.duration;
            }
            tm.time = time;
            tm.last = seg_end;
            // Looked up anew, since removals earlier in this loop may have moved the clip or taken
            // it out.
            const int32_t at = static_cast<int32_t>(std::find(clips, clips + clip_count, c) - clips);
            if (at >= clip_count) continue;
            // The rate test spares a clip that has just started at weight 0 and is about to rise.
            if (tm.weight == 0.0f && !(tm.weight_rate > 0.0f)) {
                remove_clip(at);
            } else {
                LayerClip::notify(c);
                slots[at].output_weight = tm.weight;
            }
        }
        // 3. A fully-in newest clip fades or cuts the older ones.
        if (clip_count >= 2 && slots[clip_count - 1].output_weight == 1.0f) {
            const LayerClip* newest = clips[clip_count - 1];
            if (newest->fade_mode == kFadeOlderWhenFull) {
                // Clips already fading are passed over, so their fade is not set again in every
                // segment.
                for (int32_t i = 0; i < clip_count - 1; ++i)
                    if (clips[i]->timing.weight_rate >= 0.0f)
                        apply_fade_rule(clips[i], static_cast<float>(newest->blend_length) * kFadeUnitSeconds);
            } else if (newest->fade_mode == kCutOlderWhenFull) {
                // The cut clips stay in the stack until the next step finds them at zero and
                // removes them.
                for (int32_t i = 0; i < clip_count - 1; ++i) clips[i]->timing.weight = clips[i]->timing.weight_rate = 0.0f;
            }
        }
        t = seg_end;
    }
    // Cleared only after the whole frame, so every clip started in it was treated alike.
    snap = 0;
}
