/*
 * Runs effect plays by handle, from a play request through updating and drawing to the release of
 * its resources. A play is first just an entry in live_; flip or an update builds its container
 * tree, and later updates advance it. Each flip also carries out pending removals and copies the
 * live entries into snapshots, which the draw calls and culling read instead of the entries. A
 * finished play passes from live_ to removed_ to doomed_, one flip at a time, before its tree and
 * effect reference are released. Updates, flips and draws share one recursive lock.
 */
#include "effects/runtime/effect_manager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "effects/data/effect_data.h"
#include "effects/data/effect_loaders.h"
#include "effects/data/effect_node.h"
#include "render/culling_world.h"
#include "script/binding/matrix4.h"
#include "script/binding/heap.h"

namespace {

void* heap_allocate(size_t size) { return engine_heap().allocate(size); }
void heap_free_nullable(void* block) { engine_heap().free(block); }

int64_t steady_us() {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return ns.count() / 1000;
}

// Shared by every manager in the process, hence atomic.
std::atomic<uint32_t> g_effect_random_state{1};

EffectMat43 identity() {
    EffectMat43 m;
    effect_mat43_identity(&m);
    return m;
}

// Square root of the sum of the squares of the nine basis elements. It is never below the longest
// row, so it can bound a scaled radius; an identity basis gives about 1.732, not 1.
float basis_norm(const EffectMat43& m) {
    float s = 0.0f;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) s += m.m[r][k] * m.m[r][k];
    return std::sqrt(s);
}

// Parts of a draw: the whole tree, the containers below the back count, those from it on.
constexpr int32_t kDrawAll = 0;
constexpr int32_t kDrawBack = 1;
constexpr int32_t kDrawFront = 2;

}  // namespace

// A failed exchange reloads s, so the loop recomputes from the newest state and no two callers
// consume the same step. The result is bits 16 to 30, from 0 to 32767. The initial state 1 becomes
// 1103527590, which returns 16838.
int32_t effect_default_random() {
    uint32_t s = g_effect_random_state.load(std::memory_order_relaxed);
    uint32_t n;
    do {
        n = s * 1103515245u + 12345u;
    } while (!g_effect_random_state.compare_exchange_weak(s, n, std::memory_order_relaxed));
    return static_cast<int32_t>((n >> 16) & 0x7FFFu);
}

EffectManager::EffectManager()
    : allocate_(heap_allocate), release_(heap_free_nullable), random_(effect_default_random) {
    // One block holds all the pooled instances; free_slots_ keeps the addresses that are not in
    // use.
    pool_ = engine_heap().allocate(sizeof(EffectInstance) * static_cast<size_t>(instance_limit_));
    if (!pool_) throw std::bad_alloc();  // the members made so far go with their own destructors
    free_slots_.reserve(static_cast<size_t>(instance_limit_));
    // Slots are pushed in slot order: the last slot is on top.
    for (int32_t i = 0; i < instance_limit_; ++i)
        free_slots_.push_back(static_cast<unsigned char*>(pool_) + sizeof(EffectInstance) * static_cast<size_t>(i));
    snapshots_.reserve(64);
    setting_ = new EffectManagerSetting;
    // The manager owns this loader and only lends it to the setting, so it must be detached before
    // the setting is given up.
    default_effect_loader_ = new EffectFileImageLoader;
    setting_->effect_loader = default_effect_loader_;
}

// Instances must return their slots before the pool is freed, and plays must leave the culling
// world before it is released. A play live at the start moves to removed_ in the first flush, to
// doomed_ in the second and is released in the third.
EffectManager::~EffectManager() {
    remove_all();
    process_requests();
    for (int i = 0; i < 5; ++i) flush_removed(true);
    engine_heap().free(pool_);
    if (culling_world_) culling_world_->release();
    // Sprite, ribbon, model, track, then ring renderer, then the sound player.
    const EffectRendererKind order[] = {kEffectRendererSprite, kEffectRendererRibbon, kEffectRendererModel,
                                        kEffectRendererTrack, kEffectRendererRing};
    for (EffectRendererKind k : order) {
        delete renderers_[k];
        renderers_[k] = nullptr;
    }
    delete sound_player_;
    // Others may still hold the setting, so it must not keep a pointer to the loader deleted next.
    if (setting_->effect_loader == default_effect_loader_) setting_->effect_loader = nullptr;
    delete default_effect_loader_;
    setting_->release();
}

