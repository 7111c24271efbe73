// Material instances: binding to a technique, parameters, textures, dirty groups and bindings.
#include "render/material.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "render/material_blob.h"
#include "render/material_rules.h"
#include "render/render_state_presets.h"
#include "render/render_context.h"
#include "render/render_device.h"
#include "render/resource_registry.h"
#include "script/binding/heap.h"

// Turns a named technique, or one material of a loaded blob, into render-state blocks a draw can
// use. Binding runs once, on first use: it finds the technique in the shader library, then fills
// the instance's inline arrays of options, presets, constant blocks, texture slots and resource
// sets. Later setters change the CPU copy or a slot record and leave a dirty mark; `upload_dirty`
// sends constants, while `process_dirty_list` or `gather_bindings` refreshes resource sets. The
// dirty list, the pending list and the empty set are globals used without a lock here. Shutdown
// must destroy parked instances before it drops the empty set.
MaterialTextureLookup g_material_texture_lookup = nullptr;
DirtyMaterialList g_dirty_materials;
int32_t g_clone_counter = 0;
ResourceSetHandle g_empty_resource_set = kNoResourceSet;
SharedConstantBlocks g_shared_constant_blocks;

namespace {

// Resource groups of this name are bound by other code: they share the empty set.
constexpr const char* kSharedGroupName = "shared";
constexpr int32_t kPendingInitialCapacity = 4096;

// Instances parked by `queue_destroy`. Each entry is a finished object in engine heap memory,
// because `destroy_pending` runs its destructor and then frees it to that heap.
struct PendingList {
    MaterialInstance** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
} g_pending_materials;

// Reads a relative list: a 32-bit element count, with the elements starting 4 bytes after it. An
// unresolved field gives null and a count of 0, so a loop bounded by the count does nothing.
template <typename T>
const T* rel_list(const void* field, uint32_t* count) {
    const uint8_t* l = resolve_rel(field);
    *count = l ? *reinterpret_cast<const uint32_t*>(l) : 0;
    return l ? reinterpret_cast<const T*>(l + 4) : nullptr;
}
const char* rel_text(const void* field) { return reinterpret_cast<const char*>(resolve_rel(field)); }

RenderDevice* device() { return g_render_system.device; }

// The handle returned carries a reference that the instance keeps; `release` gives it back for
// both of its names.
NameHandle* intern(const NameArg& arg) {
    NameHandle* h = nullptr;
    name_handle_from_text(arg, &h);
    return h;
}

}  // namespace

void material_system_init(RenderDevice* d) {
    // A second call keeps the existing set, so instances that already point at it stay valid.
    if (!g_empty_resource_set) g_empty_resource_set = d->create_resource_set(13, 0, nullptr, kNoResourceSet);
}

void material_system_shutdown(RenderDevice* d) {
    // Parked instances go first: their `release` compares each set with `g_empty_resource_set` to
    // know which ones they own. With the global already cleared, they would destroy the common set
    // as if it were theirs.
    MaterialInstance::destroy_pending();
    if (g_empty_resource_set) d->destroy_resource_set(g_empty_resource_set);
    g_empty_resource_set = kNoResourceSet;
}

MaterialInstance::MaterialInstance(BlobResource* src, int32_t index, const NameArg& instance_name, bool variant_flag)
    : source(src), material_index(index), variant(variant_flag ? 1 : 0) {
    // A blob material learns its technique name during binding. Until then it holds a referenced
    // placeholder, so `bind_technique` can release the old name without a null check.
    technique_name = name_add_ref(StringPool::instance().empty());
    name = intern(instance_name);
}

// `source` stays null here, so binding takes the technique from the name alone and gets no
// parameter values, textures or option values from a blob.
MaterialInstance::MaterialInstance(void** holder, const NameArg& technique_arg, const NameArg& instance_name, bool variant_flag)
    : variant(variant_flag ? 1 : 0) {
    technique_name = intern(technique_arg);
    name = intern(instance_name);
    library_holder = holder;
}

// An instance destroyed while on the dirty list leaves it first (the list holds no freed instance).
MaterialInstance::~MaterialInstance() {
    if (dirty_bits) leave_dirty_list();
    release();
}

