/*
 * Colours and textures the materials of model instances by changing their data on the CPU side and
 * then uploading what changed. Colours go through write_colour(), which patches a constant block
 * and marks it dirty, and upload(), which hands the material to the immediate context of the
 * global render device. Ground models take textures instead, picked from the assets' style table
 * by option values of the setup graph. Within one material the upload comes last, after the
 * parameters, textures and instance index are set.
 */
#include "scene/objects/part_styles.h"

#include <strings.h>

#include <cstring>

#include "anim/model_instance.h"
#include "game/records/graphs/setup_graph.h"
#include "render/constant_blocks.h"
#include "render/instance_stream.h"
#include "render/material.h"
#include "render/named_shader_constants.h"
#include "render/render_context.h"
#include "render/render_device.h"
#include "render/shader_library.h"
#include "scene/objects/object_types.h"
#include "scene/records/name_constants.h"
#include "scene/script/interactive_assets.h"

namespace part_styles {
namespace {

// Alpha is fixed at 1. A byte of 0x30 is 48, and 48 / 255 gives about 0.188; 0xFF gives 1.
void to_unit(const uint8_t rgb[3], float out[4]) {
    for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(rgb[c]) * kByteToUnit;
    out[3] = 1.0f;
}

// Without a device or an immediate context nothing is sent, and the blocks keep the dirty marks
// that write_colour() set.
void upload(MaterialInstance& m) {
    RenderDevice* device = g_render_system.device;
    if (device && device->immediate) m.upload_dirty(*device->immediate);
}

// An unnamed material gives false, so apply_part_colours() treats it as a lit one.
bool name_contains(const MaterialInstance& m, const char* text) {
    return m.name && std::strstr(m.name->c_str(), text) != nullptr;
}

// Reserves the next record; the 1-based index, or 0 when there is no buffer or it is full.
int32_t write_record(InstanceStream* buffer, const float rows[16]) {
    if (!buffer) return 0;
    const int32_t slot = buffer->write_parameter(rows);
    return slot >= 0 ? slot + 1 : 0;
}

}  // namespace

// The whole name has to match, case included: "part_trim" gives 1, while "part_trim_2" and an
// unnamed material give 3.
int32_t material_class(const MaterialInstance& material) {
    if (!material.name) return 3;
    for (int32_t c = 0; c < 3; ++c)
        if (std::strcmp(material.name->c_str(), kMaterialClassNames[c]) == 0) return c;
    return 3;
}

// Searches the parameter tables of the block layouts, comparing names without regard to case. The
// fourth component of the colour argument is ignored.
bool write_colour(MaterialInstance& material, const char* param, const float colour[4]) {
    for (int32_t i = 0; i < material.constant_blocks.count; ++i) {
        ConstantBlockRef& r = material.constant_blocks.items[i];
        if (!r.has_private_data || !r.block || !r.block->layout) continue;
        const ConstantBufferLayout* layout = r.block->layout;
        // resolve_rel() is given the address of the stored field itself, so layout fields are
        // resolved in place and not from a local copy.
        const auto* params = reinterpret_cast<const LayoutParameter*>(resolve_rel(&layout->parameters));
        for (uint32_t k = 0; k < layout->parameter_count; ++k) {
            const char* name = reinterpret_cast<const char*>(resolve_rel(&params[k].name));
            if (!name || strcasecmp(name, param) != 0) continue;
            // A stored 2 means three components, so 12 bytes are copied. The cap at 4 keeps the
            // copy from reading past the four floats of v.
            uint32_t words = params[k].components_minus_one + 1u;
            if (words > 4) words = 4;
            // A parameter at offset 16 with three components ends at 28 and is refused in a block
            // of 24 bytes. The search ends there; later blocks are not tried.
            if (params[k].byte_offset + 4 * words > r.block->size) return false;
            const float v[4] = {colour[0], colour[1], colour[2], 1.0f};
            std::memcpy(r.block->data + params[k].byte_offset, v, 4 * words);
            r.dirty = 1;
            return true;
        }
    }
    return false;
}

void apply_highlight(InteractiveObject* object, bool on, float* colour_out, const float colour[4]) {
    if (!object) return;
    // Children come before the object's own checks, so a parent without a model or not
    // highlightable still passes the change down.
    for (int32_t i = 0; i < object->children.count; ++i) apply_highlight(object->child_at(i), on, colour_out, colour);
    ModelInstance* model = object->model;
    if (!model || !object->highlightable) return;
    // Happens before the early return below, so the colour is reported even when switching off an
    // object that was not highlighted.
    if (colour_out) std::memcpy(colour_out, colour, 16);
    if (on) {
        model->add_tag(kHighlightTag);
    } else {
        if (!object->highlight_applied) return;
        model->remove_tag(kHighlightTag);
    }
    for (const ModelInstanceMaterial& e : model->materials) {
        if (!e.material) continue;
        e.material->constants_changed = 1;
        // Switching off writes a colour too, so the caller passes the one to put back. A material
        // without the parameter is left as it is.
        write_colour(*e.material, kHighlightParam, colour);
        upload(*e.material);
    }
    object->highlight_applied = on ? 1 : 0;
}

void apply_part_colours(SlotComposite& composite, ModelInstance* model, InstanceStream* buffer) {
    if (!model) return;
    const InteractiveObjectDesc* d = composite.slot_ref.current();
    float b[4], c[4];
    to_unit(kFixedColourB, b);
    to_unit(kFixedColourC, c);
    for (const ModelInstanceMaterial& e : model->materials) {
        MaterialInstance* m = e.material;
        if (!m) continue;
        m->constants_changed = 1;
        float rows[16];
        // An unlit material gets just the fixed record; its colour parameters are not written.
        if (name_contains(*m, kUnlitMaterialText)) {
            // Columns K, (0, 1, 0, 0), (0, 0, 1, 0), (1, 1, 1, 1).
            const float* k = kUnlitVector;
            // Stored row by row, so column K lies at indices 0, 4, 8 and 12: with K = (0.5, 0.5,
            // 0.5, 1) the first row is (0.5, 0, 0, 1).
            const float unlit[16] = {k[0], 0, 0, 1, k[1], 1, 0, 1, k[2], 0, 1, 1, k[3], 0, 0, 1};
            std::memcpy(rows, unlit, sizeof rows);
        } else {
            float a[4];
            // material_class() returns 0 to 3, so colour_sets must hold four sets; the first
            // colour of the chosen set is used.
            to_unit(d && d->part_count > 0 ? d->colour_sets[material_class(*m)][0] : kDefaultColour, a);
            write_colour(*m, kStyleParams[0], a);
            write_colour(*m, kStyleParams[1], b);
            write_colour(*m, kStyleParams[2], c);
            // Columns A, B, (0, 1, 0, 0), C.
            const float record[16] = {a[0], b[0], 0, c[0], a[1], b[1], 1, c[1], a[2], b[2], 0, c[2], 1, 1, 0, 1};
            std::memcpy(rows, record, sizeof rows);
        }
        m->instance_index = write_record(buffer, rows);
        upload(*m);
    }
}

bool style_pair(const SetupGraph& graph, int32_t index, float out[2]) {
    constexpr int32_t kPairs = static_cast<int32_t>(sizeof graph.preset / sizeof graph.preset[0]);
    if (index < 0 || index >= kPairs) return false;
    // Eight bytes are the two floats of one pair.
    std::memcpy(out, &graph.preset[index], 8);
    return true;
}

// The list indices are filled in even when no record is found; apply_style_textures() then stops
// at the null record.
TextureStyle texture_style_of(const SetupGraph& graph, const InteractiveAssets* assets) {
    TextureStyle style{nullptr, graph.option_c, graph.option_e};
    if (assets && graph.option_d < assets->style_table.count) style.record = assets->style_at(graph.option_d);
    return style;
}

namespace {

// The length test comes first, so a text shorter than the suffix never yields a pointer before its
// start.
bool ends_with(const char* text, const char* suffix) {
    const size_t n = std::strlen(text), k = std::strlen(suffix);
    return n >= k && std::memcmp(text + n - k, suffix, k) == 0;
}

StyleTexture* list_entry(const DynArray8& list, int32_t i) {
    return i >= 0 && i < list.count ? list.as<StyleTexture*>(i) : nullptr;
}

// A missing texture (no registry when the record was read) binds nothing.
void bind(MaterialInstance& material, const char* slot, StyleTexture* texture) {
    if (texture && slot) material.set_texture_resource(slot, texture, false);
}

}  // namespace

void apply_style_textures(const TextureStyle& style, MaterialInstance& material, const char* name) {
    if (!style.record || !name || !ends_with(name, kStyleSuffix)) return;
    const StyleRecord& r = *style.record;
    // Names and textures are parallel lists, so the walk stops at the end of the shorter one.
    for (int32_t i = 0; i < r.slot_names.count && i < r.slot_textures.count; ++i) {
        NameHandle* slot = r.slot_names.as<NameHandle*>(i);
        if (slot) bind(material, slot->c_str(), r.slot_texture(i));
    }
    // Bound after the named slots, so a list entry wins if the record also names the same slot.
    bind(material, kStyleListSlots[0], list_entry(r.texture_list_a, style.list_a));
    bind(material, kStyleListSlots[1], list_entry(r.texture_list_b, style.list_b));
}

void apply_ground_style(InteractiveObject& object, ModelInstance* model) {
    object.set_model(model);
    if (object.graph) {
        float tiling[2];
        // option_c serves twice: here as the index of the tiling pair, and in texture_style_of()
        // as the index into the first texture list.
        if (style_pair(*object.graph, object.graph->option_c, tiling))
            g_named_shader_constants.set(g_ground_tiling_constant->c_str(), tiling, 2);
    }
    g_named_shader_constants.set(g_ground_extent_constant->c_str(), kGroundExtent, 2);
    // The model and the ground constants are already set at this point; the rest needs materials
    // to work on.
    if (!model) return;
    const TextureStyle style = object.graph ? texture_style_of(*object.graph, object.assets) : TextureStyle{};
    RenderDevice* device = g_render_system.device;
    RenderContext* context = device ? device->immediate : nullptr;
    for (const ModelInstanceMaterial& e : model->materials) {
        MaterialInstance* m = e.material;
        if (!m) continue;
        if (context) m->constants_changed = 1;
        // The name in the model's material table goes before the material's own name. Textures are
        // bound even without a context, when the upload is skipped.
        apply_style_textures(style, *m, e.name ? e.name : (m->name ? m->name->c_str() : nullptr));
        if (context) m->upload_dirty(*context);
    }
    // The outline of the model shown now replaces that of an earlier one.
    drop_marker_objects(object.footprint_markers);
    spawn_numbered_footprint(object, model, g_ground_outline_name->c_str(), -1, object.assets);
}

}  // namespace part_styles
