/*
 * Shows a marker on either a skeleton model or a scene object by setting its visibility, placement
 * and material constants. Binding selects the target and collects the material indices to write.
 * After that, update sets visibility and builds the matrix from heading and position, and apply
 * copies the source values into the applied block and writes the constants only if that block
 * differs from the one last written. Since apply skips a target that is not shown, update should
 * run before it. The window and blink tests take times in ticks and change nothing.
 */
#include "game/state/markers/model_marker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/skeleton_model_object.h"
#include "render/material.h"
#include "render/scene_context.h"
#include "render/shader_library.h"
#include "script/binding/tick_time.h"
#include "script/binding/vector_math.h"

const float kMarkerDefaultB[4] = {1.0f, 0.85f, 0.2f, 1.0f};
const float kMarkerBaseVector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
// marker_write_instance_constants picks these by index, so a reorder would send values to the
// wrong constant.
const char* const kMarkerConstantNames[6] = {"marker_pulse", "marker_direction", "marker_base",
                                             "marker_colour", "marker_fade",  "marker_tint"};

namespace {

void init_block(MarkerBlock& b) {
    std::memset(&b, 0, sizeof b);
    std::memcpy(b.b, kMarkerDefaultB, sizeof b.b);
    for (float& c : b.c) c = 1.0f;
    b.e = 1.0f;
    b.g = 1.0f;
}

}  // namespace

void MarkerParams::init() {
    // What is not set below stays zero, including visible, so update hides the target until a
    // caller turns it on.
    std::memset(this, 0, sizeof *this);
    init_block(applied);
    init_block(previous);
    heading[1] = 1.0f;
    // The blocks hold 0 here, so the first apply on a shown target finds a difference and writes
    // the constants even with untouched defaults.
    a_source[1] = 1.0f;
    std::memcpy(b_source, kMarkerDefaultB, sizeof b_source);
    for (float& c : c_source) c = 1.0f;
    scale = 1.0f;
    value_b = 0.5f;
    material_capacity = kMaxMaterials;
    node_index = kDefaultNode;
    blink_period = 0.02f;
    second_length = 0.25f;
}

// Both ends are open, so t equal to first_start is outside. The saturating sum keeps a long length
// from wrapping to an end before the start.
bool MarkerParams::in_first_window(int64_t t) const {
    return first_start < t && t < saturating_add(first_start, seconds_to_ticks(first_length));
}

bool MarkerParams::blink_on(int64_t t) const {
    if (!(blink_period > 0.0f)) return false;
    const float now = static_cast<float>(static_cast<double>(t) * kSecondsPerTick);
    const float start = static_cast<float>(static_cast<double>(first_start) * kSecondsPerTick);
    const float periods = (now - start) / blink_period;
    // Rejects times before the start, NaN, and counts that would not fit the int32_t cast.
    if (!(periods >= 0.0f) || periods >= 2147483648.0f) return false;
    return static_cast<int32_t>(periods) % 2 == 1;
}

// Unlike the first window, this one includes its start tick.
bool MarkerParams::in_second_window(int64_t t) const {
    return second_start <= t && t < saturating_add(second_start, seconds_to_ticks(second_length));
}

void MarkerObject::init() {
    std::memset(this, 0, sizeof *this);
    params.init();
    model = nullptr;
    scene_object = nullptr;
}