// The holder is dereferenced on each call, so a library stored in it after construction is still
// found, provided binding has not been tried yet.
ShaderLibrary* MaterialInstance::library() const {
    void* lib = library_holder ? *library_holder : g_render_system.shader_library;
    return static_cast<ShaderLibrary*>(lib);
}

bool MaterialInstance::ensure_bound() {
    // A non-null `technique_block` is the real mark of a bound instance; `bind_state` matters here
    // just to stop a failed bind from being tried again on each use.
    if (technique_block) return true;
    if (bind_state == kMaterialBindFailed) return false;
    // A library that is not there yet is not waited for: the instance stays unbound and says so.
    if (!library()) {
        bind_state = kMaterialBindFailed;
        return false;
    }
    if (source) {
        // Blocks the calling thread until the registry reports the blob as settled, yielding
        // between polls. A settled blob may still be bad, which `bind_technique` checks through
        // `valid` and `data`.
        ResourceRegistry* r = source->registry;
        while (!r->poll_blob(source, true, true)) std::this_thread::yield();
    }
    // Each early return in `bind_technique` leaves `technique_block` null, and the test after the
    // call turns that into the lasting failed state.
    bind_technique();
    if (!technique_block) bind_state = kMaterialBindFailed;
    return technique_block != nullptr;
}

