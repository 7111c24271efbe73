// Material binding of a character appearance: the parameter sets written into attached
// materials and the per-frame constants (colours, flag words, key-joint positions and the world
// matrix of one joint) kept up to date in them.
#include <cstring>
#include <strings.h>

#include "anim/appearance/character_appearance.h"
#include "render/material.h"
#include "render/pose.h"
#include "render/render_context.h"
#include "render/shader_library.h"
#include "render/texture_resource.h"
#include "script/binding/vector_math.h"

namespace {

MaterialParamLocation locate(const MaterialInstance* m, const char* name) {
    const MaterialInstance::ParamRef r = m->find_param(name);
    return {r.block, r.param};
}

// Writes up to n words into the constant (never past the parameter or its block) and marks
// the block dirty.
void write_words(MaterialInstance* m, const MaterialParamLocation& at, const void* words, uint32_t n) {
    // An empty location or a block index past the end is ignored silently, so callers may pass on
    // the result of a failed lookup.
    if (at.empty() || at.block >= m->constant_blocks.count) return;
    ConstantBlockRef& r = m->constant_blocks.items[at.block];
    if (!r.block || !r.block->data) return;
    const auto* p = static_cast<const LayoutParameter*>(at.param);
    // The count is stored less one: a stored 3 means 4 components, and a request for 16 words is
    // then cut to 4.
    const uint32_t components = p->components_minus_one + 1;
    if (n > components) n = components;
    // Checked after the cut, and the write is dropped whole instead of shortened. Four words at
    // offset 16 need a block of at least 32 bytes.
    if (p->byte_offset + 4 * n > r.block->size) return;
    std::memcpy(r.block->data + p->byte_offset, words, 4 * n);
    r.dirty = 1;
    m->constants_changed = 1;
}

bool has_block(const MaterialInstance* m, const char* name) {
    for (int32_t i = 0; i < m->constant_blocks.count; ++i) {
        const ConstantBlock* b = m->constant_blocks.items[i].block;
        if (b && b->name && std::strcmp(b->name, name) == 0) return true;
    }
    return false;
}

// Equal handles match at once; otherwise the texts are compared. A null `a` never matches, not
// even against another null handle.
bool same_name(const NameHandle* a, const NameArg& b) {
    if (a && a == b.handle) return true;
    const char* t = b.c_str();
    return a && t && std::strcmp(a->c_str(), t) == 0;
}

}  // namespace

void CharacterAppearance::attach_material(RenderContext& context, const NameArg& name, MaterialInstance* material) {
    if (!material) return;
    // colour: a material with the colour slot attached under one of the colour names
    bool colour_name = false;
    // With a null name.handle the same_name test is false, and the text comparison after it
    // decides.
    for (const char* n : kColourAttachNames) colour_name = colour_name || same_name(name.handle, NameArg(n)) ||
                                                         (name.c_str() && std::strcmp(name.c_str(), n) == 0);
    if (colour_name && material->find_resource_slot(kColourSlotName) >= 0) {
        const MaterialParamLocation at = locate(material, kColourConstantName);
        // The current colours are written at once because update() writes them only while
        // colour_dirty is set; without this a newly attached material would wait for the next
        // colour change.
        const float c[4] = {colour_slots[kColourSlotIndices[0]], colour_slots[kColourSlotIndices[1]],
                            colour_slots[kColourSlotIndices[2]], colour_slots[kColourSlotIndices[3]]};
        write_words(material, at, c, 4);
        if (!at.empty()) material->mark_dirty(at.block);
        material->upload_dirty(context);
        // When append() gives no slot, the material stays attached with the colours just written
        // but gets no later colour updates, and dropped_items counts the loss. The flag and matrix
        // bindings below do the same.
        if (ColourBinding* b = colour_bindings.append())
            *b = ColourBinding{material, at, {kColourSlotIndices[0], kColourSlotIndices[1], kColourSlotIndices[2], kColourSlotIndices[3]}};
        else ++dropped_items;
    }
    // flags: the feature is declared and enabled
    const uint32_t bit = material->option_bit(kFlagFeatureName);
    if (bit != 0 && (bit & material->option_flags) != 0) {
        // The binding holds the addresses of the flag words, not their values, so update() picks
        // up changes without rebinding. Those words must stay in place as long as the binding
        // exists.
        if (FlagBinding* b = flag_bindings.append())
            *b = FlagBinding{material, locate(material, kFlagConstantName), {&flag_words[0], &flag_words[1], &flag_words[2]}};
        else ++dropped_items;
    }
    // There is one key-joint material at a time: a later attached material with this block
    // replaces the earlier one.
    if (has_block(material, kKeyJointBlockName)) key_joint_material = material;
    if (has_block(material, kMatrixBlockName)) {
        if (MatrixBinding* b = matrix_bindings.append()) *b = MatrixBinding{material, locate(material, kMatrixConstantName)};
        else ++dropped_items;
    }
    MaterialEntry entry{nullptr, material};
    // The entry keeps this name handle until detach_material releases it. It has to be filled in
    // before apply_param_set, which looks up the parameter set by it.
    name_handle_from_text(name, &entry.name);
    materials.push_back(entry);
    apply_param_set(context, entry);
}

