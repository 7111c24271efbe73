/*
 * Turns two descriptor texts into the parameter sets, textures, morph weights and layer composite
 * of one character. set_texts only records a change through `dirty`; begin_rebuild consumes it,
 * after which the per-material sets are refilled through reset_group, bind_texture and
 * request_texture. Replaced textures collect in pending_release, and no new rebuild starts until
 * release_pending_textures has emptied it. References are counted by hand: a binding keeps one on
 * its texture, while the rebuild's cache and the texture jobs keep none. release() gives back the
 * textures, the model and the place in the compositor queue, and has to run before the destructor,
 * which does none of that.
 */
#include "anim/appearance/character_appearance.h"

#include "anim/appearance/appearance_definitions.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/services/service_registry.h"
#include "render/pose.h"
#include "render/texture_resource.h"
#include "script/binding/fatal_error.h"
#include "script/binding/kept_values.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

int32_t appearance_texture_format(uint8_t selector) {
    if (selector == 0) return 42;
    if (selector <= 3) return 51;
    fatal_error("appearance: a texture format selector past 3");
}

namespace {

// An entry is an 8-byte key pointer followed by the value itself, so a 168-byte parameter set
// makes a 176-byte entry. The values live inside the map's storage, so a pointer to one does not
// outlast a move of that storage.
constexpr int32_t kTextureGroupEntry = 8 + static_cast<int32_t>(sizeof(TextureBindingArray));
constexpr int32_t kVectorGroupEntry = 8 + static_cast<int32_t>(sizeof(NameVectorArray));
constexpr int32_t kScalarGroupEntry = 8 + static_cast<int32_t>(sizeof(NamePairArray));
constexpr int32_t kParamSetEntry = 8 + static_cast<int32_t>(sizeof(MaterialParamSet));
constexpr char kCompositeNamePattern[] = "%s_composite_%d";
// Used for two names: the resource of a custom texture (texture, custom name, selector) and the
// cache key (instance, texture, selector). Neither holds the build number, so both stay the same
// from one rebuild to the next.
constexpr char kCustomTexturePattern[] = "%s_%s_%u";
// Instance "appearance_3", texture "body", selector 1 and build 2 give "appearance_3_body_1_2", so
// a later build makes its texture under a new name.
constexpr char kTexturePattern[] = "%s_%s_%u_%d";

int32_t g_appearance_counter = 0;

NameHandle* format_name(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// The caller owns one reference of the result. Text past 261 characters is cut off, so two long
// names that differ only beyond that point give the same handle.
NameHandle* format_name(const char* pattern, ...) {
    char buffer[262];
    va_list args;
    va_start(args, pattern);
    const int n = std::vsnprintf(buffer, sizeof(buffer), pattern, args);
    va_end(args);
    if (n <= 0) return name_add_ref(StringPool::instance().empty());
    return StringPool::instance().intern(buffer);
}

// Passing a null pointer for %s is undefined, so a missing name is formatted as empty text.
const char* text_of(const NameHandle* n) { return n ? n->c_str() : ""; }

// The group's inline list, created on first use with the given init.
template <typename List>
List* group_list(NameHashMap& map, const NameArg& group) {
    bool found = false;
    const int32_t i = map.find_or_insert(group, &found);
    if (i < 0) return nullptr;
    List* list = reinterpret_cast<List*>(map.value_at(i));
    // A fresh entry has neither an owned key nor a usable list, so both are set up here before the
    // slot is read. The caller gets null when the map gave no slot.
    if (!found) {
        NameHandle* key = nullptr;
        name_handle_from_text(group, &key);
        map.key_at(i) = key;
        list->init();
    }
    return list;
}

template <typename List>
void clear_group_lists(NameHashMap& map) {
    // The lists hold names of their own, so they are cleared while the map's storage still exists;
    // destroy then frees that storage with the lists inside it.
    for (int32_t i = 0; i < map.capacity; ++i)
        if (map.is_live(i)) reinterpret_cast<List*>(map.value_at(i))->clear();
    map.destroy();
}

}  // namespace

// A set lives in raw map storage where no constructor runs, so param_set calls this once for each
// new entry, before any other use.
void MaterialParamSet::init() {
    variant_name = name_add_ref(StringPool::instance().empty());
    texture_groups.init(kTextureGroupEntry, -1);
    vector_params.init(kVectorGroupEntry, -1);
    scalar_params.init(kScalarGroupEntry, -1);
    texture_requests.init(16, -1);
    texture_requests.rehash(0);
}

// Deletes the jobs themselves, so a job the environment may still hold has to be withdrawn first,
// as release_built_state does.
void MaterialParamSet::release() {
    for (int32_t i = 0; i < texture_requests.capacity; ++i) {
        if (!texture_requests.is_live(i)) continue;
        AppearanceTextureJob*& job = *reinterpret_cast<AppearanceTextureJob**>(texture_requests.value_at(i));
        delete job;
        job = nullptr;
    }
    texture_requests.destroy();
    clear_group_lists<NamePairArray>(scalar_params);
    clear_group_lists<NameVectorArray>(vector_params);
    clear_group_lists<TextureBindingArray>(texture_groups);
    name_release_and_clear(variant_name);
}

TextureBindingArray* MaterialParamSet::textures(const NameArg& group) {
    return group_list<TextureBindingArray>(texture_groups, group);
}
NameVectorArray* MaterialParamSet::vectors(const NameArg& group) { return group_list<NameVectorArray>(vector_params, group); }
NamePairArray* MaterialParamSet::scalars(const NameArg& group) { return group_list<NamePairArray>(scalar_params, group); }

CharacterAppearance::CharacterAppearance(const AppearanceSetup& setup)
    : owner(setup.owner),
      environment(setup.environment),
      compositor_queue(setup.compositor_queue),
      variant(setup.variant),
      rig(setup.rig),
      option_a(setup.option_a),
      option_b(setup.option_b),
      option_c(setup.option_c),
      definitions(setup.definitions),
      skeleton(setup.skeleton),
      value_tables(setup.value_tables),
      render_service(setup.render_service),
      apply_flag(setup.apply_flag ? 1 : 0),
      context_slot(setup.context_slot) {
    // Without a skeleton joint_index keeps its default of -1.
    if (skeleton) joint_index = skeleton->find_joint(kAppearanceMatrixJoint);
    display_name = name_add_ref(StringPool::instance().empty());
    label_name = name_add_ref(StringPool::instance().empty());
    tag_name = StringPool::instance().intern("character_looks_");
    // The counter rises with each appearance, which keeps the names of textures made by different
    // appearances apart even when their definitions use the same texture names.
    instance_name = format_name("appearance_%d", g_appearance_counter++);
    compositor = new AppearanceCompositor();
    cloth_names.init();
    source_text_a.init();
    source_text_b.init();
    applied_text_a.init();
    applied_text_b.init();
    param_sets.init(kParamSetEntry, -1);
    morph_weights.init(16, -1);
}

CharacterAppearance::~CharacterAppearance() {
    Pose::free(pose_copy);
    for (int32_t i = 0; i < param_sets.capacity; ++i)
        if (param_sets.is_live(i)) reinterpret_cast<MaterialParamSet*>(param_sets.value_at(i))->release();
    param_sets.destroy();
    morph_weights.destroy();
    for (MaterialEntry& e : materials) name_release(e.name);
    materials.clear();
    cloth_names.clear();
    // The compositor can be shared with the queue, which holds a reference of its own while the
    // compositor is listed; whoever drops the last one deletes it. After release() the pointer is
    // null and this does nothing.
    if (compositor && --compositor->references == 0) delete compositor;
    name_release(display_name);
    name_release(label_name);
    name_release(tag_name);
    name_release(instance_name);
}

// References go back through the owner, so without an owner nothing is dropped.
void CharacterAppearance::release_texture(TextureResource* t) {
    if (t && owner) owner->release_texture(t);
}

bool CharacterAppearance::set_texts(const AppearanceText& a, const AppearanceText& b) {
    const int32_t version = environment ? environment->version() : 0;
    const int32_t sources = environment ? environment->source_count() : 0;
    // Equal texts count as unchanged only if the environment's version is the same too and it
    // reports no sources. With one source or more, a call with identical texts still marks the
    // appearance dirty.
    if (applied_text_a.equals(a) && applied_text_b.equals(b) && version == environment_version && sources <= 0)
        return false;
    environment_version = version;
    applied_text_a.copy_from(a);
    applied_text_b.copy_from(b);
    dirty = 1;
    return true;
}

void CharacterAppearance::switch_definitions(const AppearanceDefinitions& from, const AppearanceDefinitions& to) {
    // The conversion reads and writes the same text, so appearance_text_convert has to accept its
    // input as its output.
    appearance_text_convert(applied_text_a, from, to, &applied_text_a);
    appearance_text_convert(applied_text_b, from, to, &applied_text_b);
    cloth_hash = 0;
    reset_if_tagged();
}

void CharacterAppearance::reset_if_tagged() {
    // Only text A's tag decides. The comparison covers the zero terminator, so a tag that merely
    // begins with "reset", such as "reset1", does not match.
    if (std::strncmp(applied_text_a.tag, kAppearanceResetTag, sizeof(applied_text_a.tag)) != 0) return;
    release_built_state();
    dirty = 1;
    rig_applied = 0;
}

// A set is ready when no bound texture is still loading and no job is pending. Bindings without a
// texture and request slots without a job do not hold it back, so a failed request cannot block
// readiness forever.
bool CharacterAppearance::material_ready(const MaterialParamSet* set) const {
    if (!set) return true;
    const NameHashMap& groups = set->texture_groups;
    for (int32_t i = 0; i < groups.capacity; ++i) {
        if (!groups.is_live(i)) continue;
        const auto* list = reinterpret_cast<const TextureBindingArray*>(groups.value_at(i));
        for (int32_t k = 0; k < list->count; ++k)
            if (list->entries[k].texture && !list->entries[k].texture->is_ready()) return false;
    }
    const NameHashMap& requests = set->texture_requests;
    for (int32_t i = 0; i < requests.capacity; ++i) {
        if (!requests.is_live(i)) continue;
        const AppearanceTextureJob* job = *reinterpret_cast<AppearanceTextureJob* const*>(requests.value_at(i));
        if (job && job->pending) return false;
    }
    return true;
}

// A running compositor makes every material unready, whichever name is asked for. Otherwise a
// material without a set counts as ready.
bool CharacterAppearance::material_ready_by_name(const NameArg& name) const {
    if (compositor && compositor->running) return false;
    return material_ready(find_param_set(name));
}

// A pending change counts as busy even before any rebuild has started, so is_ready stays false
// from set_texts until the new build has settled.
bool CharacterAppearance::is_busy() const {
    if (dirty) return true;
    if (model && owner && owner->draws_model(model)) return true;
    if (compositor && compositor->running) return true;
    for (int32_t i = 0; i < param_sets.capacity; ++i)
        if (param_sets.is_live(i) && !material_ready(reinterpret_cast<const MaterialParamSet*>(param_sets.value_at(i))))
            return true;
    return false;
}

const MaterialParamSet* CharacterAppearance::find_param_set(const NameArg& material) const {
    const int32_t i = param_sets.find(material);
    if (i < 0 || i >= param_sets.capacity) return nullptr;
    return reinterpret_cast<const MaterialParamSet*>(param_sets.value_at(i));
}

MaterialParamSet* CharacterAppearance::param_set(const NameArg& material) {
    bool found = false;
    const int32_t i = param_sets.find_or_insert(material, &found);
    if (i < 0) return nullptr;
    auto* set = reinterpret_cast<MaterialParamSet*>(param_sets.value_at(i));
    if (!found) {
        NameHandle* key = nullptr;
        name_handle_from_text(material, &key);
        param_sets.key_at(i) = key;
        set->init();
    }
    return set;
}

// Names are compared by handle, so a plain text is first turned into a Name, which also keeps that
// handle alive during the search. The caller has to give the returned reference back with
// drop_texture.
TextureResource* CharacterAppearance::find_texture(const NameArg& material, const NameArg& group,
                                                   const NameArg& texture) const {
    const MaterialParamSet* set = find_param_set(material);
    if (!set) return nullptr;
    const int32_t g = set->texture_groups.find(group);
    if (g < 0 || g >= set->texture_groups.capacity) return nullptr;
    const auto* list = reinterpret_cast<const TextureBindingArray*>(set->texture_groups.value_at(g));
    Name wanted;
    if (texture.handle) wanted = Name::share(texture.handle);
    else if (texture.text) wanted = Name(texture.text);
    else return nullptr;
    TextureResource* result = nullptr;
    // The loop runs to the end so that the last match wins, even when its texture is null: an
    // earlier binding of the same name is then not returned.
    for (int32_t k = 0; k < list->count; ++k)
        if (list->entries[k].name == wanted.get()) result = list->entries[k].texture;
    if (result) ++result->references;
    return result;
}

bool CharacterAppearance::bind_texture(MaterialParamSet* set, const NameArg& group, const NameArg& name,
                                       TextureResource* texture) {
    TextureBindingArray* list = set ? set->textures(group) : nullptr;
    TextureBinding* b = list ? list->append() : nullptr;
    // The slot is obtained before the name and the texture reference are taken, so a refused
    // binding leaves nothing to undo and the caller's own reference is untouched.
    if (!b) {
        ++dropped_items;
        return false;
    }
    name_handle_from_text(name, &b->name);
    if (texture) ++texture->references;
    b->texture = texture;
    return true;
}

// The three lists come from three separate maps, so creating one of them cannot move the others.
// `set` must not be null.
void CharacterAppearance::reset_group(MaterialParamSet* set, const NameArg& group) {
    TextureBindingArray* textures = set->textures(group);
    NameVectorArray* vectors = set->vectors(group);
    NamePairArray* scalars = set->scalars(group);
    if (textures) {
        for (int32_t k = 0; k < textures->count; ++k) {
            // The binding's reference moves to pending_release instead of being dropped at once,
            // so a texture that request_texture reuses in the same rebuild stays alive until its
            // new binding has a reference.
            if (textures->entries[k].texture) pending_release.push_back(textures->entries[k].texture);
            textures->entries[k].texture = nullptr;
        }
        textures->clear();
    }
    if (vectors) vectors->clear();
    if (scalars) scalars->clear();
}

bool CharacterAppearance::add_cloth_name(NameHandle* name) {
    NameSlot* slot = cloth_names.append();
    if (!slot) {
        ++dropped_items;
        return false;
    }
    slot->name = name_add_ref(name);
    return true;
}

void CharacterAppearance::set_model_flag(bool on) {
    // Stored even without a model, because begin_rebuild copies it into the model it creates.
    model_flag = on ? 1 : 0;
    if (!model) return;
    model->flag = model_flag;
    if (model->render_object) model->render_object->flag = model_flag;
}

void CharacterAppearance::release_pending_textures() {
    for (TextureResource* t : pending_release) release_texture(t);
    pending_release.clear();
}

// Works on every material at once and drops the binding references immediately rather than through
// pending_release. The composite texture and textures already waiting in pending_release are left
// alone; release() deals with those.
void CharacterAppearance::release_built_state() {
    for (int32_t i = 0; i < param_sets.capacity; ++i) {
        if (!param_sets.is_live(i)) continue;
        auto* set = reinterpret_cast<MaterialParamSet*>(param_sets.value_at(i));
        NameHashMap& groups = set->texture_groups;
        for (int32_t g = 0; g < groups.capacity; ++g) {
            if (!groups.is_live(g)) continue;
            auto* list = reinterpret_cast<TextureBindingArray*>(groups.value_at(g));
            for (int32_t k = 0; k < list->count; ++k) {
                release_texture(list->entries[k].texture);
                list->entries[k].texture = nullptr;
            }
        }
        NameHashMap& requests = set->texture_requests;
        for (int32_t r = 0; r < requests.capacity; ++r) {
            if (!requests.is_live(r)) continue;
            AppearanceTextureJob* job = *reinterpret_cast<AppearanceTextureJob**>(requests.value_at(r));
            // The withdrawal has to come before set->release(), which deletes the job.
            if (job && environment) environment->withdraw_job(job);
        }
        set->release();
    }
    // The map is emptied but not destroyed, so the next rebuild can fill it again.
    param_sets.clear();
    if (model) {
        if (owner) {
            // The owner's draw records and its hold on the model go first, while the model still
            // exists; the script value is then detached before the memory is freed.
            owner->clear_draw_records(model);
            owner->release_model(model);
        }
        name_release(model->name);
        LuaBinding::detach_handed_out(model);  // the value `model` handed out reads as destroyed
        delete model;
        model = nullptr;
    }
}

void CharacterAppearance::release() {
    dirty = 0;
    release_built_state();
    if (compositor) {
        // A successful removal gives back the queue's reference. The appearance still holds its
        // own, so the compositor is alive for finish() below.
        if (compositor_queue && compositor_queue->remove(compositor)) --compositor->references;
        if (compositor->running || !compositor->finished) compositor->finish();
        if (--compositor->references == 0) delete compositor;
        compositor = nullptr;
    }
    compositor_queue = nullptr;
    if (owner) owner->appearance_released(this);
    // Runs after release_built_state and while `owner` is still set, because release_texture needs
    // the owner.
    release_pending_textures();
    release_texture(composite_texture);
    composite_texture = nullptr;
    rig_callback = -1;  // the callback goes with the script value's own table
}

bool CharacterAppearance::begin_rebuild() {
    // A refusal leaves `dirty` set, so the caller can simply try again after
    // release_pending_textures or once the owner has no draw records.
    if (!dirty || !pending_release.empty()) return false;
    // A count equal to the limit also refuses when both are 0: an owner with a limit of 0 never
    // lets a rebuild start.
    if (owner && (owner->draw_record_count() == owner->draw_record_limit() || owner->draw_record_count() > 0))
        return false;
    cloth_names.clear();
    // Cleared before the work rather than after it, so a change that set_texts records while the
    // rebuild runs stays pending for the next one.
    dirty = 0;
    appearance_text_synchronise(source_text_a, applied_text_a);
    appearance_text_synchronise(source_text_b, applied_text_b);
    if (!model) {
        model = new AppearanceModel();
        if (owner) owner->model_seed(model->seed);
        model->flag = model_flag;
        if (model->render_object) model->render_object->flag = model_flag;
        model->name = name_add_ref(StringPool::instance().empty());
    }
    // Counted before textures are requested, since the number becomes part of the names of this
    // build's textures and composite.
    ++build_count;
    return true;
}

void AppearanceParameterRegistry::add(const void* owner, NameHandle* tag, NameHandle* source, int32_t type,
                                      int32_t function) {
    entries_.push_back(AppearanceMorphSourceEntry{name_add_ref(tag), name_add_ref(source), type, function, owner});
}

void AppearanceParameterRegistry::remove_owner(const void* owner) {
    // Walks from the end, so erasing an entry shifts only entries that have already been checked.
    for (size_t i = entries_.size(); i-- > 0;) {
        if (entries_[i].owner != owner) continue;
        name_release(entries_[i].tag);
        name_release(entries_[i].source);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

const AppearanceMorphSourceEntry* AppearanceParameterRegistry::find(const char* tag, const NameHandle* source) const {
    if (!tag || !source) return nullptr;
    // The bound of 8 keeps the read inside the tag field even if no terminator is found.
    const size_t tag_length = strnlen(tag, 8);
    // The search from the end is what makes the latest added entry win. Equal handles settle the
    // source at once; otherwise length and bytes are compared, so handles that differ but hold the
    // same text still match.
    for (size_t i = entries_.size(); i-- > 0;) {
        const AppearanceMorphSourceEntry& e = entries_[i];
        if (e.tag->length() == tag_length && std::memcmp(e.tag->c_str(), tag, tag_length) == 0 &&
            (e.source == source || (e.source->length() == source->length() &&
                                    std::memcmp(e.source->c_str(), source->c_str(), source->length()) == 0)))
            return &e;
    }
    return nullptr;
}

AppearanceParameterRegistry& appearance_parameter_registry() {
    static AppearanceParameterRegistry registry;
    return registry;
}

// Refills the map from scratch and hashes names and weights in list order, so reordering the same
// morphs changes the hash. A list without a passing weight gives kFnvOffset itself.
uint32_t CharacterAppearance::compute_morph_weights(const MorphSource* list, int32_t count, lua_State* L) {
    morph_weights.clear();
    uint32_t hash = kFnvOffset;
    for (int32_t i = 0; i < count; ++i) {
        const MorphSource& m = list[i];
        if (!m.morph_name || !m.source_name) continue;
        // Without a script state the registry is not consulted, so even a source registered as a
        // script function is then read from text A. Entries of other types are read from the text
        // as well.
        const AppearanceMorphSourceEntry* source =
            L ? appearance_parameter_registry().find(applied_text_a.tag, m.source_name) : nullptr;
        const float w = source && source->type == kMorphSourceScript
                            ? script_morph_weight(L, source->function)
                            : appearance_text_read_float(applied_text_a, m.source_name->c_str(), 0.0f);
        // Compares the magnitude: -0.2 passes, while 0.0005 is left out of both map and hash, so a
        // move from 0 to 0.0005 is no change. Written as a negated test so that a NaN weight is
        // skipped too.
        if (!(std::fabs(w) > kMorphThreshold)) continue;
        bool found = false;
        const int32_t slot = morph_weights.find_or_insert(NameArg(m.morph_name), &found);
        if (slot < 0) continue;
        if (!found) morph_weights.key_at(slot) = name_add_ref(m.morph_name);
        // A morph listed twice keeps its later weight in the map, although both weights enter the
        // hash.
        std::memcpy(morph_weights.value_at(slot), &w, 4);
        hash = fnv1a_fold(hash, m.morph_name->c_str(), m.morph_name->length());
        hash = fnv1a_fold(hash, &w, 4);
    }
    return hash;
}

bool CharacterAppearance::update_morphs(const MorphSource* list, int32_t count, bool morphs_off, lua_State* L) {
    const uint32_t hash = compute_morph_weights(list, count, L);
    bool changed = hash != morph_hash;
    if (morphs_off) {
        morph_weights.clear();
        changed = false;
    }
    morph_hash = hash;
    return changed;
}

// Absent morphs read as 0, which covers those whose weight did not pass the threshold.
float CharacterAppearance::morph_weight(const NameArg& name) const {
    const int32_t i = morph_weights.find(name);
    if (i < 0 || i >= morph_weights.capacity) return 0.0f;
    float w;
    std::memcpy(&w, morph_weights.value_at(i), 4);
    return w;
}

// Looks for the texture in three places before making one: the rebuild's cache, the owner's
// resources (custom textures only) and the job of an earlier rebuild under the same key. `set` and
// `binding` must not be null, and the sizes are stored in the binding even when no texture
// results.
TextureResource* CharacterAppearance::request_texture(MaterialParamSet* set, TextureBinding* binding,
                                                      NameHashMap48& cache, const TextureRequest& rq) {
    binding->size_1 = rq.r1;
    binding->size_2 = rq.r2;
    binding->size_3 = rq.r3;
    binding->queue = compositor_queue;
    const unsigned selector = rq.format_selector;
    NameHandle* resource = rq.custom
        ? format_name(kCustomTexturePattern, text_of(rq.texture_name), text_of(rq.custom_name), selector)
        : format_name(kTexturePattern, text_of(instance_name), text_of(rq.texture_name), selector, build_count);
    NameHandle* key = format_name(kCustomTexturePattern, text_of(instance_name), text_of(rq.texture_name), selector);
    // held by wrappers so that a fatal state raised by a test hook leaks nothing
    const Name key_ref = Name::adopt(key), resource_ref = Name::adopt(resource);
    TextureResource* bound = nullptr;
    bool cached = false;
    // Tested before inserting, so a full cache still serves the keys it holds and find_or_insert
    // below cannot make it grow. It also means the index returned there needs no check.
    if (cache.find_slot(NameArg(key), &cached) < 0 || (!cached && cache.count >= cache.limit)) {
        // The cache holds the rebuild's textures and does not grow: one more is left out.
        ++textures_left_out;
        binding->texture = nullptr;
        return nullptr;
    }
    const int32_t c = cache.find_or_insert(NameArg(key), &cached);
    TextureCacheEntry& entry = cache.slots[c];
    if (cached) {
        bound = entry.texture;
    } else {
        entry = TextureCacheEntry{name_add_ref(key), name_add_ref(rq.texture_name), rq.format_selector, rq.r2, rq.r1,
                                  rq.r3, name_add_ref(resource), nullptr};
        AppearanceLayerResource* layer = environment ? environment->make_layer_resource(rq.r2, rq.r1, rq.r3) : nullptr;
        AppearanceTextureJob* job = environment ? environment->make_texture_job(rq.texture_name, rq.r1, rq.r2, rq.r3) : nullptr;
        // The job carries the layer and the environment it came from. A layer without a job would
        // have no holder, so it goes straight back to the environment.
        if (job) {
            job->layer = layer;
            job->layer_source = environment;
            job->layer_definition = rebuilding_ ? rebuilding_->texture_layer(rq.texture_name) : -1;
        } else if (layer) {
            environment->release_layer_resource(layer);
        }
        // A custom texture's name holds no instance name, so appearances with the same owner can
        // share one texture. Other names carry instance and build and are not looked up.
        TextureResource* existing = rq.custom && owner ? owner->find_resource(resource) : nullptr;
        if (existing) {
            bound = existing;
            --existing->references;  // the binding below takes the reference it keeps
            delete job;
        } else if (job) {
            bool have = false;
            const int32_t r = set->texture_requests.find_or_insert(NameArg(key), &have);
            AppearanceTextureJob** slot = r >= 0 ? reinterpret_cast<AppearanceTextureJob**>(set->texture_requests.value_at(r)) : nullptr;
            // A new slot is set to null at once, because the tests below and material_ready read
            // it even if creating the texture fails.
            if (slot && !have) {
                set->texture_requests.key_at(r) = name_add_ref(key);
                *slot = nullptr;
            }
            // The slot survives from earlier rebuilds because its key holds no build number. An
            // equal signature means the texture made then still fits, so it is bound again without
            // a new job; custom textures do not take this path.
            if (slot && !rq.custom && *slot && (*slot)->signature == job->signature && (*slot)->texture) {
                bound = (*slot)->texture;
                delete job;
            } else if (slot) {
                const int32_t format = appearance_texture_format(rq.format_selector);
                // A failed creation leaves the slot as it was, so an earlier job stays in place
                // and this binding goes without a texture.
                TextureResource* made = owner ? owner->create_texture(resource, rq.r2, rq.r1, format, false) : nullptr;
                if (made) {
                    bound = made;
                    --made->references;  // handed to the binding below
                    job->texture = made;
                    delete *slot;
                    *slot = job;
                    job->pending = 0;
                    if (AppearanceJobRing* ring = environment->job_ring()) ring->queue(job);
                } else {
                    delete job;
                }
            } else {
                delete job;
            }
        }
        // A null result is cached as well, so a second request for the same key in this rebuild
        // does not try again.
        entry.texture = bound;
    }
    // One reference for each binding: three bindings sharing a cached texture hold three. The
    // cache entry only borrows the pointer.
    if (bound) ++bound->references;
    binding->texture = bound;
    return bound;
}

bool CharacterAppearance::update_compositor(const AppearanceLayerInput* layers, int32_t count) {
    if (!compositor) return false;
    // Kept because adding the layers changes layer_hash; it serves both to detect a change and to
    // restore the old value on failure.
    const uint32_t previous = compositor->layer_hash;
    compositor->begin_layers();
    for (int32_t i = 0; i < count; ++i) {
        const AppearanceLayerInput& in = layers[i];
        if (!in.enabled) continue;
        if (in.kind == 0) compositor->add_layer(in.layer);
        else if (in.kind == 1) compositor->add_named_layer(in.name, in.layer.rect);
    }
    // Equal layers need no new painting, but only if a composite exists; the first call therefore
    // goes on even when the hash happens to match.
    if (compositor->layer_hash == previous && composite_texture) {
        compositor->keep_previous();
        return true;
    }
    const bool listed = compositor_queue && compositor_queue->contains(compositor);
    // Checked before the target is created, so a refusal has nothing to undo. A full queue does
    // not matter if the compositor is already listed, since it then needs no new place.
    if (!compositor_queue || (!listed && compositor_queue->count >= AppearanceCompositorQueue::kCapacity) || !owner) {
        compositor->layer_hash = previous;  // the next refresh tries again
        return false;
    }
    NameHandle* name = format_name(kCompositeNamePattern, text_of(instance_name), build_count);
    TextureResource* target = owner->create_texture(name, kCompositeSize, kCompositeSize, kCompositeFormat, true);
    name_release(name);
    if (!target) {
        // Putting the old hash back makes the same layers count as changed next time; otherwise
        // they would match and the stale composite would be kept.
        compositor->layer_hash = previous;
        return false;
    }
    // The old composite is released later with the other pending textures, which also holds back
    // the next begin_rebuild until that has happened.
    if (composite_texture) pending_release.push_back(composite_texture);
    composite_texture = target;
    compositor->target = target;
    // The queue's reference is taken only for a new listing, matching the single one that
    // release() gives back when it removes the compositor.
    if (!listed) {  // a job still listed is painted once more into its new target
        compositor_queue->push(compositor);
        ++compositor->references;
    }
    compositor->running = 1;
    compositor->finished = 0;
    compositor->on_queued();
    return true;
}