void MaterialInstance::bind_technique() {
    technique = nullptr;
    const bool with_blob = source && source->data;
    if (source && (!source->valid || !with_blob)) return;  // a bad or missing blob leaves it unbound
    ShaderLibrary* lib = library();
    if (!lib) return;
    library_id = lib->header.library_id;
    const MaterialBlob blob{with_blob ? source->data : nullptr};
    const uint32_t m = static_cast<uint32_t>(material_index);
    if (with_blob) {
        // The blob's own technique name replaces the placeholder. The new reference is taken
        // before the old one is dropped.
        NameHandle* t = StringPool::instance().intern(blob.technique(m));
        name_release(technique_name);
        technique_name = t;
    }
    // `lib_name` points into the text of `technique_name`, so that handle must not be replaced
    // until binding ends. The cut is at the first separator: "a/b" looks up "b", "a/b/c" looks up
    // "b/c", and a name without a separator is used whole.
    const char* lib_name = technique_name->c_str();
    if (const char* sep = std::strchr(lib_name, kTechniqueSeparator)) lib_name = sep + 1;
    int32_t index = lib->find_technique(lib_name);
    // The variant choice comes first and its index is passed on, so the alternate option below
    // starts from the variant's technique and has the last word.
    if (variant) index = material_pick_variant_technique(lib_name, index, lib);
    if (with_blob)
        for (uint32_t k = 0; k < blob.option_count(m); ++k)
            if (blob.option_value(m, k) && std::strcmp(blob.option_name(m, k), material_names::kAlternateOption) == 0) {
                index = material_pick_option_technique(lib_name, index, lib);
                break;
            }
    // Nothing has been added to the arrays up to this point, so an unknown technique leaves the
    // instance empty as well as unbound.
    if (index < 0) return;
    const ShaderTechnique* tech = lib->technique(static_cast<uint32_t>(index));
    if (!tech || !tech->block()) return;
    technique_block = tech->block();
    technique = tech;
    bind_state = kMaterialBound;

    // Options of kind 1: {kind, name, feature bit} records of 24 bytes.
    uint32_t n = 0;
    // The records are walked as bytes with a stride of 24: kind at 0, relative name at 4, bit at
    // 8. The numbers are copied out with memcpy, which needs no alignment.
    const uint8_t* opt = rel_list<uint8_t>(&tech->options, &n);
    for (uint32_t k = 0; k < n && opt; ++k) {
        const uint8_t* rec = opt + 24 * k;
        uint32_t kind, bit;
        std::memcpy(&kind, rec, 4);
        std::memcpy(&bit, rec + 8, 4);
        // These name and bit pairs are what `option_bit` searches later, so they must be in place
        // before `apply_options` runs.
        if (kind == 1) options.push({StringPool::instance().intern(rel_text(rec + 4)), bit});
    }

    // Layers with a non-empty variant list.
    layer_mask = 0;
    const int32_t passes = static_cast<int32_t>(lib->pass_count(tech));
    for (int32_t k = 0; k < passes; ++k) {
        const TechniquePass* p = lib->pass(tech, static_cast<uint32_t>(k));
        uint32_t variants = 0;
        if (p->variants) rel_list<ShaderVariant>(&p->variants, &variants);
        // One bit per layer: passes with layer bits 0 and 3 that have variants give a mask of 9.
        // The modulo keeps the shift below 32.
        if (variants) layer_mask |= 1u << (p->layer_bit % 32);
    }

    // Presets chosen by the library technique name.
    const RenderStateBlock* chosen[5];
    // The limit passed is the room left in `presets`, which holds 5, the same as `chosen`, so
    // neither array can overflow.
    const int32_t chosen_count = material_rule_presets(lib_name, device(), chosen, presets.capacity - presets.count);
    for (int32_t k = 0; k < chosen_count; ++k) presets.push(const_cast<RenderStateBlock*>(chosen[k]));

    // Shared blocks by layout name; private blocks for the material register slots 4 to 7.
    uint32_t layouts = 0;
    const ConstantBufferLayout* layout = rel_list<ConstantBufferLayout>(&tech->constant_layouts, &layouts);
    for (uint32_t k = 0; k < layouts; ++k) {
        const ConstantBufferLayout* l = layout + k;
        if (ConstantBlock* shared = g_shared_constant_blocks.find(rel_text(&l->name))) {
            // A shared block is recorded as neither private nor owned: `find_param` skips it, so
            // the setters cannot write to it, and `release` leaves it alone.
            constant_blocks.push({shared, 0, 0, 0});
            continue;
        }
        // Fullness is tested before allocating, because a block that could not be recorded would
        // have no owner to free it.
        if (l->register_slot < 4 || l->register_slot > 7 || constant_blocks.full()) continue;
        auto* block = static_cast<ConstantBlock*>(engine_heap().allocate(sizeof(ConstantBlock)));
        block->clear();
        block->create(device(), l, 0, nullptr);
        constant_blocks.push({block, 1, 1, 0});
        if (!with_blob || !block->data) continue;
        bool copied = false;
        for (uint32_t v = 0; v < blob.param_count(m); ++v) {
            // Blob parameters are matched to the layout by name. One that this layout lacks is
            // skipped, since it may belong to another block of the technique.
            const int32_t p = ResourceLayout::find_slot(l, blob.param_name(m, v));
            if (p < 0) continue;
            const auto* params = reinterpret_cast<const LayoutParameter*>(resolve_rel(&l->parameters));
            const uint32_t words = blob.param_word_count(m, v);
            const uint32_t offset = params[p].byte_offset;
            // Values that would run past the block are cut at its end.
            if (offset >= block->size) continue;
            // Room left, in 4-byte words. With a block of 64 bytes, an offset of 56 and 4 words in
            // the blob, `fit` is 2 and 8 bytes are copied. The offset test above keeps the
            // subtraction from wrapping.
            const uint32_t fit = (block->size - offset) / 4;
            std::memcpy(block->data + offset, blob.param_words(m, v), 4 * (words < fit ? words : fit));
            copied = true;
        }
        // The blob's values are uploaded at once, which is why the reference was pushed with its
        // dirty byte at 0.
        if (copied) device()->immediate->upload_constant_buffer(block->handle);
    }

    // Texture slots and one resource set per group.
    uint32_t groups = 0;
    const ResourceGroup* group = rel_list<ResourceGroup>(&tech->resource_groups, &groups);
    for (uint32_t g = 0; g < groups; ++g) {
        const ResourceGroup* rg = group + g;
        const uint32_t slots = rg->slot_count;
        // `resource_sets` has 8 entries and `handles` has 16, so both the group index and the slot
        // count are bounded before use.
        if (rg->group_index > 7 || slots > kMaterialMaxGroupSlots) continue;  // refused: past the handle table
        uint16_t handles[kMaterialMaxGroupSlots] = {};
        const auto* entries = reinterpret_cast<const ResourceGroupSlot*>(resolve_rel(&rg->slots));
        for (uint32_t k = 0; k < slots; ++k) {
            // A record is made for each slot, textured or not, so that a texture can be set on it
            // by name later.
            MaterialResourceSlot rec{rg, k, nullptr, kNoTexture, 0};
            if (with_blob && g_material_texture_lookup && blob.texture_count(m) > 0) {
                // The slot name, rewritten by its markers, picks the texture entry; a marker's
                // suffix goes after the entry's path.
                char slot_name[kSlotNameBufferSize];
                std::snprintf(slot_name, sizeof slot_name, "%s", rel_text(&entries[k].name) ? rel_text(&entries[k].name) : "");
                const char* suffix = material_rewrite_slot_name(slot_name);
                for (uint32_t t = 0; t < blob.texture_count(m); ++t) {
                    if (std::strcmp(slot_name, blob.texture_slot(m, t)) != 0) continue;
                    char path_text[kSlotNameBufferSize + 8];
                    std::snprintf(path_text, sizeof path_text, "%s%s", blob.texture_path(m, t), suffix ? suffix : "");
                    NameHandle* path = StringPool::instance().intern(path_text);
                    MaterialTexture* tex = g_material_texture_lookup(path);
                    // The path is needed just for the lookup; the texture that comes back carries
                    // its own reference.
                    name_release(path);
                    if (tex) {
                        rec.texture = tex;
                        rec.owned = 1;
                        // The handle stored now may be a fallback for a texture that is still
                        // loading. The dirty bit makes the set get written again once the textures
                        // are ready.
                        mark_dirty(rg->group_index);
                        handles[k] = resource_slot(tex->handle());
                    }
                    // The first entry with a matching slot name decides, even when its texture
                    // could not be resolved.
                    break;
                }
            }
            // A refused record would take the texture's only known owner with it, so the reference
            // is given back here.
            if (!resource_slots.push(rec) && rec.owned) rec.texture->release();
        }
        for (uint32_t k = 0; k < slots; ++k)
            if (!handles[k]) handles[k] = resource_slot(device()->parity_textures[0]);
        if (std::strcmp(rel_text(&rg->name) ? rel_text(&rg->name) : "", kSharedGroupName) == 0)
            resource_sets[rg->group_index] = g_empty_resource_set;
        else
            resource_sets[rg->group_index] = device()->create_resource_set(slots, slots, handles, kNoResourceSet);
    }

    // Runs last because it looks up bits in `options`, clears bits in `layer_mask` and appends to
    // `presets`, all filled above.
    if (with_blob) apply_options(blob, lib_name);
}