void CharacterAppearance::detach_material(MaterialInstance* material) {
    for (size_t i = 0; i < materials.size(); ++i) {
        if (materials[i].material != material) continue;
        // Released before the slot is overwritten, since the handle would otherwise be lost. The
        // last entry then fills the gap, so the order of `materials` is not kept.
        name_release(materials[i].name);
        materials[i] = materials.back();
        materials.pop_back();
        break;
    }
    colour_bindings.remove_material(material);
    flag_bindings.remove_material(material);
    matrix_bindings.remove_material(material);
    if (key_joint_material == material) {
        key_joint_material = nullptr;
        // Clearing the source as well makes update_key_joints search the joints again once another
        // key-joint material is attached.
        key_joint_source = nullptr;
    }
}

void CharacterAppearance::reapply_material(RenderContext& context, const NameArg& name) {
    for (const MaterialEntry& e : materials)
        if (same_name(e.name, name)) apply_param_set(context, e);
}

// Looks up in two steps: the name the material was attached under selects the parameter set, then
// the material's own name selects the texture, vector and scalar lists inside it. A missing set or
// list just skips that part.
void CharacterAppearance::apply_param_set(RenderContext& context, const MaterialEntry& entry) {
    MaterialInstance* m = entry.material;
    const MaterialParamSet* set = find_param_set(NameArg(entry.name));
    const NameArg own(m->name);
    if (set && m->name) {
        const int32_t g = set->texture_groups.find(own);
        // The result of find() is used as a position in the table's storage, so it is checked
        // against capacity before value_at; a negative result skips the list.
        if (g >= 0 && g < set->texture_groups.capacity) {
            const auto* list = reinterpret_cast<const TextureBindingArray*>(set->texture_groups.value_at(g));
            for (int32_t k = 0; k < list->count; ++k) {
                const TextureBinding& b = list->entries[k];
                if (!b.texture || !b.name) continue;
                const int32_t slot = m->find_resource_slot(b.name->c_str());
                if (slot < 0) continue;
                const MaterialResourceSlot& s = m->resource_slots.items[slot];
                const TextureHandle handle = texture_resource_handle(b.texture);
                // A slot that already shows this texture is left alone, unless the slot is marked
                // owned; then it is set again even with an equal handle.
                if (s.handle == handle && !s.owned) continue;
                m->set_texture(b.name->c_str(), handle);
            }
        }
        const int32_t v = set->vector_params.find(own);
        if (v >= 0 && v < set->vector_params.capacity) {
            const auto* list = reinterpret_cast<const NameVectorArray*>(set->vector_params.value_at(v));
            for (int32_t k = 0; k < list->count; ++k) {
                const MaterialParamLocation at = locate(m, list->entries[k].name->c_str());
                // Offers four words, but write_words cuts them to the constant's size, so a
                // three-component constant takes the first three.
                write_words(m, at, list->entries[k].value, 4);
                if (!at.empty()) m->mark_dirty(at.block);
            }
        }
        const int32_t s = set->scalar_params.find(own);
        if (s >= 0 && s < set->scalar_params.capacity) {
            const auto* list = reinterpret_cast<const NamePairArray*>(set->scalar_params.value_at(s));
            for (int32_t k = 0; k < list->count; ++k) {
                const MaterialParamLocation at = locate(m, list->entries[k].name->c_str());
                write_words(m, at, &list->entries[k].value, 1);
                if (!at.empty()) m->mark_dirty(at.block);
            }
        }
    }
    // Runs even when no set was found, so blocks that were already dirty are uploaded too.
    m->upload_dirty(context);
}

