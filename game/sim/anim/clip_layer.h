#pragma once
// A clip layer: up to four clips of one character played at once on top of its whole-body motion,
// each blending in and fading out over time under timed commands. Clips are 512-byte nodes of an
// RefNodePool. The owner sets `now` and `dt` before each advance.
#include <cstdint>

#include "game/sim/anim/anim_time.h"
#include "game/sim/anim/ref_node_pool.h"

class AnimLibrary;
class ClipSampler;
class PlaybackController;
struct PlaybackMove;

enum : int32_t {
    kLayerClipPlaying = 2,
    kLayerClipStopped = 3,
};

// Fade modes of a clip: what happens to the clips below it.
enum : uint32_t {
    kFadeOlderWhenFull = 0,
    kFadeOlderAtStart = 1,
    kCutOlderWhenFull = 2,
};

struct LayerClipTiming {
    int64_t started;
    int64_t last;
    float weight;
    float weight_rate;  // weight per second: positive blends in, negative fades out
    float duration;     // seconds
    int32_t clip_id;
    float play_rate;
    float time;
    float previous_time;
};

struct LayerClip {
    RefNodePool* pool;
    int32_t refs;
    char clip_name[64];
    char binding_name[64];
    int64_t start_tick;  // -1 unset
    int64_t stop_tick;   // -1 none
    float rate;
    float start_offset;  // clip units
    uint32_t fade_mode;
    int8_t blend_length;  // clip units
    uint8_t loop;
    LayerClipTiming timing;
    ClipSampler* sampler;
    int32_t state;
    uint32_t name_hash;
    int32_t notify_count;

    static constexpr size_t kNodeSize = 512;
    static void notify(LayerClip* clip);
};
static_assert(sizeof(LayerClip) <= LayerClip::kNodeSize);

using LayerClipNotifyFn = void (*)(const LayerClip* clip);
extern LayerClipNotifyFn g_layer_clip_notify;

// The clip factory: a free node with the clip name, the default binding name, start and stop tick
// -1, rate 1, offset 0, fade mode 0, blend length 4 units, no loop; notified. Null when the pool
// is empty.
LayerClip* create_layer_clip(RefNodePool* pool, const char* clip_name);

struct LayerSlot {
    const void* binding;  // the binding table's record of the clip's binding name, or null
    float output_weight;
    int32_t generation;
};

struct LayerCommand {
    int64_t tick;
    LayerClip* clip;
    uint8_t kind;   // 0 starts the clip, anything else fades
    int32_t value;  // fade length in clip units
};

// Records by the lower-case name hash of a binding name.
class LayerBindingTable {
public:
    virtual ~LayerBindingTable() = default;
    virtual const void* find(uint32_t name_hash) const = 0;
};

class LayerListener {
public:
    virtual ~LayerListener() = default;
    virtual void clip_started(LayerClip* clip) = 0;
    virtual void release() = 0;
};

class ClipLayer {
public:
    static constexpr int32_t kMaxClips = 4;
    static constexpr int32_t kMaxCommands = 32;

    virtual ~ClipLayer();
    virtual void advance();

    // Queues a fade of the clip (all clips when null) over `value` clip units, at once.
    bool enqueue_fade(int32_t value, LayerClip* clip);
    // Goes after every command at its tick, cancelling every later one; false when the queue is
    // full (the command is dropped).
    bool insert_command(const LayerCommand& command);
    void start_clip(LayerClip* clip, int64_t seg_now, int64_t end, int64_t tick);
    void remove_clip(int32_t j);
    void bind_clip(LayerClip* clip, int32_t j);
    void fade_all(int32_t value);
    void clear_commands();
    void reset();

    int32_t limit = kMaxClips;
    int32_t clip_count = 0;
    LayerClip* clips[kMaxClips] = {};
    int32_t slot_count = 0;
    LayerSlot slots[kMaxClips] = {};
    int64_t now = 0;
    float dt = 0.0f;
    PlaybackController* motion = nullptr;
    int32_t command_count = 0;
    LayerCommand commands[kMaxCommands] = {};
    const AnimLibrary* library = nullptr;
    const LayerBindingTable* bindings = nullptr;
    uint8_t snap = 0;
    uint8_t start_at_full = 0;
    LayerListener* listener = nullptr;
};

// The fade rule over x seconds: x = 0 stops the clip at once; a silent clip stays still;
// otherwise the clip fades at least at 1/x per second.
void apply_fade_rule(LayerClip* clip, float x);