void MaterialInstance::apply_options(const MaterialBlob& blob, const char* lib_name) {
    namespace n = material_names;
    const uint32_t m = static_cast<uint32_t>(material_index);
    // Layers can be kept in two ways: by this technique name, which leaves `flag0` set, or by the
    // option below, which also clears it.
    bool keep_layers = std::strcmp(lib_name, n::kKeepLayersTechnique) == 0;
    bool flag0 = true;
    for (uint32_t k = 0; k < blob.option_count(m); ++k) {
        const char* name = blob.option_name(m, k);
        const uint32_t v = blob.option_value(m, k);
        // The preset depends on the option's value alone, so it applies even when the technique
        // declares no feature bit of that name.
        if (v && std::strcmp(name, n::kTwoSidedOption) == 0)
            if (RenderStateBlock** r = RasterStatePresets::instance(device())) presets.push(r[0]);
        if (str_match_b(name, n::kSkippedOptionText)) continue;
        const uint32_t bit = option_bit(name);
        if (bit) {
            if (v) {
                option_flags |= bit;
                if (std::strcmp(name, n::kKeepLayersOption) == 0) {
                    keep_layers = true;
                    flag0 = false;
                }
                if (std::strcmp(name, n::kNoFlagOption) == 0) flag0 = false;
            } else {
                // An option present with value 0 clears its bit, so with repeated or overlapping
                // entries the later one wins.
                option_flags &= ~bit;
            }
        }
        // This option also turns on the bit of a second one. If the technique does not declare
        // that one, `option_bit` returns 0 and nothing changes.
        if (v && std::strcmp(name, n::kTintedOption) == 0) option_flags |= option_bit(n::kTintOption);
    }
    if (!keep_layers)
        for (uint32_t mask : kMaterialStaticLayerMasks) layer_mask &= ~mask;
    flags = static_cast<uint8_t>((flags & ~1u) | (flag0 ? 1u : 0u));
}