// fetch_sub returns the value before the subtraction, so the caller that takes the count from 1 to
// 0 deletes the manager. No member may be touched after that.
int32_t EffectManager::release() {
    const int32_t left = count_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

// Ends all plays at once even if other references keep the manager alive, then drops the caller's
// reference.
void EffectManager::destroy() {
    remove_all();
    process_requests();
    for (int i = 0; i < 5; ++i) flush_removed(true);
    release();
}

// Takes ownership of the renderer. Passing the current one again must return early, or it would be
// deleted and then stored.
void EffectManager::set_renderer(EffectRendererKind kind, EffectKindRenderer* renderer) {
    if (renderers_[kind] == renderer) return;
    delete renderers_[kind];
    renderers_[kind] = renderer;
}

void EffectManager::set_setting(EffectManagerSetting* setting) {
    if (!setting || setting == setting_) return;
    // The new setting is referenced before the old one is released. The default loader is
    // withdrawn from the old setting but not installed in the new one, whose loader is left as it
    // is.
    setting->add_ref();
    if (setting_->effect_loader == default_effect_loader_) setting_->effect_loader = nullptr;
    setting_->release();
    setting_ = setting;
}

// Takes ownership, with the same guard against deleting the player that is passed in again.
void EffectManager::set_sound_player(EffectSoundPlayer* player) {
    if (player == sound_player_) return;
    delete sound_player_;
    sound_player_ = player;
}

void* EffectManager::take_pool_slot() {
    // With one slot left the request fails: at most limit - 1 pooled instances are in use.
    if (free_slots_.size() <= 1) return nullptr;
    // The slot returned last is reused first.
    void* slot = free_slots_.back();
    free_slots_.pop_back();
    return slot;
}

void EffectManager::give_pool_slot(void* slot) { free_slots_.push_back(slot); }

// A seed of zero or more makes each play of the effect follow the same random sequence; a negative
// one asks the generator for a fresh seed.
int32_t EffectManager::seed_for(const EffectData* effect) const {
    return effect->random_seed >= 0 ? effect->random_seed : random_();
}

// ---- Handles ----

int32_t EffectManager::play(EffectData* effect, const EffectVec3& location, int32_t start_frame) {
    if (!effect) return -1;
    // Only the records are made here. The container tree is built by the next flip or update, so
    // until then root_container is unset and the matrix lives in the entry.
    auto* global = new EffectInstanceGlobal;
    global->containers_by_index.assign(static_cast<size_t>(std::max(effect->node_count, 0)), nullptr);
    global->random_state = seed_for(effect);
    // A handle still held after the counter wrapped is skipped, never overwritten.
    int32_t handle = next_handle_;
    for (;;) {
        handle = next_handle_;
        next_handle_ = handle == INT32_MAX ? 0 : handle + 1;
        // The handle must be absent from all three maps, because a play that has left live_ keeps
        // its handle until it is released. After INT32_MAX the counter goes to 0, which avoids
        // signed overflow.
        if (!live_.count(handle) && !removed_.count(handle) && !doomed_.count(handle)) break;
    }
    // This reference keeps the effect and its nodes alive for the play; release_entry gives it
    // back.
    effect->add_ref();
    EffectHandleEntry& e = live_[handle];
    e = EffectHandleEntry{};
    e.handle = e.handle_copy = handle;
    e.effect = effect;
    e.global = global;
    e.start_frame = start_frame;
    e.matrix = identity();
    e.matrix.m[3][0] = location.x, e.matrix.m[3][1] = location.y, e.matrix.m[3][2] = location.z;
    return handle;
}

// Searches live_ only, so a play that has moved to removed_ or doomed_ is already unknown to the
// setters and getters.
EffectHandleEntry* EffectManager::find(int32_t handle) {
    auto it = live_.find(handle);
    return it == live_.end() ? nullptr : &it->second;
}
const EffectHandleEntry* EffectManager::find(int32_t handle) const {
    auto it = live_.find(handle);
    return it == live_.end() ? nullptr : &it->second;
}
const EffectHandleEntry* EffectManager::find_live(int32_t handle) const { return find(handle); }

// Only sets flags. The instances are killed by process_requests, and the entry leaves live_ in
// flush_removed.
void EffectManager::remove(int32_t handle) {
    if (EffectHandleEntry* e = find(handle)) e->remove_requested = e->removing = true;
}

void EffectManager::remove_all() {
    for (auto& [h, e] : live_) e.remove_requested = e.removing = true;
}

// Unlike remove, this ends only the root's instances: their child groups stop generating, while
// instances already made play out. The entry leaves once its instance count reaches zero.
void EffectManager::stop_root(int32_t handle) {
    if (EffectHandleEntry* e = find(handle)) e->stop_root_requested = true;
}

void EffectManager::stop_effect(EffectData* effect) {
    for (auto& [h, e] : live_)
        if (e.effect == effect) e.stop_root_requested = true;
}

// A started play stops existing for callers as soon as its removal is requested, though its entry
// may still be in live_. One not started yet is reported until it leaves.
bool EffectManager::exists(int32_t handle) const {
    const EffectHandleEntry* e = find(handle);
    return e && !(e->started && e->removing);
}

int32_t EffectManager::instance_count(int32_t handle) const {
    const EffectHandleEntry* e = find(handle);
    return e ? e->global->instance_count : 0;
}

// Before the start the transform is the entry's matrix; afterwards it is that of the root
// instance. The result is null when a started play has no live root instance, and the setters then
// do nothing.
EffectMat43* EffectManager::transform_target(EffectHandleEntry& e) {
    if (!e.started) return &e.matrix;
    EffectInstance* root = e.root_container ? e.root_container->first_instance() : nullptr;
    return root ? &root->global_matrix : nullptr;
}
const EffectMat43* EffectManager::transform_target(const EffectHandleEntry& e) const {
    return const_cast<EffectManager*>(this)->transform_target(const_cast<EffectHandleEntry&>(e));
}

// Copies the root's matrix back to the entry, so that end_reload_effect can rebuild the tree where
// the play was last placed. The dirty flag makes the next flip refresh the culling object.
void EffectManager::transform_changed(EffectHandleEntry& e, EffectMat43* target) {
    if (target != &e.matrix) e.matrix = *target;
    e.dirty = true;
}

// An unknown handle, or a play without a root instance, yields a value-initialised matrix.
EffectMat43 EffectManager::get_matrix(int32_t handle) const {
    const EffectHandleEntry* e = find(handle);
    const EffectMat43* m = e ? transform_target(*e) : nullptr;
    return m ? *m : EffectMat43{};
}

void EffectManager::set_matrix(int32_t handle, const EffectMat43& m) {
    EffectHandleEntry* e = find(handle);
    EffectMat43* t = e ? transform_target(*e) : nullptr;
    if (!t) return;
    *t = m;
    transform_changed(*e, t);
}

EffectVec3 EffectManager::get_location(int32_t handle) const {
    const EffectMat43 m = get_matrix(handle);
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

void EffectManager::set_location(int32_t handle, float x, float y, float z) {
    EffectHandleEntry* e = find(handle);
    EffectMat43* t = e ? transform_target(*e) : nullptr;
    if (!t) return;
    t->m[3][0] = x, t->m[3][1] = y, t->m[3][2] = z;
    transform_changed(*e, t);
}

void EffectManager::add_location(int32_t handle, const EffectVec3& v) {
    EffectHandleEntry* e = find(handle);
    EffectMat43* t = e ? transform_target(*e) : nullptr;
    if (!t) return;
    t->m[3][0] += v.x, t->m[3][1] += v.y, t->m[3][2] += v.z;
    transform_changed(*e, t);
}

namespace {
// Row r of the rotation is multiplied by scale component r, so a scale of (1, 2, 1) doubles only
// the second row. Row 3, the translation, is left alone.
void rebuild_basis(EffectMat43* t, const EffectMat43& rotation, const EffectVec3& s) {
    const float sc[3] = {s.x, s.y, s.z};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) t->m[r][k] = rotation.m[r][k] * sc[r];
}
}  // namespace

// Replaces the rotation but keeps the scale: the matrix is decomposed, the old rotation is dropped
// and the basis is rebuilt from the new one. The translation needs no restoring, as rebuild_basis
// does not touch it.
void EffectManager::set_rotation(int32_t handle, float x, float y, float z) {
    EffectHandleEntry* e = find(handle);
    EffectMat43* t = e ? transform_target(*e) : nullptr;
    if (!t) return;
    EffectVec3 s, tr;
    EffectMat43 old_rotation, r;
    effect_mat43_decompose(*t, &s, &old_rotation, &tr);
    effect_mat43_rotation_zxy(&r, {x, y, z});
    rebuild_basis(t, r, s);
    transform_changed(*e, t);
}

void EffectManager::set_rotation_axis(int32_t handle, const EffectVec3& axis, float angle) {
    EffectHandleEntry* e = find(handle);
    EffectMat43* t = e ? transform_target(*e) : nullptr;
    if (!t) return;
    EffectVec3 s, tr;
    EffectMat43 old_rotation, r;
    effect_mat43_decompose(*t, &s, &old_rotation, &tr);
    effect_mat43_axis_angle(&r, {axis.x, axis.y, axis.z}, angle);
    rebuild_basis(t, r, s);
    transform_changed(*e, t);
}

// The reverse of set_rotation: the decomposed rotation is kept and the old scale is dropped, so
// repeated calls do not accumulate.
void EffectManager::set_scale(int32_t handle, float x, float y, float z) {
    EffectHandleEntry* e = find(handle);
    EffectMat43* t = e ? transform_target(*e) : nullptr;
    if (!t) return;
    EffectVec3 s, tr;
    EffectMat43 r;
    effect_mat43_decompose(*t, &s, &r, &tr);
    rebuild_basis(t, r, {x, y, z});
    transform_changed(*e, t);
}

void EffectManager::set_colour(int32_t handle, uint32_t rgba) {
    if (EffectHandleEntry* e = find(handle)) {
        e->global->colour_set = true;
        e->global->colour = rgba;
    }
}

void EffectManager::set_target_location(int32_t handle, const EffectVec3& v) {
    if (EffectHandleEntry* e = find(handle)) {
        e->global->target_location = v;
        e->dirty = true;
    }
}

EffectMat43 EffectManager::get_base_matrix(int32_t handle) const {
    const EffectHandleEntry* e = find(handle);
    return e ? e->base_matrix : EffectMat43{};
}

// The base is applied on top of the play's own transform after each step, and get_matrix does not
// include it.
void EffectManager::set_base_matrix(int32_t handle, const EffectMat43& m) {
    if (EffectHandleEntry* e = find(handle)) {
        e->base_matrix = m;
        e->has_base_matrix = e->dirty = true;
    }
}

void EffectManager::set_removal_callback(int32_t handle, EffectRemovalCallback callback) {
    if (EffectHandleEntry* e = find(handle)) e->removal_callback = callback;
}

bool EffectManager::is_shown(int32_t handle) const {
    const EffectHandleEntry* e = find(handle);
    return e && e->shown;
}
// Updates see the new value at once, but drawing tests the copy in the snapshot, so the change
// shows after the next flip. The same holds for set_auto_draw.
void EffectManager::set_shown(int32_t handle, bool shown) {
    if (EffectHandleEntry* e = find(handle)) e->shown = shown;
}
bool EffectManager::is_paused(int32_t handle) const {
    const EffectHandleEntry* e = find(handle);
    return e && e->paused;
}
void EffectManager::set_paused(int32_t handle, bool paused) {
    if (EffectHandleEntry* e = find(handle)) e->paused = paused;
}
void EffectManager::set_paused_all(bool paused) {
    for (auto& [h, e] : live_) e.paused = paused;
}
float EffectManager::get_speed(int32_t handle) const {
    const EffectHandleEntry* e = find(handle);
    return e ? e->speed : 0.0f;
}
void EffectManager::set_speed(int32_t handle, float speed) {
    if (EffectHandleEntry* e = find(handle)) {
        e->speed = speed;
        e->dirty = true;
    }
}
void EffectManager::set_auto_draw(int32_t handle, bool auto_draw) {
    if (EffectHandleEntry* e = find(handle)) e->auto_draw = auto_draw;
}

// Gives every active instance in the tree the age a * b, whatever its age was. It runs no update,
// and does nothing before the tree is built.
void EffectManager::set_time(int32_t handle, float a, float b) {
    EffectHandleEntry* e = find(handle);
    if (e && e->root_container) e->root_container->set_age_all(a * b);
}

float EffectManager::get_time(int32_t handle) const {
    const EffectHandleEntry* e = find(handle);
    if (!e || !e->started || !e->root_container) return 0.0f;
    const EffectInstance* root = e->root_container->first_instance();
    return root ? root->age : 0.0f;
}

void EffectManager::set_spawning(int32_t handle, bool spawning) {
    if (EffectHandleEntry* e = find(handle)) e->generation_enabled = spawning;
}

// Instance updates use the entry's colour, whereas drawing takes the option from the snapshot made
// at the last flip.
void EffectManager::set_colour_rgba(int32_t handle, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (EffectHandleEntry* e = find(handle)) {
        e->colour_option = effect_colour_pack(r, g, b, a);
        e->has_colour_option = true;
    }
}

// False can mean an unknown handle, with out left untouched, or a play whose colour was never set,
// with out still filled from the stored value.
bool EffectManager::get_colour_rgba(int32_t handle, uint8_t out[4]) const {
    const EffectHandleEntry* e = find(handle);
    if (!e) return false;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(effect_colour_channel(e->colour_option, i));
    return e->has_colour_option;
}

// ---- Containers ----

EffectInstanceContainer* EffectManager::create_container(EffectNode* node, EffectInstanceGlobal* global, bool is_root,
                                                         const EffectMat43& matrix, EffectColourOption colour_option) {
    // The tree is built depth first, with each container registered before its children. A failed
    // allocation gives null for that branch alone, so users of children must test each entry.
    void* memory = allocate_(sizeof(EffectInstanceContainer));
    if (!memory) return nullptr;
    auto* c = new (memory) EffectInstanceContainer(this, node, global);
    global->register_container(node->draw_index, c);
    // Asking for at least one element keeps the request above zero bytes for a node without
    // children, so null means failure.
    c->children = static_cast<EffectInstanceContainer**>(
        allocate_(sizeof(EffectInstanceContainer*) * static_cast<size_t>(std::max(c->child_count, 1))));
    if (!c->children) {
        // Without the array the container acts as a leaf, which keeps the loops over child_count
        // from reading a null pointer.
        c->child_count = 0;
    } else {
        for (int32_t i = 0; i < c->child_count; ++i) c->children[i] = nullptr;
        for (int32_t i = 0; i < c->child_count; ++i)
            c->children[i] = create_container(node->get_child(i), global, false, matrix, nullptr);
    }
    // The root instance is made last, once every child container it may need is in place. Its
    // group generates nothing more, so it can be removed when that single instance is gone.
    if (is_root) {
        global->root_container = c;
        EffectInstanceGroup* g = EffectInstanceGroup::create(c);
        if (EffectInstance* root = g->create_instance()) root->initialize(nullptr, 0, 0, matrix, colour_option);
        g->generation_on = false;
    }
    return c;
}

// ---- Update cycle ----

void EffectManager::begin_update() {
    lock_.lock();
    updating_ = true;
    if (auto_flip_) flip();
    // Raising the counter makes stamps from earlier updates stale, which draw uses to find
    // matrices it has to recalculate.
    ++update_counter_;
}

void EffectManager::end_update() {
    updating_ = false;
    lock_.unlock();
}

// A paused play still runs its update with a zero step, so killed instances continue to be
// released. With delta 1 and speed 0.5 the step is 0.5, and elapsed adds up these scaled steps.
// The base matrix comes after the update, on the matrices as the update left them.
void EffectManager::advance_entry(EffectHandleEntry& e, float delta) {
    const float step = e.paused ? 0.0f : delta * e.speed;
    if (e.root_container) {
        e.root_container->update(step, e.shown, e.generation_enabled, e.option());
        if (e.has_base_matrix) e.root_container->apply_base_matrix(e.base_matrix);
    }
    e.global->elapsed += step;
}

void EffectManager::start_entry(EffectHandleEntry& e) {
    e.root_container = create_container(e.effect->get_root(), e.global, true, e.matrix, e.option());
    // Set even if the tree could not be made, so the start is not tried again; the instance count
    // of zero then lets flush_removed drop the play.
    e.started = true;
    const int32_t frames = std::min(e.start_frame, kCatchUpFrameLimit);
    // Catches up in steps of one frame, each scaled by the speed. At speed 1 a start_frame of 30
    // leaves elapsed at 30, unless the play runs out earlier. Zero or negative values run no step.
    for (int32_t i = 0; i < frames && !played_out(e); ++i) advance_entry(e, 1.0f);
}

void EffectManager::update_entry(EffectHandleEntry& e, float delta) {
    if (!e.started) start_entry(e);
    advance_entry(e, delta);
}

void EffectManager::update(float delta) {
    begin_update();
    const int64_t t0 = steady_us();
    for (auto& [h, e] : live_) update_entry(e, delta);
    update_time_us_ = static_cast<int32_t>(steady_us() - t0);
    end_update();
}

// Neither locks nor raises the update counter, so calls belong between begin_update and
// end_update.
void EffectManager::update_handle(int32_t handle, float delta) {
    if (EffectHandleEntry* e = find(handle)) update_entry(*e, delta);
}

void EffectManager::flip() {
    // With auto flip on, begin_update calls this while already holding the lock; otherwise flip
    // takes it for itself.
    const bool take = !auto_flip_;
    if (take) lock_.lock();
    // New plays must be started before the flush below, which treats an instance count of zero as
    // the end of a play.
    for (auto& [h, e] : live_)
        if (!e.started) start_entry(e);
    process_requests();
    flush_removed(false);
    snapshots_.clear();
    snapshot_map_.clear();
    // A changed request replaces the whole culling world. Each live play drops the object made for
    // the old world and is marked dirty, so the loop below builds a new one.
    if (requested_extent_.x != culling_extent_.x || requested_extent_.y != culling_extent_.y ||
        requested_extent_.z != culling_extent_.z || requested_layers_ != culling_layers_) {
        if (culling_world_) culling_world_->release();
        culling_world_ = nullptr;
        for (auto& [h, e] : live_) {
            if (e.culling_object) e.culling_object->release();
            e.culling_object = nullptr;
            e.dirty = true;
        }
        culling_world_ = new CullingWorld(requested_extent_.x, requested_extent_.y, requested_extent_.z,
                                          requested_layers_);
        culling_extent_ = requested_extent_;
        culling_layers_ = requested_layers_;
    }
    snapshots_.reserve(std::max<size_t>(64, live_.size()));
    for (auto& [h, e] : live_) {
        if (e.dirty) {
            if (culling_world_) refresh_culling_object(e);
            e.dirty = false;
        }
        snapshot_map_[h] = snapshots_.size();
        snapshots_.push_back(e);
    }
    // The objects point into the snapshot vector, so this waits until it is filled: growth during
    // the pushes could move the elements.
    if (culling_world_)
        for (EffectDrawSnapshot& s : snapshots_)
            if (s.culling_object) s.culling_object->set_user_data(&s);
    // The last culling result points at snapshots that no longer exist. Until calc_culling runs
    // again, drawing goes through all the snapshots.
    culled_.clear();
    culled_set_.clear();
    culled_valid_ = false;
    if (take) lock_.unlock();
}

// A new sphere starts with radius zero and gets its real size below, once the root's matrix is
// known. Without a root instance the object keeps the position and size it has.
void EffectManager::refresh_culling_object(EffectHandleEntry& e) {
    const bool fresh = e.culling_object == nullptr;
    if (fresh) {
        e.culling_object = new CullingObject;
        if (e.effect->culling_shape == 1)
            e.culling_object->set_shape_sphere(0.0f);
        else if (e.effect->culling_shape == 0)
            e.culling_object->set_shape_all();
    }
    EffectInstance* root = e.root_container ? e.root_container->first_instance() : nullptr;
    if (root) {
        const EffectVec3 c = e.effect->culling_center;
        EffectMat43 m = root->global_matrix;
        if (e.has_base_matrix) effect_mat43_mul(&m, m, e.base_matrix);
        float p[3];
        // The centre is a row vector times the matrix, with the translation in row 3: centre (1,
        // 0, 0) under an identity basis moved by (5, 0, 0) gives (6, 0, 0).
        for (int k = 0; k < 3; ++k) p[k] = c.x * m.m[0][k] + c.y * m.m[1][k] + c.z * m.m[2][k] + m.m[3][k];
        e.culling_object->set_position(p);
        if (e.effect->culling_shape == 1) {
            // basis_norm overestimates the scale, which makes the sphere too large rather than too
            // small: radius 2 with an unscaled root becomes about 3.46.
            float r = e.effect->culling_radius * basis_norm(root->global_matrix);
            if (e.has_base_matrix) r *= basis_norm(e.base_matrix);
            e.culling_object->set_shape_sphere(r);
        }
    }
    // Added only after its shape and position have been filled in.
    if (fresh) culling_world_->add_object(e.culling_object);
}

// The request flags are not cleared, so a request repeats at each flip until the play leaves.
// Killing again is harmless, since an emptied live list has nothing to move.
void EffectManager::process_requests() {
    for (auto& [h, e] : live_) {
        if (e.remove_requested) {
            if (e.root_container) e.root_container->kill_all(true);
            e.removing = true;
            if (sound_player_) sound_player_->stop(e.global);
        }
        if (e.stop_root_requested && e.root_container) e.root_container->kill_all(false);
    }
}

// Tears the tree down from the root, so that killing the parents switches off the child groups
// before these are emptied. The two release passes take each instance from dead through releasing
// to destroyed.
void EffectManager::destroy_tree(EffectHandleEntry& e) {
    EffectInstanceContainer* root = e.root_container;
    if (!root) return;
    root->kill_all(false);
    for (EffectInstanceGroup* g = root->groups_head; g; g = g->next) {
        g->kill_all();
        g->release_removed();
        g->release_removed();
    }
    root->remove_empty_groups();
    for (int32_t i = 0; i < root->child_count; ++i)
        if (root->children[i]) root->children[i]->destroy_all(true);
    root->~EffectInstanceContainer();
    release_(root);
    e.root_container = nullptr;
    // draw_snapshot tests this pointer before it reads containers_by_index, whose pointers are
    // stale from here on.
    if (e.global) e.global->root_container = nullptr;
}

void EffectManager::drop_culling_object(EffectHandleEntry& e) {
    if (!e.culling_object) return;
    if (culling_world_) culling_world_->remove_object(e.culling_object);
    e.culling_object->release();
    e.culling_object = nullptr;
}

// The tree goes first: destroying its instances lowers the count in global and reads nodes that
// belong to the effect.
void EffectManager::release_entry(EffectHandleEntry& e) {
    destroy_tree(e);
    if (e.effect) e.effect->release();
    e.effect = nullptr;
    delete e.global;
    e.global = nullptr;
    drop_culling_object(e);
}

// Tells whether only the idle root is left: one active instance, whose age has passed the latest
// possible generation of every child node, and no sound still playing. With more than 16 child
// nodes the answer is no, and the play must end another way.
bool EffectManager::finished(const EffectHandleEntry& e) const {
    if (!e.root_container || e.global->instance_count != 1) return false;
    const EffectInstance* root = e.root_container->first_instance();
    if (!root || root->state != EffectInstanceState::kActive) return false;
    const EffectNode* node = e.root_container->node;
    if (node->get_child_count() > 16) return false;
    for (int32_t i = 0; i < node->get_child_count(); ++i) {
        const EffectNodeCommon& c = node->get_child(i)->common;
        // Takes the slowest case for a node. With max_generation 5, a largest interval of 10 and a
        // largest offset of 3, last is 4 * 10 + 3 + 1 = 44, so the root's age must reach 44.
        const float last =
            (static_cast<float>(c.max_generation) - 1.0f) * c.generation_interval.max + c.generation_offset.max + 1.0f;
        if (!(last <= root->age)) return false;
    }
    return !(sound_player_ && sound_player_->is_playing(e.global));
}

// Stops the catch-up loops early. Unlike finished, it asks the root instance whether its
// generations are done and ignores sound.
bool EffectManager::played_out(const EffectHandleEntry& e) const {
    if (e.global->instance_count == 0) return true;
    if (e.global->instance_count != 1 || !e.root_container) return false;
    const EffectInstance* root = e.root_container->first_instance();
    return root && root->state == EffectInstanceState::kActive && root->generations_done();
}

void EffectManager::flush_removed(bool shutting_down) {
    // Entries are copied between the maps and the source is then cleared, so one map at a time
    // owns their pointers. A play leaving live_ in one flush is therefore released two flushes
    // later.
    for (auto& [h, e] : doomed_) release_entry(e);
    doomed_.clear();
    for (auto& [h, e] : removed_) doomed_.emplace(h, e);
    removed_.clear();
    // Every play that leaves leaves in this flush, however many: the walk notes a batch of
    // handles, erases them and goes on from the first entry after the batch (erasing the entries
    // before it moves no other entry of the map).
    int32_t leaving[kFlushBatch];
    auto at = live_.begin();
    while (at != live_.end()) {
        int32_t n = 0;
        for (; at != live_.end() && n < kFlushBatch; ++at) {
            auto& [h, e] = *at;
            const bool leaves = e.removing || e.global->instance_count == 0 || finished(e);
            if (!leaves) continue;
            // A play that leaves leaves the culling world with it: its object points at its
            // snapshot of this flip, which the next flip drops, and a query must not find it.
            drop_culling_object(e);
            // Flagging the entry first makes exists return false inside the callback, although the
            // handle can still be found there. The copy into removed_ is taken after the callback
            // has returned.
            remove(h);
            if (e.removal_callback) e.removal_callback(this, h, shutting_down);
            removed_.emplace(h, e);
            leaving[n++] = h;
        }
        for (int32_t i = 0; i < n; ++i) live_.erase(leaving[i]);
    }
}

// ---- Drawing ----

void EffectManager::draw_snapshot(const EffectDrawSnapshot& s, int32_t part) {
    EffectInstanceGlobal* g = s.global;
    // The snapshot shares global with the play, so a tree destroyed since the last flip is noticed
    // here.
    if (!g || !g->root_container) return;
    const std::vector<EffectInstanceContainer*>& table = g->containers_by_index;
    if (table.empty()) {
        g->root_container->draw(true, s.option());
        return;
    }
    // Clamping keeps the split inside the table. With a back count of 3 and five containers, the
    // back part draws indices 0 to 2, the front part 3 and 4, and the whole draw 0 to 4.
    const int32_t back = std::min(std::max(s.effect->back_node_count, 0), static_cast<int32_t>(table.size()));
    const int32_t from = part == kDrawFront ? back : 0;
    const int32_t to = part == kDrawBack ? back : static_cast<int32_t>(table.size());
    // Each container draws only itself, because its children have their own places in the table
    // and recursion would draw them twice.
    for (int32_t i = from; i < to; ++i)
        if (table[static_cast<size_t>(i)]) table[static_cast<size_t>(i)]->draw(false, s.option());
}

void EffectManager::draw_list(int32_t part) {
    // The mutex is recursive, so drawing between begin_update and end_update on the same thread
    // does not deadlock.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const int64_t t0 = steady_us();
    if (culled_valid_) {
        for (const EffectDrawSnapshot* s : culled_)
            if (s->shown && s->auto_draw) draw_snapshot(*s, part);
    } else {
        for (const EffectDrawSnapshot& s : snapshots_)
            if (s.shown && s.auto_draw) draw_snapshot(s, part);
    }
    draw_time_us_ = static_cast<int32_t>(steady_us() - t0);
}

void EffectManager::draw() { draw_list(kDrawAll); }
void EffectManager::draw_back() { draw_list(kDrawBack); }
void EffectManager::draw_front() { draw_list(kDrawFront); }

// Ignores auto_draw, so a play excluded from the general draw can still be drawn by handle. A
// handle played since the last flip has no snapshot yet and draws nothing.
void EffectManager::draw_one(int32_t handle, int32_t part) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto it = snapshot_map_.find(handle);
    if (it == snapshot_map_.end()) return;
    if (culled_valid_ && !culled_set_.count(handle)) return;
    const EffectDrawSnapshot& s = snapshots_[it->second];
    if (s.shown) draw_snapshot(s, part);
}

