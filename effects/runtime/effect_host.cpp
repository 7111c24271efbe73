// The effect host: cache by name, slots, pending plays, and the per-frame drive of the manager.
#include "effects/runtime/effect_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "effects/data/effect_data.h"
#include "effects/data/effect_loaders.h"
#include "effects/render/effect_renderer.h"
#include "script/binding/engine_services.h"
#include "effects/render/effect_sprite_builder.h"
#include "geometry/random.h"
#include "render/resource_registry.h"

EffectAttachmentSystem* (*g_effect_attachment_factory)(ServiceRegistry*, EffectHost*) = nullptr;
void (*g_effect_attachment_destroy)(EffectAttachmentSystem*) = nullptr;
void (*g_effect_attachment_update)(EffectAttachmentSystem*, float) = nullptr;
void (*g_effect_attachment_host_stopping)(const EffectHost*) = nullptr;

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Drops the slot's effect reference but leaves handle and position alone: a handle is cleared by
// on_handle_removed, or by the caller where no callback is to be waited for.
void reset_free(EffectSlot& s) {
    if (s.effect) s.effect->release();
    s.host = nullptr;
    s.effect = nullptr;
    name_assign(s.name, StringPool::instance().empty());
    std::memcpy(s.transform, kIdentity, sizeof kIdentity);
    s.index = -1;
    s.free = true;
    s.waiting = false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Slots

void EffectSlot::play() {
    // A released slot has no host, so a play through a pointer kept after release_slot ends here.
    if (!host) return;
    if (!effect) {
        host->add_pending_play(this);
        return;
    }
    // The slot takes the new handle at once. A removal callback for the old one that comes later
    // finds no slot holding that number and leaves the new play alone.
    if (handle >= 0) host->manager()->remove(handle);
    handle = host->play_slot(effect, position);
}

void EffectSlot::play_from(int32_t start_frame) {
    if (!host) return;
    if (!effect) {
        host->add_pending_play(this);
        return;
    }
    EffectManager* m = host->manager();
    if (!m) return;
    if (handle >= 0) m->remove(handle);
    // This goes to the manager directly, because play_slot takes no start frame, and so has to
    // register the removal callback itself. Without it the slot would keep its handle after the
    // play ended.
    handle = m->play(effect, {position[0], position[1], position[2]}, start_frame);
    m->set_removal_callback(handle, &EffectHost::on_handle_removed);
}

// The position is stored even when nothing plays, since play() starts at it. The fourth component
// is kept but not passed on.
void EffectSlot::set_position(const float p[4]) {
    std::memcpy(position, p, sizeof position);
    if (handle >= 0 && host) host->manager()->set_location(handle, p[0], p[1], p[2]);
}

void EffectSlot::set_transform(const float m[16]) {
    std::memcpy(transform, m, sizeof transform);
    if (handle < 0 || !host) return;
    EffectMat43 b{};
    // Keeps the first three columns of each row: the translation in m[12], m[13] and m[14] lands
    // in b.m[3].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) b.m[r][c] = m[r * 4 + c];
    host->manager()->set_base_matrix(handle, b);
    // The location is sent again from the slot's own position, separately from the translation the
    // matrix carries.
    if (handle >= 0) host->manager()->set_location(handle, position[0], position[1], position[2]);
}

void EffectSlot::set_time(float a, float b) {
    if (handle >= 0 && host) host->manager()->set_time(handle, a, b);
}

void EffectSlot::release_name() {
    name_release(name);
    name = nullptr;
}

// Handle stays set until the manager reports the removal. The effect reference is kept as well, so
// the slot can be played again.
void EffectSlot::stop() {
    if (handle >= 0 && host) host->manager()->remove(handle);
}

float EffectSlot::time() const { return handle >= 0 && host ? host->manager()->get_time(handle) : 0.0f; }

// ---------------------------------------------------------------------------------------------
// Host

EffectHost::EffectHost() {
    // Grow step 0: the table never grows; request_effect refuses the 1,025th distinct name.
    cache_.init(sizeof(EffectCacheEntry), 0);
    cache_.rehash(kCacheNames);
    // Each slot owns a reference to the empty name from the start, and the destructor gives it
    // back through release_name.
    for (EffectSlot& s : slots_) s.name = name_add_ref(StringPool::instance().empty());
}

EffectHost::~EffectHost() {
    // Returns at once for a host that was never created or is already shut down, so the slot names
    // and the cache table are given back below in either case.
    shutdown();
    for (EffectSlot& s : slots_) {
        if (s.effect) s.effect->release();
        s.effect = nullptr;
        s.release_name();
    }
    for (int32_t i = 0; i < cache_.capacity; ++i) {
        if (!cache_.is_live(i)) continue;
        auto* e = reinterpret_cast<EffectCacheEntry*>(cache_.slot(i));
        if (e->effect) e->effect->release();
        ResourceRegistry::release_request(e->request);
    }
    cache_.destroy();
}

EffectCacheEntry* EffectHost::find_entry(const NameArg& name) const {
    // A miss is reported as an index equal to the capacity, not as a negative one.
    const int32_t i = cache_.find(name);
    return i < cache_.capacity ? reinterpret_cast<EffectCacheEntry*>(cache_.slot(i)) : nullptr;
}

void EffectHost::create(ServiceRegistry* registry, RenderDevice* device, FileSystem* file_service, void* service_b,
                        ResourceRegistry* model_registry, ResourceRegistry* resource_service, void* model_source) {
    if (enabled_) return;
    file_service_ = file_service;
    service_b_ = service_b;
    resource_service_ = resource_service;

    manager_ = new EffectManager();
    EffectManagerSetting* setting = manager_->get_setting();
    effect_loader_ = new EffectImageLoader(file_service);
    texture_loader_ = new EffectTextureLoader(resource_service);
    model_loader_ = new EffectModelLoader(model_registry);
    model_loader_->model_source = model_source;
    setting->effect_loader = effect_loader_;
    setting->texture_loader = texture_loader_;
    setting->model_loader = model_loader_;
    // The removal callback is a static function and finds its way back to this host through the
    // user data.
    manager_->set_user_data(this);

    // Without a device the host still loads, plays and updates effects; the draw calls return
    // early because renderer_ stays null.
    if (device) {
        renderer_ = new EffectRenderer(device);
        manager_->set_renderer(kEffectRendererSprite, renderer_->create_sprite_builder());
        manager_->set_renderer(kEffectRendererRibbon, renderer_->create_ribbon_builder());
        manager_->set_renderer(kEffectRendererRing, renderer_->create_ring_builder());
        manager_->set_renderer(kEffectRendererTrack, renderer_->create_track_builder());
        renderer_->set_camera(EffectMat44::identity());
        renderer_->set_projection(EffectMat44::identity());
    }

    free_count_ = 0;
    active_slot_count_ = 0;
    // Indices are pushed in rising order and taken from the end, so the first slot handed out is
    // 1023.
    for (int32_t i = 0; i < kSlotCount; ++i) {
        reset_free(slots_[i]);
        slots_[i].handle = -1;
        free_slots_[free_count_++] = i;
    }
    // The factory runs while enabled_ is still false: a request_effect or acquire_slot made from
    // inside it does nothing.
    if (g_effect_attachment_factory) attachments_ = g_effect_attachment_factory(registry, this);
    enabled_ = true;
}

void EffectHost::shutdown() {
    if (!enabled_) return;
    if (g_effect_attachment_host_stopping) g_effect_attachment_host_stopping(this);
    if (attachments_ && g_effect_attachment_destroy) g_effect_attachment_destroy(attachments_);
    attachments_ = nullptr;
    remove_all();
    // Every slot is given back: what a script still holds of one reads as a released slot.
    for (EffectSlot& s : slots_) {
        // Handles are cleared by hand, so a callback during the manager's destruction matches no
        // slot.
        s.handle = -1;
        reset_free(s);
    }
    active_slot_count_ = 0;
    for (int32_t i = 0; i < cache_.capacity; ++i) {
        if (!cache_.is_live(i)) continue;
        auto* e = reinterpret_cast<EffectCacheEntry*>(cache_.slot(i));
        if (e->effect) e->effect->release();
        ResourceRegistry::release_request(e->request);
        e->effect = nullptr;
        e->request = nullptr;
    }
    cache_.clear();
    pending_load_count_ = 0;
    // The queue holds bare pointers to slots that have just been reset; a left-over entry would be
    // looked up again after the next create().
    pending_plays_.clear();
    // Effects something else still holds (a script's EffectData) give back their records while
    // the loaders that made them are there.
    manager_->give_back_effect_resources();
    for (int k = 0; k < kEffectRendererKindCount; ++k) manager_->set_renderer(static_cast<EffectRendererKind>(k), nullptr);
    // The manager's setting must not keep pointers to the loaders, which are deleted a few lines
    // below while effects held elsewhere may still count their manager.
    EffectManagerSetting* setting = manager_->get_setting();
    setting->effect_loader = nullptr;
    setting->texture_loader = nullptr;
    setting->model_loader = nullptr;
    // Effects held past the shutdown count their owner: the manager may go first.
    manager_->destroy();
    manager_ = nullptr;
    delete effect_loader_;
    delete texture_loader_;
    delete model_loader_;
    effect_loader_ = nullptr;
    texture_loader_ = nullptr;
    model_loader_ = nullptr;
    if (renderer_) renderer_->destroy();
    renderer_ = nullptr;
    free_count_ = 0;
    enabled_ = false;
}

// True means "not refused", not "loaded": it also covers a host not yet created, an empty name and
// a name already cached.
bool EffectHost::request_effect(const NameArg& name) {
    if (!enabled_ || !resource_service_ || !name.text || !name.text[0] || find_entry(name)) return true;
    // The cache never grows (grow step 0): a new name past its bound is refused, not stored.
    if (cache_.count >= kCacheNames) return false;
    char path[261];
    // For the name "fire" this requests "resources/fire.effect", while load_pending_effects later
    // asks the effect loader for "fire.effect".
    std::snprintf(path, sizeof path, kRequestPattern, name.text);
    bool found = false;
    const int32_t i = cache_.find_or_insert(name, &found);
    if (i < 0) return true;
    auto* e = reinterpret_cast<EffectCacheEntry*>(cache_.slot(i));
    NameHandle* key = nullptr;
    name_handle_from_text(name, &key);
    e->name = key;
    e->effect = nullptr;
    e->request = resource_service_->request_file(path);
    // The request itself counts as one use; acquire_slot adds one and release_slot takes it back.
    e->use_count = 1;
    pending_load_count_ += 1;
    return true;
}

bool EffectHost::load_pending_effects() {
    // Entries still loading are counted, so a frame with none skips the walk over the whole table.
    if (pending_load_count_ < 1) return true;
    for (int32_t i = 0; i < cache_.capacity; ++i) {
        if (!cache_.is_live(i)) continue;
        auto* e = reinterpret_cast<EffectCacheEntry*>(cache_.slot(i));
        // An entry without a request has finished loading (either way).
        if (e->effect || !e->request) continue;
        // Completion of the request is only the signal to go on. The bytes themselves come from
        // the effect loader below, and an unfinished request is looked at again on the next call.
        if (!e->request->complete()) continue;
        char path[261];
        std::snprintf(path, sizeof path, "%.260s%s", e->name->c_str(), kFileSuffix);
        EffectData* effect = nullptr;
        EffectLoaderInterface* loader = manager_ ? manager_->get_setting()->effect_loader : nullptr;
        void* data = nullptr;
        int32_t size = 0;
        if (loader && loader->load(path, &data, &size)) {
            effect = EffectData::create(manager_, data, size);
            // The loader's buffer is given back whether or not an effect came out of it.
            loader->unload(data, size);
            if (effect) {
                NameHandle* base = effect_base_name(path);
                effect->set_name(base);
                name_release(base);
            }
        }
        // On failure this stores null, and with the request cleared below the entry reads as
        // failed(). request_effect finds the name in the cache and does not try again until
        // release_effect has removed it.
        e->effect = effect;
        if (!effect) {
            // The host's loader reads the path under the engine's effect folder. The file's problem
            // goes through the registry's report, once a run for the file (a file that could not be
            // read was said by the read); a registry without one has it reported here.
            char file[300];
            // The folder prefix is added only for the host's own loader, since a replaced loader
            // may read from elsewhere.
            std::snprintf(file, sizeof file, "%s%s", loader == effect_loader_ ? kEffectEnginePathPrefix : "", path);
            if (resource_service_ && resource_service_->problem_report())
                resource_service_->report_problem("effect host", file,
                                                  "is not an effect file (damaged or of another kind); its plays are left out");
            else
                engine_report_error("effect host: the effect '%s' cannot be loaded from '%s'; its plays are left out",
                                    e->name->c_str(), file);
            ++failed_load_count_;
        }
        // Slots acquired while the file was loading get the effect now, each with its own
        // reference. Comparing name handles is enough, because acquire_slot gave the slot the
        // entry's own handle.
        if (effect)
            for (EffectSlot& s : slots_)
                if (!s.free && !s.effect && s.name == e->name) {
                    s.effect = effect;
                    effect->add_ref();
                }
        // The request is done with; an entry without one has finished loading.
        ResourceRegistry::release_request(e->request);
        e->request = nullptr;
        pending_load_count_ -= 1;
    }
    return true;
}

bool EffectHost::failed(const NameArg& name) const {
    const EffectCacheEntry* e = find_entry(name);
    // Effect and request are both null only once a load has ended without an effect; a name never
    // requested gives false.
    return e && !e->effect && !e->request;
}

void EffectHost::release_effect(const NameArg& name) {
    const int32_t i = cache_.find(name);
    if (i >= cache_.capacity) return;
    auto* e = reinterpret_cast<EffectCacheEntry*>(cache_.slot(i));
    // Only the cache's reference goes. Slots that carry the effect hold their own, so they can go
    // on playing it after the name has left the cache.
    if (e->effect) e->effect->release();
    // Without this, loading() would stay true for an entry that can no longer finish.
    if (e->request) pending_load_count_ -= 1;  // it was still loading
    ResourceRegistry::release_request(e->request);
    cache_.erase_at(i);
}

EffectSlot* EffectHost::acquire_slot(const NameArg& name) {
    EffectCacheEntry* e = enabled_ ? find_entry(name) : nullptr;
    // The name must have been requested, but need not be loaded: the slot then starts with no
    // effect, and load_pending_effects fills it in.
    if (!e || free_count_ == 0) return nullptr;
    e->use_count += 1;
    const int32_t index = free_slots_[--free_count_];
    EffectSlot& s = slots_[index];
    s.host = this;
    s.effect = e->effect;
    if (s.effect) s.effect->add_ref();
    name_assign(s.name, e->name);
    std::memcpy(s.transform, kIdentity, sizeof kIdentity);
    s.index = index;
    s.free = false;
    s.random_tag = lcg31_advance(lcg31_shared_state());
    active_slot_count_ += 1;
    return &s;
}

void EffectHost::release_slot(EffectSlot* slot) {
    // A second release of the same slot stops at `free`, which keeps its index from entering the
    // free list twice.
    if (!slot || slot->free || slot->host != this) return;
    if (slot->handle >= 0 && manager_) manager_->remove(slot->handle);
    // The entry may already be gone through release_effect, in which case there is no count to
    // lower.
    if (EffectCacheEntry* e = find_entry(slot->name)) e->use_count -= 1;
    active_slot_count_ -= 1;
    // Must happen before reset_free clears `waiting`, or the queue would keep a pointer to a slot
    // that may soon belong to someone else.
    if (slot->waiting) pending_plays_.erase(std::remove(pending_plays_.begin(), pending_plays_.end(), slot), pending_plays_.end());
    // Read before reset_free, which sets the index to -1.
    free_slots_[free_count_++] = slot->index;
    reset_free(*slot);
}

int32_t EffectHost::play_slot(EffectData* effect, const float location[4]) {
    // -1 is the same value an idle slot holds, so a play that could not start leaves the slot not
    // playing.
    if (!manager_ || !effect) return -1;
    const int32_t h = manager_->play_at(effect, location[0], location[1], location[2]);
    manager_->set_removal_callback(h, &EffectHost::on_handle_removed);
    return h;
}

void EffectHost::on_handle_removed(EffectManager* manager, int32_t handle, bool) {
    auto* host = static_cast<EffectHost*>(manager->get_user_data());
    if (!host) return;
    // A linear search over all slots. No match is normal: the play may have been replaced, or
    // started without a slot.
    for (EffectSlot& s : host->slots_)
        if (s.handle == handle) {
            s.handle = -1;
            return;
        }
}

void EffectHost::add_pending_play(EffectSlot* slot) {
    if (slot->waiting) return;
    slot->waiting = true;
    pending_plays_.push_back(slot);
}

void EffectHost::start_pending_plays() {
    if (pending_plays_.empty()) return;
    // Ready slots are collected first and started in a second loop, because starting them changes
    // pending_plays_ while it would still be walked.
    std::vector<EffectSlot*> started;
    for (EffectSlot* s : pending_plays_) {
        EffectCacheEntry* e = find_entry(s->name);
        // A slot whose name is still loading, has failed or has been released stays queued and is
        // tried again next time.
        if (!e || !e->effect) continue;
        // Usually load_pending_effects has already set the effect; taking another reference for
        // such a slot would leak one.
        if (!s->effect) {
            s->effect = e->effect;
            s->effect->add_ref();
        }
        started.push_back(s);
    }
    for (EffectSlot* s : started) {
        // The slot leaves the queue and loses its flag before play(), which may itself queue a
        // slot.
        pending_plays_.erase(std::remove(pending_plays_.begin(), pending_plays_.end(), s), pending_plays_.end());
        s->waiting = false;
        s->play();
    }
}

void EffectHost::update(float step) {
    // Loading comes before starting, so a waiting play begins in the same update in which its
    // effect arrives. Both run even while updates are switched off.
    load_pending_effects();
    start_pending_plays();
    if (!enabled_ || !update_enabled_) return;
    // The manager counts in frames: a step of 0.05 seconds becomes 3. The attachments below get
    // the step in seconds.
    manager_->update(step * kFramesPerUnit);
    if (attachments_ && g_effect_attachment_update) g_effect_attachment_update(attachments_, step);
}

void EffectHost::update_handle(int32_t handle, float step) {
    if (enabled_) manager_->update_handle(handle, step);
}

void EffectHost::set_camera(const EffectMat44& projection, const EffectMat44& camera) {
    if (!renderer_) return;
    renderer_->set_projection(projection);
    renderer_->set_camera(camera);
}

namespace {
void camera_matrices(SceneCamera* camera, EffectMat44* projection, EffectMat44* view) {
    camera->compute_projection(&projection->m[0][0]);
    // The flag selects the source of the view: the inverse of the camera's world matrix, or the
    // view matrix stored in the camera.
    if (camera->flags & SceneCamera::kViewFromWorld) {
        EffectMat44 world{};
        camera->compute_world(&world.m[0][0]);
        effect_mat44_inverse(view, world);
    } else {
        std::memcpy(view->m, camera->view, sizeof view->m);
    }
}
}  // namespace

void EffectHost::draw(CommandList* list, SceneCamera* camera, TextureHandle colour, TextureHandle depth,
                      const RenderStateBlock* extra, const PassViewport* viewport) {
    if (!enabled_ || !renderer_ || !camera) return;
    EffectMat44 projection{}, view{};
    camera_matrices(camera, &projection, &view);
    set_camera(projection, view);
    // When begin refuses, end is not called either, but the renderer keeps the camera just set.
    if (!renderer_->begin(list, colour, depth, extra, viewport)) return;
    manager_->draw();
    renderer_->end();
}

void EffectHost::draw_ordered(CommandList* list, SceneCamera* camera, TextureHandle colour, TextureHandle depth,
                              int32_t order, const RenderStateBlock* extra, const PassViewport* viewport) {
    if (!enabled_ || !renderer_ || !camera || (order != 0 && order != 1)) return;
    EffectMat44 projection{}, view{};
    camera_matrices(camera, &projection, &view);
    set_camera(projection, view);
    if (!renderer_->begin(list, colour, depth, extra, viewport)) return;
    // Order 0 draws the back layer first and 1 the front layer first; other values were turned
    // away above, before the camera was touched.
    if (order == 0) {
        manager_->draw_back();
        manager_->draw_front();
    } else {
        manager_->draw_front();
        manager_->draw_back();
    }
    renderer_->end();
}

void EffectHost::create_culling(float x, float y, float z, int32_t layers) {
    if (manager_) manager_->create_culling(x, y, z, layers);
}

int32_t EffectHost::calc_culling(SceneCamera* camera, bool opengl_depth) {
    // -1 keeps "nothing was culled" apart from 0, which means that no play is visible.
    if (!enabled_ || !manager_ || !camera || !manager_->culling_world()) return -1;
    EffectMat44 projection{}, view{}, view_projection{};
    camera_matrices(camera, &projection, &view);
    // View comes first, then projection, the order in which a point passes through them.
    effect_mat44_mul(&view_projection, view, projection);
    manager_->calc_culling(view_projection, opengl_depth);
    return manager_->culled_count();
}

void EffectHost::remove_handle(int32_t handle) {
    if (manager_) manager_->remove(handle);
}

void EffectHost::remove_all() {
    if (!manager_) return;
    manager_->remove_all();
    // Moves the manager on by five frames at once, calling it directly so that this also happens
    // while update_enabled_ is off.
    for (int i = 0; i < 5; ++i) manager_->update(1.0f);
}

void EffectHost::remove_all_now() {
    if (manager_) manager_->remove_all();
}

void EffectHost::set_paused(int32_t handle, bool paused) {
    if (manager_) manager_->set_paused(handle, paused);
}
bool EffectHost::is_paused(int32_t handle) const { return manager_ && manager_->is_paused(handle); }

// The pointer lives in the model loader, so it exists only between create() and shutdown(); a set
// outside that span is dropped.
void* EffectHost::model_source() const { return model_loader_ ? model_loader_->model_source : nullptr; }
void EffectHost::set_model_source(void* source) {
    if (model_loader_) model_loader_->model_source = source;
}