void MaterialInstance::release() {
    for (int32_t i = 0; i < constant_blocks.count; ++i) {
        ConstantBlockRef& r = constant_blocks.items[i];
        // Blocks found in the shared table are not owned and stay alive for the other materials
        // that use them.
        if (r.owned && r.block) {
            r.block->release(device());
            engine_heap().free(r.block);
        }
        r = {};
    }
    constant_blocks.count = 0;
    for (int32_t i = 0; i < resource_slots.count; ++i) {
        MaterialResourceSlot& s = resource_slots.items[i];
        if (s.owned && s.texture) s.texture->release();
    }
    resource_slots.count = 0;
    for (ResourceSetHandle& set : resource_sets) {
        // Many instances may point at the empty set, so it is skipped here;
        // `material_system_shutdown` destroys it.
        if (set && set != g_empty_resource_set && device()) device()->destroy_resource_set(set);
        set = kNoResourceSet;
    }
    engine_heap().free(cached_block);
    cached_block = nullptr;
    name_release_and_clear(name);
    name_release_and_clear(technique_name);
    presets.count = 0;
    for (int32_t i = options.count - 1; i >= 0; --i) name_release(options.items[i].name);
    options.count = 0;
    leave_dirty_list();
    dirty_bits = 0;
    technique_block = nullptr;
}

MaterialInstance* MaterialInstance::clone() const {
    char clone_name[256];
    // The counter is global and rises with each clone: if it stands at 6, cloning "rock" gives
    // "rock#7".
    const int32_t number = ++g_clone_counter;
    std::snprintf(clone_name, sizeof clone_name, "%s#%d", name ? name->c_str() : "", number);
    void* p = engine_heap().allocate(sizeof(MaterialInstance), 16);
    if (!p) return nullptr;
    // The clone is built from the technique name, not the blob. It gets the same layouts from the
    // library, and the values are then copied over from this instance.
    auto* c = new (p) MaterialInstance(library_holder, NameArg(technique_name), NameArg(clone_name), variant != 0);
    // Binding must come before the copies, since it creates the blocks and slot records they write
    // into. If it fails, the arrays are empty and the loops do nothing.
    c->ensure_bound();
    for (int32_t i = 0; i < c->constant_blocks.count && i < constant_blocks.count; ++i) {
        const ConstantBlockRef& from = constant_blocks.items[i];
        ConstantBlockRef& to = c->constant_blocks.items[i];
        // Blocks are paired by index, which relies on both instances having bound the same
        // technique. The smaller of the two sizes is copied, and the dirty byte leaves the upload
        // to `upload_dirty`.
        if (from.has_private_data && from.owned && to.block && to.block->data && from.block->data) {
            std::memcpy(to.block->data, from.block->data, to.block->size < from.block->size ? to.block->size : from.block->size);
            to.dirty = 1;
        }
    }
    // Textures are borrowed: the clone never releases them.
    for (int32_t d = 0; d < resource_slots.count && d < c->resource_slots.count; ++d) {
        const MaterialResourceSlot& from = resource_slots.items[d];
        MaterialResourceSlot& to = c->resource_slots.items[d];
        if (from.texture && to.texture != from.texture) {
            if (to.owned && to.texture) to.texture->release();
            to.texture = from.texture;
            to.handle = kNoTexture;
            to.owned = 0;
            c->mark_dirty(to.group->group_index);
        } else if (!from.texture && from.handle && to.handle != from.handle) {
            to.handle = from.handle;
            c->mark_dirty(to.group->group_index);
        }
    }
    // Without a blob the clone never ran `apply_options`, so its feature bits have to come from
    // here.
    c->option_flags = option_flags;
    return c;
}

// Searches private blocks in order and returns the first match as a block index plus the
// parameter. Before binding there are no blocks, so `param` is null and the setters and getters
// report false.
MaterialInstance::ParamRef MaterialInstance::find_param(const char* param) const {
    for (int32_t i = 0; i < constant_blocks.count; ++i) {
        const ConstantBlockRef& r = constant_blocks.items[i];
        if (!r.has_private_data || !r.block || !r.block->layout) continue;
        const int32_t k = ResourceLayout::find_slot(r.block->layout, param);
        if (k >= 0) {
            const auto* params = reinterpret_cast<const LayoutParameter*>(resolve_rel(&r.block->layout->parameters));
            return {static_cast<uint8_t>(i), params + k};
        }
    }
    return {0, nullptr};
}