void EffectManager::draw_handle(int32_t handle) { draw_one(handle, kDrawAll); }
void EffectManager::draw_handle_back(int32_t handle) { draw_one(handle, kDrawBack); }
void EffectManager::draw_handle_front(int32_t handle) { draw_one(handle, kDrawFront); }

// ---- Culling ----

void EffectManager::create_culling(float x, float y, float z, int32_t layers) {
    // Only records the request; the next flip compares it with the current world and builds the
    // new one.
    requested_extent_ = {x, y, z};
    requested_layers_ = layers;
}

// Results stay valid until the next flip, which rebuilds the snapshots they point at. The list
// serves the general draw, and the set lets draw_one look up a single handle.
void EffectManager::calc_culling(const EffectMat44& camera, bool flag) {
    if (!culling_world_) return;
    culled_.clear();
    culled_set_.clear();
    // The world culls with the column-vector matrix.
    const Mat4 columns = to_mat4(&camera.m[0][0]);
    culling_world_->cull_frustum(&columns.m[0][0], flag);
    for (int32_t i = 0; i < culling_world_->result_count(); ++i) {
        const auto* s = static_cast<const EffectDrawSnapshot*>(culling_world_->result_at(i)->get_user_data());
        if (!s) continue;
        culled_.push_back(s);
        culled_set_.insert(s->handle_copy);
    }
    culled_valid_ = true;
}

