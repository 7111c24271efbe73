/*
 * Creates pooled moves, publishes their changes and drives the simplest ones from a single clip. A
 * move finds its source once, when it is created, by the hash of its name; a source registered
 * later does not reach moves that already exist. The source fills the move's output block, and the
 * clip yaw is mixed from the layers found there.
 */
#include "game/sim/anim/playback_move.h"

#include <cstring>

#include "game/sim/anim/anim_library.h"
#include "script/binding/hash.h"

MoveNotifyFn g_move_notify = nullptr;

void PlaybackMove::notify(PlaybackMove* move) {
    if (!move) return;
    // The count rises even with no callback installed.
    ++move->notify_count;
    if (g_move_notify) g_move_notify(move);
}

YawPair PlaybackMove::clip_yaw_at_phase(const AnimLibrary* library, const PlaybackMove* move, float phase) {
    if (!move->desc.clip_yaw || !library) return YawPair{};
    float a = 0.0f;
    const int32_t n = std::min(move->output.layer_count, MoveOutput::kMaxLayers);
    // Layers are applied from last to first, so layer 0 has the final say. With yaw 0.4 at weight
    // 1 in layer 1 and yaw 0.8 at weight 0.25 in layer 0, `a` goes from 0 to 0.4 to 0.5.
    for (int32_t i = n - 1; i >= 0; --i) {
        const MoveClipLayer& layer = move->output.layers[i];
        const AnimClip* clip = library->clip_by_hash(layer.clip_hash);
        if (!clip) continue;  // an unknown clip adds no yaw
        float sample[4];
        AnimClip::sample_root(clip, static_cast<float>(layer.speed_factor) * phase * clip->duration(), sample);
        a += (sample[3] - a) * layer.weight;
    }
    return yaw_of_angle(a);
}

bool MotionSourceRegistry::add(const char* name, MotionSource* source) {
    const uint32_t h = hash_name_lower32(name);
    // A known name gets its source replaced even when the registry is full.
    for (int32_t i = 0; i < count_; ++i)
        if (hashes_[i] == h) {
            sources_[i] = source;
            return true;
        }
    if (count_ >= kCapacity) return false;
    hashes_[count_] = h;
    sources_[count_++] = source;
    return true;
}

MotionSource* MotionSourceRegistry::find(uint32_t name_hash) const {
    for (int32_t i = 0; i < count_; ++i)
        if (hashes_[i] == name_hash) return sources_[i];
    return nullptr;
}

void ClipMotionSource::update(const AnimLibrary* library, int64_t, int64_t, const MoveDescription&, MoveOutput& output,
                              int32_t state) {
    const AnimClip* clip = library ? library->clip_by_hash(clip_hash) : nullptr;
    output.layer_count = 1;
    output.layers[0] = MoveClipLayer{clip_hash, 1, 1.0f};
    output.use_a = 0;
    output.duration_b = clip ? clip->duration() : 0.0f;
    if (!clip && state == kMoveStarted) anim_report("move names a clip the library does not hold", clip_hash);
}

void ClipMotionSource::root_motion(float displacement[2], const AnimLibrary* library, float from_phase, float to_phase,
                                   const MoveDescription&, int32_t, float* angle) {
    displacement[0] = displacement[1] = 0.0f;
    *angle = 0.0f;
    const AnimClip* clip = library ? library->clip_by_hash(clip_hash) : nullptr;
    if (!clip) return;
    float a[4], b[4];
    // The step is the difference of two positions on the root track. Phases 0.9 to 0.1 therefore
    // give the motion backwards, not a step across the loop end.
    AnimClip::sample_root(clip, from_phase * clip->duration(), a);
    AnimClip::sample_root(clip, to_phase * clip->duration(), b);
    displacement[0] = b[0] - a[0];
    displacement[1] = b[2] - a[2];
    *angle = b[3] - a[3];
}

PlaybackMove* create_playback_move(RefNodePool* pool, const MotionSourceRegistry* sources, const char* name,
                                   const MoveDescription* desc) {
    if (!pool || pool->node_size() < PlaybackMove::kNodeSize) return nullptr;
    auto* move = static_cast<PlaybackMove*>(pool->take());
    if (!move) return nullptr;
    // The node is zeroed; the description gets its "not given" defaults before any copy.
    new (&move->desc) MoveDescription();
    new (&move->item) PlaybackItem();
    move->base_yaw = move->absolute_yaw = move->delta_yaw = move->relative_yaw = YawPair{};
    // At most 63 characters are copied, so the zeroed last byte stays as terminator. The hash is
    // taken from this cut name.
    std::strncpy(move->name, name ? name : "", sizeof move->name - 1);
    move->name_hash = hash_name_lower32(move->name);
    move->source = sources ? sources->find(move->name_hash) : nullptr;
    if (desc) move->desc = *desc;
    move->state = kMoveNew;
    PlaybackMove::notify(move);
    return move;
}