namespace {
// Writes to the CPU copy and marks the block; the GPU sees the value after `upload_dirty`. Extra
// components are dropped: `set_float4` on a parameter with `components_minus_one` of 2 writes 3
// floats, or 12 bytes. Fewer components leave the rest of the parameter as it was.
bool write_param(MaterialInstance& m, const char* param, const float* v, uint32_t n) {
    const MaterialInstance::ParamRef ref = m.find_param(param);
    if (!ref.param) return false;
    ConstantBlockRef& r = m.constant_blocks.items[ref.block];
    const uint32_t components = ref.param->components_minus_one + 1;
    if (n > components) n = components;  // never past the parameter
    if (ref.param->byte_offset + 4 * n > r.block->size) return false;
    std::memcpy(r.block->data + ref.param->byte_offset, v, 4 * n);
    r.dirty = 1;
    return true;
}
}  // namespace

bool MaterialInstance::set_float(const char* param, float x) { return write_param(*this, param, &x, 1); }
bool MaterialInstance::set_float2(const char* param, float x, float y) {
    const float v[2] = {x, y};
    return write_param(*this, param, v, 2);
}
bool MaterialInstance::set_float4(const char* param, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    return write_param(*this, param, v, 4);
}

bool MaterialInstance::get_float4(const char* param, float out[4]) const {
    const ParamRef ref = find_param(param);
    if (!ref.param) return false;
    const ConstantBlockRef& r = constant_blocks.items[ref.block];
    const uint32_t n = std::min<uint32_t>(ref.param->components_minus_one + 1, 4);
    // Cleared before the range test, so `out` holds zeros when that test fails; an unknown
    // parameter returns earlier and leaves `out` untouched.
    for (uint32_t k = 0; k < 4; ++k) out[k] = 0.0f;
    // Compares by subtraction and division instead of adding to the offset, so a large offset
    // cannot wrap. With size 32 and offset 24, two floats fit and a request for three is refused.
    if (ref.param->byte_offset > r.block->size || (r.block->size - ref.param->byte_offset) / 4 < n) return false;
    std::memcpy(out, r.block->data + ref.param->byte_offset, 4 * n);
    return true;
}

// The index is into `resource_slots`, across all groups, not a slot number within a group. If two
// groups use the same slot name, the first one bound is returned.
int32_t MaterialInstance::find_resource_slot(const char* slot) const {
    for (int32_t i = 0; i < resource_slots.count; ++i) {
        const MaterialResourceSlot& s = resource_slots.items[i];
        const auto* entries = reinterpret_cast<const ResourceGroupSlot*>(resolve_rel(&s.group->slots));
        const char* n = rel_text(&entries[s.slot_index].name);
        if (n && slot && std::strcmp(n, slot) == 0) return i;
    }
    return -1;
}

MaterialTexture* MaterialInstance::texture_at(const char* slot) const {
    const int32_t i = find_resource_slot(slot);
    return i < 0 ? nullptr : resource_slots.items[i].texture;
}

// An `owned` call hands over the caller's reference on each path: the slot keeps it, or it is
// released here. A borrowed texture must outlive its use by the slot.
void MaterialInstance::set_texture_resource(const char* slot, MaterialTexture* texture, bool owned) {
    const int32_t i = find_resource_slot(slot);
    if (i < 0) {
        if (owned && texture) texture->release();
        return;
    }
    MaterialResourceSlot& s = resource_slots.items[i];
    if (s.texture == texture && s.owned == (owned ? 1 : 0)) {
        if (owned && texture) texture->release();  // the slot already holds its reference
        return;
    }
    if (s.owned && s.texture) s.texture->release();
    s.texture = texture;
    s.handle = kNoTexture;
    s.owned = owned ? 1 : 0;
    mark_dirty(s.group->group_index);
}

void MaterialInstance::set_texture(const char* slot, TextureHandle handle) {
    const int32_t i = find_resource_slot(slot);
    if (i < 0) return;
    MaterialResourceSlot& s = resource_slots.items[i];
    // Setting the same raw handle again returns early, which avoids putting the instance on the
    // dirty list for nothing.
    if (s.handle == handle && !s.owned && !s.texture) return;
    if (s.owned && s.texture) s.texture->release();
    // A texture object takes priority over a raw handle in `apply_dirty_groups`, so it must be
    // cleared for the new handle to show.
    s.texture = nullptr;
    s.handle = handle;
    s.owned = 0;
    mark_dirty(s.group->group_index);
}

