#pragma once
// The effect host: the engine-side owner of the effect system. It creates the manager and the
// renderer, plugs the engine's loaders and the renderer's builders into the manager, caches
// effects by name (loaded asynchronously through the resource registry), hands out 1,024 play
// slots and starts the plays that wait for their effect, and drives the manager per frame.
#include <cstdint>
#include <vector>

#include "effects/runtime/effect_manager.h"
#include "effects/runtime/effect_matrix.h"
#include "render/render_handles.h"
#include "render/scene_camera.h"
#include "script/binding/name_hash_map.h"

class EffectData;
class EffectHost;
class EffectRenderer;
class EffectImageLoader;
class EffectTextureLoader;
class EffectModelLoader;
class EffectAttachmentSystem;
class FileSystem;
class RenderDevice;
class ResourceRegistry;
class CommandList;
struct PassViewport;
struct RenderStateBlock;
struct ResourceFileRequest;
struct ServiceRegistry;

// One play slot: an effect by name that can be played, moved, stopped and played again. The slot
// holds one reference to its effect while it carries it.
struct EffectSlot {
    EffectHost* host = nullptr;
    EffectData* effect = nullptr;
    NameHandle* name = nullptr;
    int32_t handle = -1;
    bool free = true;
    bool waiting = false;  // in the host's pending plays
    alignas(16) float position[4] = {0, 0, 0, 0};
    float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t index = -1;
    int32_t random_tag = 0;

    bool playing() const { return handle >= 0; }
    // Starts the effect at `position`; waits in the host's pending plays while the effect loads.
    // A playing slot's old play is removed first.
    void play();
    void play_from(int32_t start_frame);
    void set_position(const float p[4]);
    void set_transform(const float m[16]);
    void set_time(float a, float b);
    void release_name();
    void stop();
    float time() const;
};

// A cached effect: the name key first; the effect is none while loading or after a failed load.
struct EffectCacheEntry {
    NameHandle* name;
    EffectData* effect;
    ResourceFileRequest* request;
    int32_t use_count;
};
static_assert(sizeof(EffectCacheEntry) == 32);

// The host's three-byte tint with its presence byte.
struct EffectTint {
    uint8_t r = 255, g = 255, b = 255, present = 0;
};

class EffectHost {
public:
    static constexpr int32_t kSlotCount = 1024;
    static constexpr int32_t kCacheNames = 1024;
    // Frames of the effect files' timeline per unit of the game's step (seconds).
    static constexpr float kFramesPerUnit = 60.0f;
    // Where a name's file is requested (the file its effect is then read from, under the effect
    // loader's folder), and the suffix of the path its effect is read from.
    static constexpr const char* kRequestPattern = "resources/%s.effect";
    static constexpr const char* kFileSuffix = ".effect";

    EffectHost();
    ~EffectHost();
    EffectHost(const EffectHost&) = delete;
    EffectHost& operator=(const EffectHost&) = delete;

    void create(ServiceRegistry* registry, RenderDevice* device, FileSystem* file_service, void* service_b,
                ResourceRegistry* model_registry, ResourceRegistry* resource_service, void* model_source);
    // Tears the system down. Every slot goes back to free with its effect's reference (a slot a
    // script still holds reads as released: its calls do nothing), and every effect made here that
    // something still holds gives back its textures and models before the loaders go.
    void shutdown();