void CharacterAppearance::update(RenderContext& context, const Pose* pose) {
    // Returning here leaves colour_dirty set, so a colour change made before the model exists is
    // written by the first update that gets past this test.
    if (!model || !model->render_object) return;
    if (colour_dirty) {
        for (int32_t i = 0; i < colour_bindings.count; ++i) {
            const ColourBinding& b = colour_bindings.items[i];
            if (b.location.empty()) continue;
            float c[4];
            // A slot index outside 0..6 gives 0.0 for that component instead of reading past the
            // seven colour slots.
            for (int k = 0; k < 4; ++k) c[k] = b.slots[k] >= 0 && b.slots[k] < 7 ? colour_slots[b.slots[k]] : 0.0f;
            write_words(b.material, b.location, c, 4);
            b.material->mark_dirty(b.location.block);
            b.material->upload_dirty(context);
        }
        // Cleared after the loop, so one change reaches every colour binding before the flag
        // drops.
        colour_dirty = 0;
    }
    for (int32_t i = 0; i < flag_bindings.count; ++i) {
        const FlagBinding& b = flag_bindings.items[i];
        if (b.location.empty()) continue;
        // Read through the stored pointers on each update, with no dirty test as for the colours;
        // the fourth word is always 0.
        const uint32_t w[4] = {*b.words[0], *b.words[1], *b.words[2], 0};
        write_words(b.material, b.location, w, 4);
        b.material->mark_dirty(b.location.block);
        b.material->upload_dirty(context);
    }
    // Key joints come from the render object's own pose, while the joint matrix below uses the
    // `pose` argument.
    update_key_joints(context, model->render_object);
    // the joint matrix: scale x the joint's world matrix; the constant rows when the joint is absent
    if (pose && pose->valid_joint(joint_index)) {
        // A diagonal matrix with the three scale factors and 1 in the last place.
        const float scale[16] = {kJointMatrixScale[0], 0, 0, 0, 0, kJointMatrixScale[1], 0, 0,
                                 0, 0, kJointMatrixScale[2], 0, 0, 0, 0, 1};
        mat4_product(joint_matrix, scale, pose->world_matrix(joint_index));
    }
    // Runs whether or not the joint was valid; without one, joint_matrix is sent with the contents
    // it already had.
    for (int32_t i = 0; i < matrix_bindings.count; ++i) {
        const MatrixBinding& b = matrix_bindings.items[i];
        if (b.location.empty()) continue;
        write_words(b.material, b.location, joint_matrix, 16);
        b.material->mark_dirty(b.location.block);
        b.material->upload_dirty(context);
    }
}

void CharacterAppearance::update_key_joints(RenderContext& context, const AppearanceRenderObject* object) {
    if (!key_joint_material || !object || !object->pose) return;
    const Pose* pose = object->pose;
    // Joints are matched by name hash only when the render object changes; on other updates the
    // cached indices are reused. The comparison is by pointer, so new joints in the same object do
    // not trigger a search.
    if (key_joint_source != object) {
        key_joint_source = object;
        // Reset first, so a key joint with no match falls back to joint 0 instead of keeping an
        // index from the previous object. If two joints share a hash, the later one in the list
        // wins.
        for (int16_t& k : key_joints) k = 0;
        for (int16_t j : object->joints) {
            if (!pose->valid_joint(j)) continue;
            const int32_t hash = pose->joints()[j].name_hash;  // a packed field, read by value
            for (int k = 0; k < 4; ++k)
                if (hash == kKeyJointHashes[k]) key_joints[k] = j;
        }
    }
    for (int k = 0; k < 4; ++k) {
        // The cached index is checked against the current pose on each update, and an invalid one
        // is replaced by joint 0.
        const int16_t j = pose->valid_joint(key_joints[k]) ? key_joints[k] : 0;
        // Joint 0 exists only if the pose has joints, so an empty pose gives a null matrix and all
        // positions become 0.
        const float* m = pose->joint_count > 0 ? pose->local_matrix(j) : nullptr;
        // Elements 12 to 14 of the local matrix hold the translation. Positions are packed three
        // per joint: y of joint k = 2 goes to index 7.
        for (int c = 0; c < 3; ++c) key_joint_positions[k * 3 + c] = m ? m[12 + c] * kKeyJointScale : 0.0f;
    }
    // Each float goes to a scalar constant of its own: index 5 is z of the second key joint. The
    // upload follows the loop, so it happens once for all nine.
    for (int i = 0; i < 9; ++i) {
        const MaterialParamLocation at = locate(key_joint_material, kKeyJointConstantNames[i]);
        write_words(key_joint_material, at, &key_joint_positions[i], 1);
        if (!at.empty()) key_joint_material->mark_dirty(at.block);
    }
    key_joint_material->upload_dirty(context);
}