uint32_t MaterialInstance::option_bit(const char* option) const {
    for (int32_t i = 0; i < options.count; ++i)
        if (option && std::strcmp(options.items[i].name->c_str(), option) == 0) return options.items[i].bit;
    // Zero stands for an unknown option, and `set_option` relies on it to return false without
    // touching the flags.
    return 0;
}

bool MaterialInstance::set_option(const char* option, bool on) {
    const uint32_t bit = option_bit(option);
    if (!bit) return false;
    if (on) option_flags |= bit;
    else option_flags &= ~bit;
    return true;
}

void MaterialInstance::mark_dirty(uint32_t group) {
    // The instance is listed on the change from clean to dirty, so marking groups 1 and 3 adds one
    // entry and leaves the bits at 10. The test has to come before the new bit is set.
    if (dirty_bits == 0) {
        // A full list refuses the instance; its bits stay set so gather_bindings still applies them.
        if (g_dirty_materials.count < kDirtyMaterialCapacity) g_dirty_materials.items[g_dirty_materials.count++] = this;
    }
    dirty_bits |= 1u << (group & 31);
}

void MaterialInstance::leave_dirty_list() {
    DirtyMaterialList& l = g_dirty_materials;
    for (int32_t i = 0; i < l.count; ++i)
        if (l.items[i] == this) {
            // The tail is moved down by one so that the remaining instances keep the order in
            // which they became dirty. An instance that is not listed changes nothing.
            std::memmove(&l.items[i], &l.items[i + 1], sizeof(l.items[0]) * static_cast<size_t>(l.count - i - 1));
            --l.count;
            return;
        }
}

void MaterialInstance::upload_dirty(RenderContext& context) {
    for (int32_t i = 0; i < constant_blocks.count; ++i) {
        ConstantBlockRef& r = constant_blocks.items[i];
        if (r.dirty && r.block) {
            context.upload_constant_buffer(r.block->handle);
            r.dirty = 0;
        }
    }
    constants_changed = 0;
}

// All or nothing: if one texture is not ready, it returns false before any set is written and
// keeps the dirty bits for another try. It does not touch the dirty list; the callers do that.
bool MaterialInstance::apply_dirty_groups(RenderContext& context) {
    // Rebuilt from every slot record, not just the changed ones, because a resource set is updated
    // as a whole group.
    uint16_t table[16][16] = {};
    for (int32_t i = 0; i < resource_slots.count; ++i)
        if (resource_slots.items[i].texture && !resource_slots.items[i].texture->ready()) return false;
    for (int32_t i = 0; i < resource_slots.count; ++i) {
        const MaterialResourceSlot& s = resource_slots.items[i];
        const uint32_t g = s.group->group_index & 15, k = s.slot_index & 15;
        if (s.texture) table[g][k] = resource_slot(s.texture->handle());
        else if (s.handle) table[g][k] = resource_slot(s.handle);
    }
    if (technique) {
        uint32_t groups = 0;
        const ResourceGroup* group = rel_list<ResourceGroup>(&technique->resource_groups, &groups);
        for (uint32_t g = 0; g < groups; ++g) {
            const uint32_t gi = group[g].group_index;
            // Group 2 is written when bit 4 of `dirty_bits` is set. The empty set is left out
            // because writing to it would change the bindings of every material that shares it.
            if (gi > 7 || !resource_sets[gi] || !(dirty_bits & (1u << gi)) || resource_sets[gi] == g_empty_resource_set) continue;
            context.update_resource_set(resource_sets[gi], group[g].slot_count, table[gi]);
        }
    }
    dirty_bits = 0;
    return true;
}

void MaterialInstance::process_dirty_list(RenderContext& context) {
    DirtyMaterialList& l = g_dirty_materials;
    int32_t kept = 0;
    for (int32_t i = 0; i < l.count; ++i) {
        MaterialInstance* m = l.items[i];
        // Instances still waiting are packed to the front in order. `kept` never passes `i`, so no
        // unread entry is overwritten: if entries 1 and 3 of 5 are not ready, they move to 0 and 1
        // and the count becomes 2.
        if (!m->apply_dirty_groups(context)) l.items[kept++] = m;
    }
    l.count = kept;
}