// Gives entries that share a material instance their own copies, and returns how many were made.
// For instances A, A, B the first entry keeps A, the second gets a clone and the third keeps B, so
// the result is 1. A null model unbinds.
int32_t MarkerObject::bind_model(SkeletonModelObject* m) {
    params.material_count = 0;
    int32_t clones = 0;
    if (m && m->render) {
        SkeletonRenderObject& render = *m->render;
        MaterialInstance* met[kTrackedInstances];
        int32_t met_count = 0;
        for (int32_t i = 0; i < render.entry_count; ++i) {
            ModelMaterialEntry& e = render.entry(i);
            if (e.instance) {
                bool seen = false;
                for (int32_t k = 0; k < met_count && !seen; ++k) seen = met[k] == e.instance;
                if (!seen) {
                    if (met_count < kTrackedInstances) met[met_count++] = e.instance;
                    // Instances past the tracked eight are kept as they are.
                } else if (MaterialInstance* c = e.instance->clone()) {
                    m->set_material(c->name, c);
                    e.instance = c;
                    ++clones;
                }
            }
            if (params.material_count < params.material_capacity)
                params.materials[params.material_count++] = e.material_index;
            // Overwritten on each pass, so the last entry decides which node update places;
            // without entries the earlier index stays.
            params.node_index = e.node_index;
        }
        // The flag guards the push, so binding the same model again does not list it twice.
        if (!(render.flags & SkeletonRenderObject::kPrivateMaterials)) {
            render.flags |= SkeletonRenderObject::kPrivateMaterials;
            if (render.owner_private_list) render.owner_private_list->push(&render);
        }
    }
    // A marker has one target at a time, so binding one kind clears the other.
    model = m;
    scene_object = nullptr;
    return clones;
}

// Material indices are simply 0, 1, 2 and so on, up to the capacity. Nothing is cloned, hence the
// result 0.
int32_t MarkerObject::bind_object(SceneRenderObject* object) {
    params.material_count = 0;
    if (object) {
        for (int32_t i = 0; i < object->material_count(); ++i)
            if (params.material_count < params.material_capacity)
                params.materials[params.material_count++] = static_cast<uint16_t>(i);
        params.node_index = 0;  // the object's placement
    }
    model = nullptr;
    scene_object = object;
    return 0;
}

void MarkerObject::update(bool visible) {
    params.scale = 1.0f;
    if (!model && !scene_object) return;
    const uint8_t flag = visible && params.visible ? 1 : 0;
    SkeletonRenderObject* render = model ? model->render : nullptr;
    if (render) {
        for (int32_t i = 0; i < params.material_count; ++i) {
            const uint16_t m = params.materials[i];
            if (render->visibility && m < render->material_count) render->visibility[m] = flag;
        }
    }
    if (model && model->shown != flag) {
        model->shown = flag;
        if (render) render->render_state_shown = flag;
    }
    if (scene_object && scene_object->shown() != (flag != 0)) scene_object->set_shown(flag != 0);
    float h[2] = {params.heading[0], params.heading[1]};
    const float len2 = h[0] * h[0] + h[1] * h[1];
    // A heading this short has no usable direction, and dividing by its length could divide by
    // zero; it falls back to (0, 1), which is angle 0.
    if (len2 < kMarkerHeadingEpsilon) {
        h[0] = 0.0f;
        h[1] = 1.0f;
    } else {
        const float len = std::sqrt(len2);
        h[0] /= len;
        h[1] /= len;
    }
    // acos yields only 0 to pi, so the sign comes from h[0]: (1, 0) gives +90 degrees and (-1, 0)
    // gives -90. The clamp stops rounding just past 1 from producing NaN.
    float angle = std::acos(std::clamp(h[1], -1.0f, 1.0f));
    if (h[0] < 0.0f) angle = -angle;
    const float q[4] = {0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f)};
    // position is a ground-plane pair: its second value becomes z, and height becomes y.
    const float t[3] = {params.position[0], params.height, params.position[1]};
    float m[16];
    mat4_from_quat_translation(m, q, t);
    // Scales the 3x3 part only, leaving the translation alone.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) m[r * 4 + k] *= params.scale;
    if (render && render->node_transforms && params.node_index < render->node_count)
        std::memcpy(render->node_matrix(params.node_index), m, sizeof m);
    if (scene_object) scene_object->set_matrix(m);
}