void EffectManager::dump_culling(const char* path, const float matrix[16], bool opengl_depth) {
    if (!culling_world_) return;
    culled_.clear();
    culled_set_.clear();
    culling_world_->dump_to_file(path, matrix, opengl_depth);
}

// ---- Effects made with the manager ----

void EffectManager::adopt_effect(EffectData* effect) {
    // The list stores bare pointers and takes no reference here.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    effects_.push_back(effect);
}

void EffectManager::disown_effect(EffectData* effect) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    effects_.erase(std::remove(effects_.begin(), effects_.end(), effect), effects_.end());
}

void EffectManager::give_back_effect_resources() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (EffectData* effect : effects_) effect->unload_resources();
}

// ---- Reloads ----

void EffectManager::begin_reload_effect(EffectData* effect, bool lock) {
    // The lock stays held on return, so a call with lock set needs an end_reload_effect with
    // unlock set on the same thread.
    if (lock) {
        lock_.lock();
        updating_ = true;
    }
    // Only the trees go, since they use the effect's nodes; handles, matrices and elapsed time
    // remain for the rebuild.
    for (auto& [h, e] : live_)
        if (e.effect == effect) destroy_tree(e);
}

void EffectManager::end_reload_effect(EffectData* effect, bool unlock) {
    for (auto& [h, e] : live_) {
        if (e.effect != effect) continue;
        // The generator and the table are reset before the tree is rebuilt, because its containers
        // register themselves by the new node count.
        e.global->random_state = seed_for(effect);
        e.global->containers_by_index.assign(static_cast<size_t>(std::max(effect->node_count, 0)), nullptr);
        e.root_container = create_container(effect->get_root(), e.global, true, e.matrix, nullptr);
        if (!e.root_container) continue;
        // Hidden one-frame steps while their sum stays below elapsed - 1, counted whole (a float
        // sum stops moving at 2^24), then one shown step.
        const double room = static_cast<double>(e.global->elapsed - 1.0f) - 1.0;
        const int32_t frames =
            room > 0.0 ? static_cast<int32_t>(std::min(std::ceil(room), double{kCatchUpFrameLimit})) : 0;
        // Calls the tree directly rather than advance_entry: elapsed already includes speed and
        // must not grow again. An elapsed time of 10 gives room 8, so eight hidden steps and one
        // shown step follow; at 1.5 only the shown step runs.
        for (int32_t i = 0; i < frames && !played_out(e); ++i) e.root_container->update(1.0f, false, true, nullptr);
        e.root_container->update(1.0f, e.shown, true, nullptr);
    }
    if (unlock) {
        updating_ = false;
        lock_.unlock();
    }
}