void MaterialInstance::apply_resource_sets(RenderStateDesc& desc) const {
    for (int g = 0; g < 8; ++g)
        if (resource_sets[g]) {
            desc.presence |= kPresenceBindings;
            // One mask bit per filled group: sets in groups 0 and 2 give a mask of 5.
            desc.bindings.resource_set_mask |= static_cast<uint8_t>(1u << g);
            desc.bindings.resource_sets[g] = resource_sets[g].value;
        }
}

RenderStateBlock* MaterialInstance::state_block(ArenaScope* arena) {
    // With an arena a new block is built on each call. Without one the first block is kept until
    // `release`; it refers to constant buffers and resource sets by handle, so updating their
    // contents does not call for a new block.
    if (!arena && cached_block) return cached_block;
    RenderStateDesc desc{};
    if (option_flags) {
        desc.presence |= kPresenceFeatureBits;
        desc.feature_bits = {option_flags, option_flags};
    }
    for (int32_t i = 0; i < constant_blocks.count; ++i) {
        const ConstantBlock* b = constant_blocks.items[i].block;
        if (!b || !b->layout || b->layout->register_slot >= 14) continue;
        desc.presence |= kPresenceBindings;
        // Slots 4 and 5 give a mask of 0x30. Slots from 14 up were skipped above, which keeps the
        // shift inside 16 bits and the index inside the range this code uses.
        desc.bindings.constant_buffer_mask |= static_cast<uint16_t>(1u << b->layout->register_slot);
        desc.bindings.constant_buffers[b->layout->register_slot] = b->handle.value;
    }
    apply_resource_sets(desc);
    RenderStateBlock* block = RenderStateBlock::create_from_desc(arena, desc);
    if (!arena) cached_block = block;
    return block;
}

int32_t MaterialInstance::gather_bindings(RenderStateBlock** out, ArenaScope* arena, RenderStateBlock* extra, RenderStateBlock* first) {
    ensure_bound();
    if (dirty_bits) {
        // Sets are refreshed before their handles are listed. If a texture is not ready the bits
        // stay set, so the next call tries again even though the instance has left the list.
        apply_dirty_groups(*device()->immediate);
        leave_dirty_list();
    }
    // The order is fixed: `first`, the material's own state, the presets, `extra`, then the
    // technique block. With 2 presets and all the others present, 6 entries are written. The
    // technique block is missing when binding failed.
    int32_t n = 0;
    if (first) out[n++] = first;
    if (RenderStateBlock* s = state_block(arena)) out[n++] = s;
    for (int32_t i = 0; i < presets.count; ++i) out[n++] = presets.items[i];
    if (extra) out[n++] = extra;
    if (technique_block) out[n++] = technique_block;
    return n;
}

void MaterialInstance::queue_destroy() {
    // A parked instance must not be picked up by `process_dirty_list` while it waits.
    if (dirty_bits) leave_dirty_list();
    PendingList& p = g_pending_materials;
    if (p.count == p.capacity) {
        // The array starts at 4096 entries and doubles when full, to 8192 and so on.
        const int32_t cap = p.capacity ? p.capacity * 2 : kPendingInitialCapacity;
        void* grown = engine_heap().reallocate(p.items, sizeof(MaterialInstance*) * static_cast<size_t>(cap));
        if (!grown) throw std::bad_alloc();  // not parked: the caller still holds the instance
        p.items = static_cast<MaterialInstance**>(grown);
        p.capacity = cap;
    }
    // From here the list owns the instance, and it must not be queued twice: `destroy_pending`
    // would then destroy it twice.
    p.items[p.count++] = this;
}

void MaterialInstance::destroy_pending() {
    PendingList& p = g_pending_materials;
    for (int32_t i = 0; i < p.count; ++i) {
        // The destructor is called by hand because the memory came from the engine heap, not from
        // plain `new`; the memory is freed after it.
        p.items[i]->~MaterialInstance();
        engine_heap().free(p.items[i]);
    }
    // The array and its capacity are kept, so later batches can reuse them without allocating.
    p.count = 0;
}