    // Starts loading a name's effect into the cache; nothing for a name already there (or while
    // the host is not created). False, the cache as it was, for a new name when the cache holds
    // kCacheNames names: a name stays until release_effect, also after its load failed.
    bool request_effect(const NameArg& name);
    bool load_pending_effects();
    void release_effect(const NameArg& name);
    // A free slot for a requested name; none for a name never requested or when every slot is taken.
    EffectSlot* acquire_slot(const NameArg& name);
    void release_slot(EffectSlot* slot);
    int32_t play_slot(EffectData* effect, const float location[4]);
    void start_pending_plays();
    void update(float step);
    void update_handle(int32_t handle, float step);
    void draw(CommandList* list, SceneCamera* camera, TextureHandle colour, TextureHandle depth,
              const RenderStateBlock* extra, const PassViewport* viewport);
    void draw_ordered(CommandList* list, SceneCamera* camera, TextureHandle colour, TextureHandle depth, int32_t order,
                      const RenderStateBlock* extra, const PassViewport* viewport);
    void set_camera(const EffectMat44& projection, const EffectMat44& camera);
    // Asks the manager for a culling world of that extent (centred on the origin) and layer count;
    // the manager builds it at its next flip and files every play in it.
    void create_culling(float x, float y, float z, int32_t layers);
    // Culls the plays against the camera's view and projection (as `draw` takes them): until the
    // manager's next flip the draws draw only the plays the camera may see. The number of plays
    // found visible; -1 (nothing culled) without a culling world.
    int32_t calc_culling(SceneCamera* camera, bool opengl_depth);
    void remove_handle(int32_t handle);
    void remove_all();
    // The manager's remove_all alone, without the follow-up updates.
    void remove_all_now();
    void set_paused(int32_t handle, bool paused);
    bool is_paused(int32_t handle) const;
    void* model_source() const;
    void set_model_source(void* source);
    static void on_handle_removed(EffectManager* manager, int32_t handle, bool shutting_down);

    // Queues a slot whose effect is still loading; a slot waits at most once.
    void add_pending_play(EffectSlot* slot);

    EffectManager* manager() const { return manager_; }
    EffectRenderer* renderer() const { return renderer_; }
    EffectAttachmentSystem* attachments() const { return attachments_; }
    bool enabled() const { return enabled_; }
    bool update_enabled() const { return update_enabled_; }
    void set_update_enabled(bool on) { update_enabled_ = on; }
    int32_t pending_load_count() const { return pending_load_count_; }
    bool loading() const { return pending_load_count_ > 0; }
    bool loaded_all() const { return pending_load_count_ == 0; }
    int32_t active_slot_count() const { return active_slot_count_; }
    int32_t pending_play_count() const { return static_cast<int32_t>(pending_plays_.size()); }
    int32_t free_slot_count() const { return free_count_; }
    int32_t cached_count() const { return cache_.count; }
    EffectSlot& slot(int32_t i) { return slots_[i]; }
    const EffectSlot& slot(int32_t i) const { return slots_[i]; }
    // The cache entry of a name, or null.
    EffectCacheEntry* find_entry(const NameArg& name) const;
    // True when the name was requested and its effect could not be found or loaded (reported
    // with the name and the path when the load finished).
    bool failed(const NameArg& name) const;
    int32_t failed_load_count() const { return failed_load_count_; }
    FileSystem* file_service() const { return file_service_; }
    void* service_b() const { return service_b_; }

private:
    EffectManager* manager_ = nullptr;
    EffectRenderer* renderer_ = nullptr;
    FileSystem* file_service_ = nullptr;
    void* service_b_ = nullptr;
    ResourceRegistry* resource_service_ = nullptr;
    EffectAttachmentSystem* attachments_ = nullptr;
    EffectImageLoader* effect_loader_ = nullptr;
    EffectTextureLoader* texture_loader_ = nullptr;
    EffectModelLoader* model_loader_ = nullptr;
    NameHashMap cache_;
    EffectSlot slots_[kSlotCount];
    std::vector<EffectSlot*> pending_plays_;
    int32_t free_slots_[kSlotCount];
    int32_t free_count_ = 0;
    int32_t active_slot_count_ = 0;
    int32_t pending_load_count_ = 0;
    int32_t failed_load_count_ = 0;
    bool enabled_ = false;
    bool update_enabled_ = true;
};

// The attachment system the host owns: created by create(), destroyed by shutdown(). Supplied by
// the attachment module (null when it is not linked).
extern EffectAttachmentSystem* (*g_effect_attachment_factory)(ServiceRegistry* registry, EffectHost* host);
extern void (*g_effect_attachment_destroy)(EffectAttachmentSystem* system);
extern void (*g_effect_attachment_update)(EffectAttachmentSystem* system, float step);
// Told first by every shutdown: the attachment sets of every system forget the effects they
// carry in this host's slots, which the shutdown gives back.
extern void (*g_effect_attachment_host_stopping)(const EffectHost* host);