namespace {

// Exact comparison, so the smallest change counts, and a NaN in a compared field differs even from
// itself.
bool differs(const MarkerBlock& a, const MarkerBlock& b) {
    return a.a[0] != b.a[0] || a.a[1] != b.a[1] || a.b[0] != b.b[0] || a.b[1] != b.b[1] || a.b[2] != b.b[2] ||
           a.d != b.d || a.e != b.e || a.f != b.f || a.c[0] != b.c[0] || a.c[1] != b.c[1] || a.c[2] != b.c[2] ||
           a.c[3] != b.c[3] || a.g != b.g;
}

// The first constant of that name (ASCII case ignored) in the first block that has one.
bool find_constant(MaterialInstance& m, const char* name, ConstantBlockRef** block, const LayoutParameter** param) {
    for (int32_t i = 0; i < m.constant_blocks.count; ++i) {
        ConstantBlockRef& r = m.constant_blocks.items[i];
        if (!r.block || !r.block->layout || !r.block->data) continue;
        const ConstantBufferLayout* layout = r.block->layout;
        if (layout->parameter_count == 0) continue;
        const auto* params = reinterpret_cast<const LayoutParameter*>(resolve_rel(&layout->parameters));
        for (uint32_t k = 0; k < layout->parameter_count; ++k) {
            if (strcasecmp(reinterpret_cast<const char*>(resolve_rel(&params[k].name)), name) == 0) {
                *block = &r;
                *param = &params[k];
                return true;
            }
        }
    }
    return false;
}

// Copies the smallest of three counts: the components declared, the values available and what fits
// in the block. A 4-component constant at offset 8 of a 16-byte block gets 2 floats. A name the
// material lacks is skipped silently, so a shader may use just some of the constants.
void write_constant(MaterialInstance& m, const char* name, const float* values, uint32_t available) {
    ConstantBlockRef* r = nullptr;
    const LayoutParameter* p = nullptr;
    if (!find_constant(m, name, &r, &p)) return;
    uint32_t n = p->components_minus_one + 1;
    if (n > available) n = available;
    if (p->byte_offset >= r->block->size) return;
    const uint32_t fit = (r->block->size - p->byte_offset) / 4;
    if (n > fit) n = fit;
    std::memcpy(r->block->data + p->byte_offset, values, 4 * n);
    r->dirty = 1;
}

}  // namespace

void marker_write_material_constants(RenderContext* context, SkeletonRenderObject& render, uint16_t material_index,
                                     const MarkerParams& params) {
    MaterialInstance* m = nullptr;
    // An entry that matches but has no instance does not end the search; a later match can still
    // supply one.
    for (int32_t i = 0; i < render.entry_count && !m; ++i)
        if (render.entry(i).material_index == material_index) m = render.entry(i).instance;
    marker_write_instance_constants(context, m, params);
}

void marker_write_instance_constants(RenderContext* context, MaterialInstance* m, const MarkerParams& params) {
    if (!m) return;
    m->constants_changed = 1;
    const MarkerBlock& b = params.applied;
    float base[4];
    std::memcpy(base, kMarkerBaseVector, sizeof base);
    base[3] = b.f;
    write_constant(*m, kMarkerConstantNames[0], &b.d, 1);
    write_constant(*m, kMarkerConstantNames[1], b.a, 2);
    write_constant(*m, kMarkerConstantNames[2], base, 4);
    write_constant(*m, kMarkerConstantNames[3], b.b, 4);
    write_constant(*m, kMarkerConstantNames[4], &b.g, 1);
    write_constant(*m, kMarkerConstantNames[5], b.c, 4);
    // Without a context the values stay in the blocks, marked dirty.
    if (context) m->upload_dirty(*context);
}

bool MarkerObject::apply(RenderContext* context) {
    const bool shown = model ? model->shown && model->render : scene_object && scene_object->shown();
    if (!shown) return false;
    MarkerBlock& a = params.applied;
    // Only a, b, c and d have sources. The fields e, f and g keep what the applied block already
    // holds, and differs compares them as well.
    std::memcpy(a.a, params.a_source, sizeof a.a);
    a.d = params.d_source;
    std::memcpy(a.b, params.b_source, sizeof a.b);
    std::memcpy(a.c, params.c_source, sizeof a.c);
    if (!differs(a, params.previous)) return false;
    for (int32_t i = 0; i < params.material_count; ++i) {
        if (model) marker_write_material_constants(context, *model->render, params.materials[i], params);
        else marker_write_instance_constants(context, scene_object->material_at(params.materials[i]), params);
    }
    // Stored only after the writes. A change made while the target is hidden returns earlier,
    // stays different from previous, and is written once the target is shown.
    params.previous = a;
    return true;
}