// ---- Dump ----

namespace {
// Prints the container, its live instances and then its children, indented by two spaces per
// level. snprintf cuts a line that would not fit the buffer.
void dump_container(std::string& out, const EffectInstanceContainer* c, int depth) {
    char line[512];
    std::snprintf(line, sizeof line, "%*scontainer type %d\n", depth * 2, "", c->node->get_type());
    out += line;
    for (const EffectInstanceGroup* g = c->groups_head; g; g = g->next) {
        for (const EffectInstance* i = g->live.head; i; i = i->next) {
            const EffectMat43& m = i->global_matrix;
            std::snprintf(line, sizeof line,
                          "%*s  instance state %d age %.4f life %.4f colour %08x draw %08x m "
                          "%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f\n",
                          depth * 2, "", static_cast<int32_t>(i->state), static_cast<double>(i->age), static_cast<double>(i->life),
                          i->output_colour, i->kind.draw_colour, m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0],
                          m.m[1][1], m.m[1][2], m.m[2][0], m.m[2][1], m.m[2][2], m.m[3][0], m.m[3][1], m.m[3][2]);
            out += line;
        }
    }
    for (int32_t k = 0; k < c->child_count; ++k)
        if (c->children[k]) dump_container(out, c->children[k], depth + 1);
}
}  // namespace

// The text is empty for an unknown handle and for a play whose tree does not exist.
std::string EffectManager::dump_instances(int32_t handle) const {
    const EffectHandleEntry* e = find(handle);
    std::string out;
    if (!e || !e->root_container) return out;
    dump_container(out, e->root_container, 0);
    return out;
}
