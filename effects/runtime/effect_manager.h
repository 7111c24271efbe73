#pragma once
// The effect manager: plays effects under int32 handles, owns the instance pool, the callbacks,
// the per-kind renderers and the culling world, and advances and draws every play under one
// recursive lock. Handles start at 0 and wrap from the largest int32 to 0; -1 means no play.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "effects/data/effect_setting.h"
#include "effects/runtime/effect_instance.h"

class CullingWorld;
class CullingObject;
class EffectData;

// The manager's face toward the node kinds' drawing: one object per kind, owned by the manager.
class EffectKindRenderer {
public:
    virtual ~EffectKindRenderer() = default;
};

enum EffectRendererKind : int32_t {
    kEffectRendererSprite = 0,
    kEffectRendererRibbon = 1,
    kEffectRendererRing = 2,
    kEffectRendererModel = 3,
    kEffectRendererTrack = 4,
    kEffectRendererKindCount = 5,
};

class EffectManager;
using EffectRemovalCallback = void (*)(EffectManager* manager, int32_t handle, bool shutting_down);

struct EffectHandleEntry {
    int32_t handle = -1;
    EffectData* effect = nullptr;
    EffectInstanceContainer* root_container = nullptr;
    EffectInstanceGlobal* global = nullptr;
    CullingObject* culling_object = nullptr;
    bool paused = false;
    bool shown = true;
    bool auto_draw = true;
    bool removing = false;
    bool dirty = true;
    bool has_base_matrix = false;
    bool remove_requested = false;
    bool stop_root_requested = false;
    EffectRemovalCallback removal_callback = nullptr;
    EffectMat43 base_matrix{};
    EffectMat43 matrix{};
    float speed = 1.0f;
    int32_t handle_copy = -1;
    bool started = false;
    int32_t start_frame = 0;
    bool generation_enabled = true;
    bool has_colour_option = false;
    uint32_t colour_option = 0xFFFFFFFFu;

    EffectColourOption option() const { return has_colour_option ? &colour_option : nullptr; }
};
using EffectDrawSnapshot = EffectHandleEntry;

class EffectManager final : public EffectManagerInterface {
public:
    static constexpr int32_t kInstanceLimit = 2000;
    // Handles a flush erases from the live map at a time; every play that leaves leaves in the
    // flush, a batch after another.
    static constexpr int32_t kFlushBatch = 128;
    static constexpr int32_t kDefaultRandomMax = 32767;
    // One-frame steps a catch-up runs at most: a play's start frames, and the replay of a reloaded
    // play's elapsed frames. A step's work is set by the play's instances (the whole pool of 1,999
    // costs some 90 microseconds), so a catch-up the number of a script or the length of a run
    // sets stays well within a second: a minute of the effect files' timeline at the host's 60
    // frames a second. A play that has played out stops its catch-up at once.
    static constexpr int32_t kCatchUpFrameLimit = 3600;

    using AllocateFn = void* (*)(size_t size);
    using ReleaseFn = void (*)(void* block);
    using RandomFn = int32_t (*)();

    EffectManager();
    EffectManager(const EffectManager&) = delete;
    EffectManager& operator=(const EffectManager&) = delete;

    int32_t add_ref() override { return count_.fetch_add(1) + 1; }
    int32_t release() override;
    // Removes every play, runs the requests and five shutting-down flushes, then releases.
    void destroy();

    AllocateFn get_allocate() const { return allocate_; }
    void set_allocate(AllocateFn f) { allocate_ = f; }
    ReleaseFn get_release() const { return release_; }
    void set_release(ReleaseFn f) { release_ = f; }
    RandomFn get_random() const { return random_; }
    void set_random(RandomFn f) { random_ = f; }
    int32_t get_random_max() const { return random_max_; }
    void set_random_max(int32_t v) { random_max_ = v; }
    int32_t get_coordinate_mode() const { return setting_->coordinate_mode; }
    void set_coordinate_mode(int32_t mode) { setting_->coordinate_mode = mode; }
    EffectKindRenderer* get_renderer(EffectRendererKind kind) const { return renderers_[kind]; }
    // Owned: the renderer held before is destroyed.
    void set_renderer(EffectRendererKind kind, EffectKindRenderer* renderer);
    EffectManagerSetting* get_setting() override { return setting_; }
    void set_setting(EffectManagerSetting* setting);
    EffectSoundPlayer* get_sound_player() override { return sound_player_; }
    void set_sound_player(EffectSoundPlayer* player);
    void* allocate(size_t size) const { return allocate_(size); }
    void free_block(void* block) const { release_(block); }
    int32_t random_value() const { return random_(); }

    int32_t play(EffectData* effect, const EffectVec3& location, int32_t start_frame = 0);
    int32_t play_at(EffectData* effect, float x, float y, float z) { return play(effect, {x, y, z}, 0); }
    void remove(int32_t handle);
    void remove_all();
    void stop_root(int32_t handle);
    void stop_effect(EffectData* effect);
    bool exists(int32_t handle) const;
    int32_t instance_count(int32_t handle) const;
    EffectMat43 get_matrix(int32_t handle) const;
    void set_matrix(int32_t handle, const EffectMat43& m);
    EffectVec3 get_location(int32_t handle) const;
    void set_location(int32_t handle, float x, float y, float z);
    void add_location(int32_t handle, const EffectVec3& v);
    void set_rotation(int32_t handle, float x, float y, float z);
    void set_rotation_axis(int32_t handle, const EffectVec3& axis, float angle);
    void set_scale(int32_t handle, float x, float y, float z);
    void set_colour(int32_t handle, uint32_t rgba);
    void set_target_location(int32_t handle, const EffectVec3& v);
    EffectMat43 get_base_matrix(int32_t handle) const;
    void set_base_matrix(int32_t handle, const EffectMat43& m);
    void set_removal_callback(int32_t handle, EffectRemovalCallback callback);
    bool is_shown(int32_t handle) const;
    void set_shown(int32_t handle, bool shown);
    bool is_paused(int32_t handle) const;
    void set_paused(int32_t handle, bool paused);
    void set_paused_all(bool paused);
    float get_speed(int32_t handle) const;
    void set_speed(int32_t handle, float speed);
    void set_auto_draw(int32_t handle, bool auto_draw);
    void set_time(int32_t handle, float a, float b);
    float get_time(int32_t handle) const;
    void set_spawning(int32_t handle, bool spawning);
    void set_colour_rgba(int32_t handle, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    bool get_colour_rgba(int32_t handle, uint8_t out[4]) const;
    int32_t get_draw_time() const { return draw_time_us_; }
    int32_t get_update_time() const { return update_time_us_; }
    int32_t get_free_instance_count() const { return static_cast<int32_t>(free_slots_.size()); }
    void* get_user_data() const { return user_data_; }
    void set_user_data(void* data) { user_data_ = data; }

    // Update cycle, culling and drawing.
    void begin_update();
    void end_update();
    void update(float delta);
    void update_handle(int32_t handle, float delta);
    void flip();
    void process_requests();
    void flush_removed(bool shutting_down);
    void draw();
    void draw_back();
    void draw_front();
    void draw_handle(int32_t handle);
    void draw_handle_back(int32_t handle);
    void draw_handle_front(int32_t handle);
    void create_culling(float x, float y, float z, int32_t layers);
    void calc_culling(const EffectMat44& camera, bool flag);
    void dump_culling(const char* path, const float matrix[16], bool opengl_depth);
    void begin_reload_effect(EffectData* effect, bool lock) override;
    void end_reload_effect(EffectData* effect, bool unlock) override;
    void adopt_effect(EffectData* effect) override;
    void disown_effect(EffectData* effect) override;
    // Every effect made with this manager that still lives gives back its textures and models
    // through the setting's loaders (its resources read as none from then on): its owner does so
    // before it unplugs the loaders, which the records need to go back.
    void give_back_effect_resources();
    void set_auto_flip(bool on) { auto_flip_ = on; }

    // The runtime's side.
    EffectInstanceContainer* create_container(EffectNode* node, EffectInstanceGlobal* global, bool is_root,
                                              const EffectMat43& matrix, EffectColourOption colour_option);
    void* take_pool_slot();
    void give_pool_slot(void* slot);
    int32_t update_counter() const { return update_counter_; }
    void set_next_handle(int32_t handle) { next_handle_ = handle; }
    const EffectHandleEntry* find_live(int32_t handle) const;
    int32_t live_count() const { return static_cast<int32_t>(live_.size()); }
    int32_t removed_count() const { return static_cast<int32_t>(removed_.size()); }
    int32_t doomed_count() const { return static_cast<int32_t>(doomed_.size()); }
    int32_t snapshot_count() const { return static_cast<int32_t>(snapshots_.size()); }
    bool culled_valid() const { return culled_valid_; }
    int32_t culled_count() const { return static_cast<int32_t>(culled_.size()); }
    CullingWorld* culling_world() const { return culling_world_; }
    std::recursive_mutex& lock() { return lock_; }
    bool updating() const { return updating_; }
    // A text dump of a play's instance tree: per container the node type and per live instance
    // its state, age, life, colour and world matrix (tests compare dumps of seeded plays).
    std::string dump_instances(int32_t handle) const;

private:
    ~EffectManager() override;
    EffectHandleEntry* find(int32_t handle);
    const EffectHandleEntry* find(int32_t handle) const;
    void start_entry(EffectHandleEntry& entry);
    void update_entry(EffectHandleEntry& entry, float delta);
    void advance_entry(EffectHandleEntry& entry, float delta);
    void destroy_tree(EffectHandleEntry& entry);
    void release_entry(EffectHandleEntry& entry);
    // Takes the entry's culling object out of the world and releases it.
    void drop_culling_object(EffectHandleEntry& entry);
    bool finished(const EffectHandleEntry& entry) const;
    // Nothing lives but the root instance, which has no generation left (or nothing lives at all):
    // every further step only ages the root, so a catch-up can stop here.
    bool played_out(const EffectHandleEntry& entry) const;
    void refresh_culling_object(EffectHandleEntry& entry);
    // The matrix the transform accessors work on, null when the started play has no root.
    EffectMat43* transform_target(EffectHandleEntry& entry);
    const EffectMat43* transform_target(const EffectHandleEntry& entry) const;
    void transform_changed(EffectHandleEntry& entry, EffectMat43* target);
    void draw_snapshot(const EffectDrawSnapshot& s, int32_t part);
    void draw_list(int32_t part);
    void draw_one(int32_t handle, int32_t part);
    int32_t seed_for(const EffectData* effect) const;

    std::atomic<int32_t> count_{1};
    EffectVec3 culling_extent_ = {0, 0, 0};
    int32_t culling_layers_ = 0;
    EffectVec3 requested_extent_ = {0, 0, 0};
    int32_t requested_layers_ = 0;
    bool auto_flip_ = true;
    int32_t next_handle_ = 0;
    int32_t instance_limit_ = kInstanceLimit;
    std::vector<void*> free_slots_;
    void* pool_ = nullptr;
    std::vector<EffectData*> effects_;  // made with this manager and still alive
    std::map<int32_t, EffectHandleEntry> live_;
    std::map<int32_t, EffectHandleEntry> removed_;
    std::map<int32_t, EffectHandleEntry> doomed_;
    std::vector<EffectDrawSnapshot> snapshots_;
    std::unordered_map<int32_t, size_t> snapshot_map_;
    std::recursive_mutex lock_;
    bool updating_ = false;
    EffectManagerSetting* setting_ = nullptr;
    EffectLoaderInterface* default_effect_loader_ = nullptr;
    int32_t update_time_us_ = 0;
    int32_t draw_time_us_ = 0;
    int32_t update_counter_ = 0;
    CullingWorld* culling_world_ = nullptr;
    std::vector<const EffectDrawSnapshot*> culled_;
    std::unordered_set<int32_t> culled_set_;
    bool culled_valid_ = false;
    EffectKindRenderer* renderers_[kEffectRendererKindCount] = {};
    EffectSoundPlayer* sound_player_ = nullptr;
    void* user_data_ = nullptr;
    AllocateFn allocate_;
    ReleaseFn release_;
    RandomFn random_;
    int32_t random_max_ = kDefaultRandomMax;
};

// The default random callback: 0 to 32767 from a process-wide generator.
int32_t effect_default_random();
