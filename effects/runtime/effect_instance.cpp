/*
 * Runs one node of an effect as a live instance: it draws its random parameters at birth, composes
 * its matrix step by step, spawns children on timers and decides when it dies. The values drawn in
 * initialize stay fixed, and calc_matrix evaluates them against age, so the order of the draws
 * matters as much as their ranges. A step goes through update: matrix first, then age, then
 * generation, then the death test. Matrices are pulled on demand, each instance asking its parent
 * first, and two done flags, cleared by update, stop repeated work within a step. An attraction
 * force is the exception to evaluation by age, since it accumulates from step to step.
 */
#include "effects/runtime/effect_instance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "effects/data/effect_data.h"
#include "effects/data/effect_model.h"
#include "effects/data/effect_node.h"
#include "effects/runtime/effect_manager.h"
#include "script/binding/saturating_cast.h"
#include "script/binding/vector_math.h"

namespace {

// Vectors are rows here and translation sits in row 3, so the length of one of the first three
// rows is the scale along that local axis.
float row_length(const EffectMat43& m, int r) {
    return std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
}

// Separate statements fix the order x, y, z in which the components take their draws; reordering
// them would give other values for the same random sequence.
EffectVec3 sample3(EffectInstanceGlobal* g, const EffectVec3Range& r) {
    EffectVec3 v;
    v.x = g->random_range(r.min.x, r.max.x);
    v.y = g->random_range(r.min.y, r.max.y);
    v.z = g->random_range(r.min.z, r.max.z);
    return v;
}
float sample1(EffectInstanceGlobal* g, const EffectFloatRange& r) { return g->random_range(r.min, r.max); }
// Value, velocity and acceleration of a motion, drawn in that order.
void sample_motion(EffectInstanceGlobal* g, const EffectVec3Motion& m, EffectVec3 out[3]) {
    out[0] = sample3(g, m.value);
    out[1] = sample3(g, m.velocity);
    out[2] = sample3(g, m.acceleration);
}
// Start and end of an easing, drawn in that order.
void sample_easing(EffectInstanceGlobal* g, const EffectVec3Easing& e, EffectVec3 out[2]) {
    out[0] = sample3(g, e.start);
    out[1] = sample3(g, e.end);
}
EffectVec2 sample2(EffectInstanceGlobal* g, const EffectVec2Range& r) {
    EffectVec2 v;
    v.x = g->random_range(r.min.x, r.max.x);
    v.y = g->random_range(r.min.y, r.max.y);
    return v;
}

// Evaluates v0 + v1 * t + v2 * t * t / 2 directly from the age, so step size leaves no error
// behind. With value 1, velocity 2 and acceleration 4 at t = 3 a component is 1 + 6 + 18 = 25.
EffectVec3 motion(const EffectVec3* v, float t) {
    return {v[0].x + v[1].x * t + v[2].x * t * t * 0.5f, v[0].y + v[1].y * t + v[2].y * t * t * 0.5f,
            v[0].z + v[1].z * t + v[2].z * t * t * 0.5f};
}
// The eased fraction blends start and end per component: from 2 to 10 with s = 0.25 gives 4.
EffectVec3 easing(const EffectVec3* v, const EffectEasing& e, float u) {
    const float s = e.eased(u);
    return {v[0].x + (v[1].x - v[0].x) * s, v[0].y + (v[1].y - v[0].y) * s, v[0].z + (v[1].z - v[0].z) * s};
}
// The curves are read at a whole frame, so the result holds between frames; the cast saturates, so
// a huge age still gives a usable int32 frame. Without curves the offset stands alone.
EffectVec3 curve(const EffectCurve3* curves, const EffectVec3& offset, float t) {
    if (!curves) return offset;
    const int32_t f = saturating_cast<int32_t>(t);
    return {(*curves)[0].evaluate(f) + offset.x, (*curves)[1].evaluate(f) + offset.y,
            (*curves)[2].evaluate(f) + offset.z};
}
EffectVec3 curve_offsets(EffectInstanceGlobal* g, const EffectCurve3* curves) {
    if (!curves) return {0, 0, 0};
    // Braced initialisation evaluates left to right, which keeps the x, y, z draw order that a
    // plain function call would not promise.
    return {sample1(g, (*curves)[0].offset), sample1(g, (*curves)[1].offset), sample1(g, (*curves)[2].offset)};
}

// The index of a generation among `division` places: 1 in turn, 2 in reverse turn, 0 at random.
int32_t place_index(int32_t order, int32_t generation_index, int32_t division, EffectInstanceGlobal* g,
                    bool allow_reverse) {
    // Needs a division of at least 1, which the callers ensure by clamping. With 4 places,
    // generation 5 lands on 5 % 4 = 1 in turn, or on 3 - 1 = 2 in reverse.
    if (order == 1) return generation_index % division;
    if (order == 2 && allow_reverse) return division - 1 - (generation_index % division);
    if (order == 0) {
        const int32_t i = static_cast<int32_t>(g->random() * static_cast<float>(division));
        // Should the product reach division, through a draw of 1 or float rounding, the last place
        // is used instead of an index past the end.
        return i >= division ? division - 1 : i;
    }
    // An unknown order, or reverse order where the caller does not allow it, settles on the first
    // place.
    return 0;
}

}  // namespace

// ---- Instances ----

EffectInstance::EffectInstance(EffectManager* m, EffectNode* n, EffectInstanceContainer* c)
    : manager(m), node(n), container(c), generated_counts(inline_counts_), next_generation_times(inline_times_) {
    effect_mat43_identity(&generation_matrix);
    effect_mat43_identity(&global_matrix);
    effect_mat43_identity(&parent_matrix);
    EffectInstanceGroup* last = nullptr;
    for (int32_t i = 0; i < node->get_child_count(); ++i) {
        EffectInstanceGroup* g = EffectInstanceGroup::create(container->child(i));
        if (!g) continue;
        if (last)
            last->next_sibling = g;
        else
            child_groups = g;
        last = g;
    }
}

// Only blocks taken from the manager go back to it. The inline arrays are part of the object and
// must not reach free_block.
EffectInstance::~EffectInstance() {
    if (generated_counts != inline_counts_) manager->free_block(generated_counts);
    if (next_generation_times != inline_times_) manager->free_block(next_generation_times);
}

// The pointer itself is the flag. Both arrays are switched together in initialize, so testing one
// of them answers for both.
bool EffectInstance::uses_heap_counters() const { return generated_counts != inline_counts_; }

// The comparison is bitwise, so a negative zero counts as not identity. That costs calc_matrix a
// multiplication but does not change where things end up.
bool EffectInstance::parent_is_identity() const {
    const float* p = &parent_matrix.m[0][0];
    static constexpr float kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    return std::memcmp(p, kIdentity, sizeof kIdentity) == 0;
}

EffectInstanceGlobal* EffectInstance::global() const { return container->global; }

// The root is looked up through the container's global at each call, and the result is null when
// there is no root container, so callers must test it.
EffectInstance* EffectInstance::play_root() const {
    EffectInstanceContainer* root = container->global->root_container;
    return root ? root->first_instance() : nullptr;
}

// Draws what this instance will use for its whole life, then spawns the children due at time 0.
// The root, which has no parent, leaves early and takes its matrix as given; the others rebuild
// their parent part from the bindings.
void EffectInstance::initialize(EffectInstance* parent_instance, int32_t generation_index, int32_t parent_age_frames,
                                const EffectMat43& matrix, EffectColourOption colour_override) {
    matrix_done = parent_matrix_done = false;
    const int32_t children = node->get_child_count();
    // An instance that already holds blocks keeps them, so a second call does not allocate again.
    // If either allocation fails, both are given up and the inline arrays stay, which limits
    // generation to the first kEffectInlineChildren children.
    if (children >= kEffectInlineChildren && !uses_heap_counters()) {
        auto* counts = static_cast<int32_t*>(manager->allocate(sizeof(int32_t) * static_cast<size_t>(children)));
        auto* times = static_cast<float*>(manager->allocate(sizeof(float) * static_cast<size_t>(children)));
        if (counts && times) {
            generated_counts = counts;
            next_generation_times = times;
        } else {
            manager->free_block(counts);
            manager->free_block(times);
        }
    }
    EffectInstanceGlobal* g = global();
    parent = parent_instance;
    // This limit must match the one in generate_children and generations_done, or they would read
    // counters that were not set here.
    const int32_t counted = uses_heap_counters() ? children : std::min(children, kEffectInlineChildren);
    for (int32_t i = 0; i < counted; ++i) {
        generated_counts[i] = 0;
        // The first generation of a child is due at its own drawn offset; later ones add intervals
        // to this time.
        next_generation_times[i] = sample1(g, node->get_child(i)->common.generation_offset);
    }
    if (!parent) {
        state = EffectInstanceState::kActive;
        // With the largest finite float as life, the age test in update keeps letting the root
        // generate.
        life = FLT_MAX;
        age = 0.0f;
        effect_mat43_identity(&generation_matrix);
        global_matrix = parent_matrix = matrix;
        generate_children(0.0f);
        return;
    }
    // The bindings below read the parent's global matrix, so it has to be current first. The delta
    // of 0 keeps an attraction force on the parent from advancing through this extra call.
    parent->calc_matrix(0.0f, nullptr);
    const EffectNodeCommon& common = node->common;
    state = EffectInstanceState::kActive;
    age = 0.0f;
    life = g->random_range(static_cast<float>(common.life.min), static_cast<float>(common.life.max));
    // The first velocity is the distance from here, so it measures the jump from the parent's
    // position to the instance's own first place.
    previous_position = parent->position();
    force_offset = attraction_velocity = {0, 0, 0};
    effect_mat43_identity(&generation_matrix);
    global_matrix = matrix;
    effect_mat43_identity(&parent_matrix);

    const EffectMat43& pm = parent->global_matrix;
    // Binding 1 copies that part of the parent once, at birth. Bindings 2 and 3 are filled in
    // later by calc_parent_matrix.
    if (common.translation_binding == 1)
        for (int k = 0; k < 3; ++k) parent_matrix.m[3][k] = pm.m[3][k];
    if (common.rotation_binding == 1) {
        for (int r = 0; r < 3; ++r) {
            // With scale bound too, the rows are copied as they stand, since they already hold
            // rotation times scale. Otherwise they are divided by their length to leave rotation
            // alone: (0, 3, 4) becomes (0, 0.6, 0.8). A row of zero length stays zero, which
            // avoids dividing by zero.
            const float len = common.scale_binding == 1 ? 1.0f : row_length(pm, r);
            for (int k = 0; k < 3; ++k) parent_matrix.m[r][k] = len > 0.0f ? pm.m[r][k] / len : 0.0f;
        }
    } else if (common.scale_binding == 1) {
        // With only the scale bound, the row lengths go on the diagonal of the identity, so the
        // parent's rotation is dropped.
        for (int r = 0; r < 3; ++r) parent_matrix.m[r][r] = row_length(pm, r);
    }
    // Both bindings take the parent's colour at birth; update refreshes it afterwards for binding
    // 2 only.
    if (node->renderer_common.colour_binding == 1 || node->renderer_common.colour_binding == 2)
        inherited_colour = parent->output_colour;

    const EffectTranslationParam& t = node->translation;
    // Kind 0 draws nothing here, because calc_matrix reads the fixed value straight from the node.
    if (t.kind == 1) {
        sample_motion(g, t.motion, location);
    } else if (t.kind == 2) {
        sample_easing(g, t.easing, location);
    } else if (t.kind == 3) {
        location[0] = curve_offsets(g, t.curves);
    }

    const EffectRotationParam& r = node->rotation;
    switch (r.kind) {
        case 1: sample_motion(g, r.motion, rotation); break;
        case 2: sample_easing(g, r.easing, rotation); break;
        // The angle and its two rates share one array, and the axis is drawn after them. It is
        // normalised once here, so calc_matrix can use it as it is at later ages.
        case 3:
            angle_values[0] = sample1(g, r.axis_motion.angle);
            angle_values[1] = sample1(g, r.axis_motion.velocity);
            angle_values[2] = sample1(g, r.axis_motion.acceleration);
            rotation_angle = angle_values[0];
            rotation_axis = sample3(g, r.axis_motion.axis);
            effect_normalize(&rotation_axis);
            break;
        case 4:
            angle_values[0] = sample1(g, r.axis_easing.start);
            angle_values[1] = sample1(g, r.axis_easing.end);
            rotation_angle = angle_values[0];
            rotation_axis = sample3(g, r.axis_easing.axis);
            effect_normalize(&rotation_axis);
            break;
        case 5: rotation[0] = curve_offsets(g, r.curves); break;
        default: break;
    }

    const EffectScaleParam& s = node->scale;
    switch (s.kind) {
        case 1: sample_motion(g, s.motion, scale); break;
        case 2: sample_easing(g, s.easing, scale); break;
        case 3:
            // A uniform scale keeps its numbers in the x components only; calc_matrix spreads the
            // one result over the three axes.
            scale[0].x = sample1(g, s.uniform_motion.value);
            scale[1].x = sample1(g, s.uniform_motion.velocity);
            scale[2].x = sample1(g, s.uniform_motion.acceleration);
            break;
        case 4:
            scale[0].x = sample1(g, s.uniform_easing.start);
            scale[1].x = sample1(g, s.uniform_easing.end);
            break;
        case 5: scale[0] = curve_offsets(g, s.curves); break;
        default: break;
    }

    // The place of birth is drawn after translation, rotation and scale. Moving the call would
    // shift the random values that the later parameters receive.
    sample_generation_location(generation_index, parent_age_frames);

    if (node->sound.kind == 1)
        sound_frame = saturating_cast<int32_t>(
            g->random_range(static_cast<float>(node->sound.delay.min), static_cast<float>(node->sound.delay.max)));

    const EffectUv& uv = node->renderer_common.uv;
    if (uv.kind == 2) {
        // The start cell is drawn between the file's ends; the frames it skips stay in the int32
        // range whatever the file's frame length and cells.
        const EffectIntRange& sc = uv.animation.start_cell;
        const int32_t start_cell = saturating_cast<int32_t>(g->random_range(static_cast<float>(sc.min), static_cast<float>(sc.max)));
        uv_frame_offset = saturating_narrow<int32_t>(int64_t{uv.animation.frame_length} * start_cell);
    } else if (uv.kind == 3) {
        uv_position = sample2(g, uv.scroll.position);
        uv_size = sample2(g, uv.scroll.size);
        uv_speed = sample2(g, uv.scroll.speed);
    } else if (uv.kind == 4) {
        if (uv.position_curves) {
            uv_position.x = sample1(g, (*uv.position_curves)[0].offset);
            uv_position.y = sample1(g, (*uv.position_curves)[1].offset);
        }
        if (uv.size_curves) {
            uv_size.x = sample1(g, (*uv.size_curves)[0].offset);
            uv_size.y = sample1(g, (*uv.size_curves)[1].offset);
        }
    }
    // The node's own set-up runs after the shared values are drawn. Children come last, since
    // their initialize reads this instance's matrix and output colour.
    node->init_instance(this, manager, colour_override);
    generate_children(0.0f);
}

// Relies on generation_matrix being identity on entry, as initialize leaves it: the cases that
// give up early just break, and the instance is then born with no offset. The translation row is
// used in either case, the rotation rows only when the node's generation_rotates is set.
void EffectInstance::sample_generation_location(int32_t generation_index, int32_t parent_age_frames) {
    EffectInstanceGlobal* g = global();
    const EffectGenerationLocation& loc = node->generation_location;
    EffectMat43& gm = generation_matrix;
    switch (loc.kind) {
        case 0: {
            const EffectVec3 p = sample3(g, loc.point);
            effect_mat43_translation(&gm, p.x, p.y, p.z);
            break;
        }
        case 1: {
            const float ax = sample1(g, loc.sphere.angle_x);
            const float ay = sample1(g, loc.sphere.angle_y);
            const float radius = sample1(g, loc.sphere.radius);
            EffectMat43 t, rx, ry;
            // The point starts at the top of the sphere, (0, radius, 0), is tilted about x and
            // then turned about y. With an x angle of 0 it stays at the top whatever the y angle
            // is.
            effect_mat43_translation(&t, 0.0f, radius, 0.0f);
            effect_mat43_rotation_x(&rx, ax);
            effect_mat43_rotation_y(&ry, ay);
            effect_mat43_mul(&gm, t, rx);
            effect_mat43_mul(&gm, gm, ry);
            break;
        }
        case 2: {
            EffectData* effect = node->get_effect();
            const int32_t index = loc.model.model_index;
            if (!effect || index < 0 || index >= effect->get_model_count()) break;
            // A model entry is what the model loader gave; the loader says which points it offers.
            const EffectManagerSetting* setting = effect->get_setting();
            const EffectModelLoaderInterface* loader = setting ? setting->model_loader : nullptr;
            const EffectModel* model = loader ? loader->surface(effect->get_model(index)) : nullptr;
            if (!model || model->frame_count <= 0 || !model->frames) break;
            const int32_t mode = manager->get_coordinate_mode();
            const float mag = effect->get_magnification();
            EffectModelSample sample{};
            bool ok = false;
            // The model animation follows the parent's age and wraps: age 7 in a model of 5 frames
            // uses frame 2. The age passed in is not negative, because generate_children clamps
            // it.
            const int32_t frame_index = parent_age_frames % model->frame_count;
            const EffectModelFrame& frame = model->frames[frame_index];
            switch (loc.model.sampling) {
                case 0: ok = model->sample_face_point(&sample, *g, parent_age_frames, mode, mag); break;
                case 1:
                case 2: {
                    // This break leaves only the inner switch; ok stays false, so an empty frame
                    // ends in the identity matrix.
                    if (frame.vertex_count <= 0 || !frame.vertices) break;
                    int32_t vi;
                    if (loc.model.sampling == 1) {
                        vi = generation_index % frame.vertex_count;
                    } else {
                        vi = static_cast<int32_t>(g->random() * static_cast<float>(frame.vertex_count - 1));
                        vi = std::max(0, std::min(vi, frame.vertex_count - 1));
                    }
                    const EffectModelVertex& v = frame.vertices[vi];
                    sample.position = {v.position.x * mag, v.position.y * mag, v.position.z * mag};
                    sample.a = v.a, sample.b = v.b, sample.c = v.c;
                    // Mode 0 mirrors the z axis. The position and the three direction vectors must
                    // flip together, or the axes would no longer fit the surface. The other
                    // sampling cases hand mode and magnification to the model instead.
                    if (mode == 0) {
                        sample.position.z = -sample.position.z;
                        sample.a.z = -sample.a.z, sample.b.z = -sample.b.z, sample.c.z = -sample.c.z;
                    }
                    ok = true;
                    break;
                }
                case 3: ok = model->face_center_at(&sample, generation_index, parent_age_frames, mode, mag); break;
                case 4: ok = model->sample_face_center(&sample, *g, parent_age_frames, mode, mag); break;
                default: break;
            }
            if (!ok) break;
            gm.m[3][0] = sample.position.x, gm.m[3][1] = sample.position.y, gm.m[3][2] = sample.position.z;
            if (node->generation_rotates) {
                // The rows are the local x, y and z axes, so b becomes x, c becomes y and a
                // becomes z.
                const EffectVec3* rows[3] = {&sample.b, &sample.c, &sample.a};
                for (int r = 0; r < 3; ++r) gm.m[r][0] = rows[r]->x, gm.m[r][1] = rows[r]->y, gm.m[r][2] = rows[r]->z;
            }
            break;
        }
        case 3: {
            const EffectCircleLocation& c = loc.circle;
            const float radius = sample1(g, c.radius);
            const float start = sample1(g, c.angle_start);
            const float end = sample1(g, c.angle_end);
            // At least one place, since the count is a divisor both here and in place_index.
            const int32_t division = std::max(1, c.division);
            const int32_t index = place_index(c.order, generation_index, division, g, true);
            const float noise = sample1(g, c.angle_noise);
            // Dividing by the number of places leaves the end angle out: from 0 to 8 with 4 places
            // gives 0, 2, 4 and 6. On a full turn the last place therefore does not fall on the
            // first.
            const float angle = static_cast<float>(index) / static_cast<float>(division) * (end - start) + start + noise;
            EffectMat43 t, rot;
            // The radius is laid along an axis at right angles to the axis of rotation; a point on
            // that axis itself would not move when turned.
            if (c.axis == 0) {
                effect_mat43_translation(&t, 0, 0, radius);
                effect_mat43_rotation_x(&rot, angle);
            } else if (c.axis == 1) {
                effect_mat43_translation(&t, radius, 0, 0);
                effect_mat43_rotation_y(&rot, angle);
            } else {
                effect_mat43_translation(&t, 0, radius, 0);
                effect_mat43_rotation_z(&rot, angle);
            }
            effect_mat43_mul(&gm, t, rot);
            break;
        }
        case 4: {
            const EffectLineLocation& l = loc.line;
            const EffectVec3 a = sample3(g, l.line_start);
            const EffectVec3 b = sample3(g, l.line_end);
            const float noise = sample1(g, l.noise);
            const int32_t division = std::max(1, l.division);
            const EffectVec3 d0 = {b.x - a.x, b.y - a.y, b.z - a.z};
            const float sq = d0.x * d0.x + d0.y * d0.y + d0.z * d0.z;
            // Ends less than 0.001 apart give no usable direction, and dividing by their distance
            // would blow up.
            if (sq < 1e-6f) break;  // identity, zero translation
            const float length = std::sqrt(sq);
            const EffectVec3 d = {d0.x / length, d0.y / length, d0.z / length};
            const int32_t index = place_index(l.order, generation_index, division, g, false);
            // Unlike the circle, a line uses both of its ends: length 9 with 4 places gives 0, 3,
            // 6 and 9. A single place sits at the start, which also avoids dividing by zero. The
            // noise then shifts the point along the line.
            const float distance =
                (division > 1 ? static_cast<float>(index) / static_cast<float>(division - 1) * length : 0.0f) + noise;
            gm.m[3][0] = a.x + distance * d.x, gm.m[3][1] = a.y + distance * d.y, gm.m[3][2] = a.z + distance * d.z;
            if (node->generation_rotates) {
                EffectVec3 r1, r2;
                if (std::fabs(d.y) <= 1e-6f) {
                    const float k = rsqrt_newton(d.x * d.x + d.y * d.y, 2);
                    r1 = {-d.y * k, d.x * k, 0.0f};
                    r2 = effect_vec3_fast_normalise(effect_vec3_cross(d, r1));
                } else {
                    const float k = rsqrt_newton(d.y * d.y + d.z * d.z, 2);
                    r2 = {0.0f, -d.z * k, d.y * k};
                    r1 = effect_vec3_fast_normalise(effect_vec3_cross(r2, d));
                }
                // The direction of the line becomes the local x axis, and the two perpendicular
                // vectors become y and z.
                const EffectVec3 rows[3] = {d, r1, r2};
                for (int r = 0; r < 3; ++r) gm.m[r][0] = rows[r].x, gm.m[r][1] = rows[r].y, gm.m[r][2] = rows[r].z;
            }
            break;
        }
        default: break;
    }
}

// Advances the instance by one step. The matrix is computed at the age before the step, and a
// later test uses the age after it, so the order of the blocks here is part of the behaviour.
void EffectInstance::update(float delta, bool shown, bool generate, EffectColourOption colour_option) {
    matrix_done = parent_matrix_done = false;
    const bool is_root = node->get_type() == kEffectNodeRoot;
    if (updated_once && !is_root && node->sound.kind == 1) {
        const float f = static_cast<float>(sound_frame);
        // The window includes its start and excludes its end, so consecutive steps neither repeat
        // nor miss the frame. For sound frame 3 and delta 1, the step at age 2.5 plays it and the
        // one at 3.5 does not.
        if (age <= f && f < age + delta) node->play_sound(*this, global(), manager);
    }
    const float old_age = age;
    // An instance with a force is computed even while hidden, because an attraction builds up step
    // by step and would lose the hidden steps.
    if (shown || node->force.kind != 0) calc_matrix(delta, colour_option);
    if (parent) {
        if (node->renderer_common.colour_binding == 2) inherited_colour = parent->output_colour;
        // The parent has died. Its matrix is taken one last time, unless this step already did so,
        // before the pointer is dropped; afterwards the instance keeps that parent matrix.
        if (parent->state != EffectInstanceState::kActive) {
            calc_parent_matrix(delta, colour_option);
            parent = nullptr;
        }
    }
    // The first update leaves the age at 0, so an instance gets one step at its birth state.
    if (updated_once) age += delta;
    const EffectNodeCommon& common = node->common;
    // The test uses the age before the step, so the step in which life runs out still generates. A
    // node that is not removed at the end of its life goes on generating past it.
    if (generate && updated_once && (old_age <= life || common.remove_on_life_end == 0))
        generate_children(old_age + delta);
    if (is_root) {
        updated_once = true;
        return;
    }
    // The comparison is strict: an instance whose age equals its life survives this step.
    const bool expired = common.remove_on_life_end != 0 && life < age;
    bool dies;
    if (common.remove_with_parent == 0 || (parent && parent->state == EffectInstanceState::kActive)) {
        if (expired) {
            dies = true;
        } else if (common.remove_when_children_gone == 0) {
            dies = false;
        } else {
            // Assumes death until some child keeps the instance alive, so a node without children
            // dies at its first update under this setting.
            dies = true;
            EffectInstanceGroup* group = child_groups;
            for (int32_t i = 0; i < node->get_child_count() && group; ++i, group = group->next_sibling) {
                const EffectNodeCommon& cc = node->get_child(i)->common;
                // The latest age at which this child can still be generated, plus one frame. With
                // 5 generations, a longest interval of 10 and a longest offset of 3 that is 4 * 10
                // + 3 + 1 = 44. Before that age an empty group may still fill, so it does not
                // count as finished.
                const float last = (static_cast<float>(cc.max_generation) - 1.0f) * cc.generation_interval.max +
                                   cc.generation_offset.max + 1.0f;
                if (!(last <= age && group->live.count == 0)) {
                    dies = false;
                    break;
                }
            }
        }
    } else {
        // The node goes with its parent, and the parent is missing or no longer active.
        parent = nullptr;
        dies = true;
    }
    if (!dies) {
        updated_once = true;
        return;
    }
    // The state test makes this happen once. Children that are still alive notice the change in
    // their own update and let go of this instance there.
    if (state == EffectInstanceState::kActive) {
        for (EffectInstanceGroup* g = child_groups; g; g = g->next_sibling) g->generation_on = false;
        state = EffectInstanceState::kDead;
    }
}

// Composes the local transform from the current age, places it through the generation and parent
// matrices, adds the force and stores the result. It may be reached several times in a step, from
// update, from children or from a child's birth, and computes only the first time.
void EffectInstance::calc_matrix(float delta, EffectColourOption colour_option) {
    if (matrix_done) return;
    update_stamp = manager->update_counter();
    // The parent part must be ready before it is multiplied in below; this call climbs the chain
    // of parents as far as needed.
    if (parent) calc_parent_matrix(delta, colour_option);
    // The root composes nothing and keeps the global matrix it was given.
    if (node->get_type() == kEffectNodeRoot) {
        matrix_done = true;
        return;
    }
    const float t = age;
    // The share of life that has passed, which drives the easings. A life of 0 gives 0 instead of
    // a division by zero.
    const float u = life != 0.0f ? age / life : 0.0f;
    EffectVec3 T = {0, 0, 0};
    const EffectTranslationParam& tp = node->translation;
    switch (tp.kind) {
        case 0: T = tp.fixed; break;
        case 1: T = motion(location, t); break;
        case 2: T = easing(location, tp.easing.easing, u); break;
        case 3: T = curve(tp.curves, location[0], t); break;
        default: break;
    }
    // Without generation_rotates only the birth position counts, so it is added to the translation
    // here. Otherwise the whole matrix is multiplied in further down, and adding it here as well
    // would count it twice.
    if (!node->generation_rotates) {
        T.x += generation_matrix.m[3][0];
        T.y += generation_matrix.m[3][1];
        T.z += generation_matrix.m[3][2];
    }
    const EffectRotationParam& rp = node->rotation;
    const EffectVec3 R = euler_angles();
    if (rp.kind == 3)
        rotation_angle = angle_values[0] + angle_values[1] * t + angle_values[2] * t * t * 0.5f;
    else if (rp.kind == 4)
        rotation_angle = angle_values[0] + (angle_values[1] - angle_values[0]) * rp.axis_easing.easing.eased(u);
    EffectVec3 S = {1, 1, 1};
    const EffectScaleParam& sp = node->scale;
    switch (sp.kind) {
        case kEffectParamNone: break;
        case 0: S = sp.fixed; break;
        case 1: S = motion(scale, t); break;
        case 2: S = easing(scale, sp.easing.easing, u); break;
        case 3: {
            const float v = scale[0].x + scale[1].x * t + scale[2].x * t * t * 0.5f;
            S = {v, v, v};
            break;
        }
        case 4: {
            const float v = scale[0].x + (scale[1].x - scale[0].x) * sp.uniform_easing.easing.eased(u);
            S = {v, v, v};
            break;
        }
        case 5: S = curve(sp.curves, scale[0], t); break;
        // An unknown kind collapses the instance to zero size, while kEffectParamNone keeps the
        // scale at 1.
        default: S = {0, 0, 0}; break;
    }
    // S x R x T composed in place: the rotation rows times the scale factors, then the
    // translation row (the product of the diagonal, the rotation and a translation matrix).
    // The matrix comes before the node's colours, which read none of it: the long chain of the
    // sines then runs while the colour work goes on.
    EffectMat43 m;
    if (rp.kind == 0 || rp.kind == 1 || rp.kind == 2 || rp.kind == 5) {
        EffectFloat4 sines, cosines, columns[3];
        // Angles equal bit for bit to rotation_key reuse the stored sines and cosines. The unused
        // fourth lane holds 0 and 1, the sine and cosine of a zero angle.
        if (std::memcmp(&R, &rotation_key, sizeof R) == 0) {
            sines = EffectFloat4{rotation_sines[0], rotation_sines[1], rotation_sines[2], 0.0f};
            cosines = EffectFloat4{rotation_cosines[0], rotation_cosines[1], rotation_cosines[2], 1.0f};
        } else {
            effect_sincos4(effect_zxy_angle_lanes(R), &sines, &cosines);
        }
        effect_rotation_zxy_columns(sines, cosines, EffectFloat4{S.x, S.y, S.z, 1.0f}, columns);
        effect_mat43_from_columns(&m, columns);
    } else {
        if (rp.kind == 3 || rp.kind == 4)
            effect_mat43_axis_angle(&m, {rotation_axis.x, rotation_axis.y, rotation_axis.z}, rotation_angle);
        else
            effect_mat43_identity(&m);
        const float sv[3] = {S.x, S.y, S.z};
        // Multiplying whole rows applies the scale before the rotation, matching the other branch.
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) m.m[r][k] *= sv[r];
    }
    m.m[3][0] = T.x, m.m[3][1] = T.y, m.m[3][2] = T.z;
    // With row vectors the leftmost matrix acts first: the local transform, then the place of
    // birth, then the parent.
    if (node->generation_rotates) effect_mat43_mul(&m, m, generation_matrix);
    if (!parent_is_identity()) effect_mat43_mul(&m, m, parent_matrix);
    // Velocity is the movement since the last computed matrix, not divided by delta. It is taken
    // before the force is added, so neither it nor previous_position includes the force offset,
    // and apply_force depends on that.
    velocity = {m.m[3][0] - previous_position.x, m.m[3][1] - previous_position.y, m.m[3][2] - previous_position.z};
    previous_position = {m.m[3][0], m.m[3][1], m.m[3][2]};
    if (node->force.kind != 0) apply_force(delta, m);
    // The node is updated while global_matrix still holds the earlier value; the new one is stored
    // only afterwards.
    node->update_instance(this, manager, colour_option);
    global_matrix = m;
    matrix_done = true;
}

// Computes the angles afresh from the drawn values and the age, without changing the instance. The
// axis and angle kinds give zeros, since calc_matrix handles those through rotation_angle.
EffectVec3 EffectInstance::euler_angles() const {
    const EffectRotationParam& rp = node->rotation;
    switch (rp.kind) {
        case 0: return rp.fixed;
        case 1: return motion(rotation, age);
        case 2: return easing(rotation, rp.easing.easing, life != 0.0f ? age / life : 0.0f);
        case 5: return curve(rp.curves, rotation[0], age);
        default: return {0, 0, 0};
    }
}

void EffectInstance::apply_force(float delta, EffectMat43& m) {
    const EffectForceParam& f = node->force;
    if (f.kind == 1) {
        const float t = age;
        // Computed from the age in one go, not summed, so step size does not matter: a value of 2
        // at age 3 gives 9 * 2 / 2 = 9.
        force_offset = {t * t * f.values[0] * 0.5f, t * t * f.values[1] * 0.5f, t * t * f.values[2] * 0.5f};
    } else if (f.kind == 2) {
        const EffectVec3 target = global()->target_location;
        // calc_matrix has already moved previous_position on, so subtracting velocity gives back
        // the last unforced position. Adding the offset gathered so far gives the place the force
        // last left the instance at.
        const EffectVec3 p = {previous_position.x - velocity.x + force_offset.x,
                              previous_position.y - velocity.y + force_offset.y,
                              previous_position.z - velocity.z + force_offset.z};
        const EffectVec3 d = {target.x - p.x, target.y - p.y, target.z - p.z};
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Exactly on the target there is no direction to pull in, so the attraction skips this
        // step.
        if (len > 0.0f) {
            const EffectVec3 dir = {d.x / len, d.y / len, d.z / len};
            float force = f.values[0];
            const float control = f.values[1], m0 = f.values[2], m1 = f.values[3];
            // Full strength up to m0, fading in a straight line to nothing at m1: with 2 and 6, a
            // distance of 3 leaves 0.75 of the force. The division runs only when the distance
            // lies between the two, so m1 - m0 is positive there. With neither above 0 distance
            // plays no part.
            if (m0 > 0.0f || m1 > 0.0f) {
                if (len >= m1)
                    force = 0.0f;
                else if (len > m0)
                    force = force * (1.0f - (len - m0) / (m1 - m0));
            }
            // A call with delta 0, as at a child's birth, must not move the attraction on.
            if (delta > 0.0f) {
                const EffectVec3 v = {dir.x * force * delta + attraction_velocity.x,
                                      dir.y * force * delta + attraction_velocity.y,
                                      dir.z * force * delta + attraction_velocity.z};
                // The small addition keeps the divisions below away from zero. Control then
                // steers: 0 keeps the direction of travel, and 1 turns the velocity straight at
                // the target at the same speed.
                const float speed = effect_vec3_length(v) + 1e-6f;
                attraction_velocity = {(v.x / speed * (1.0f - control) + dir.x * control) * speed,
                                       (v.y / speed * (1.0f - control) + dir.y * control) * speed,
                                       (v.z / speed * (1.0f - control) + dir.z * control) * speed};
                force_offset.x += attraction_velocity.x * delta;
                force_offset.y += attraction_velocity.y * delta;
                force_offset.z += attraction_velocity.z * delta;
            }
        }
    }
    // The offset goes on after the parent matrix, so the force acts along the world axes and is
    // not turned or scaled by the parent.
    m.m[3][0] += force_offset.x;
    m.m[3][1] += force_offset.y;
    m.m[3][2] += force_offset.z;
}

void EffectInstance::calc_parent_matrix(float delta, EffectColourOption colour_option) {
    if (parent_matrix_done) return;
    // Without a parent the matrix stays as it last was.
    if (!parent) {
        parent_matrix_done = true;
        return;
    }
    // The parent has to be current before its global matrix is read below.
    parent->calc_matrix(delta, colour_option);
    const EffectNodeCommon& c = node->common;
    // Binding 2 follows the parent and binding 3 the root instance of the play.
    const auto follows = [](int32_t binding) { return binding == 2 || binding == 3; };
    // Bindings 0 and 1 keep their parts: with none that follows, the matrix stays as it is.
    if (node->get_type() != kEffectNodeRoot && !follows(c.translation_binding) && !follows(c.rotation_binding) &&
        !follows(c.scale_binding)) {
        parent_matrix_done = true;
        return;
    }
    if (node->get_type() == kEffectNodeRoot) {
        parent_matrix = parent->global_matrix;
    } else if (c.translation_binding == 2 && c.rotation_binding == 2 && c.scale_binding == 2) {
        parent_matrix = parent->global_matrix;
    } else if (c.translation_binding == 3 && c.rotation_binding == 3 && c.scale_binding == 3) {
        // Without a root instance the old matrix stays in place.
        if (EffectInstance* root = play_root()) parent_matrix = root->global_matrix;
    } else {
        EffectVec3 s, t;
        EffectMat43 rot;
        // Mixed bindings: the current matrix is taken apart, the parts that follow something are
        // replaced, and the rest go back in unchanged. A scale copied at birth thus survives while
        // the translation follows the parent.
        effect_mat43_decompose(parent_matrix, &s, &rot, &t);
        EffectInstance* root = play_root();
        auto source = [&](int32_t binding) -> const EffectMat43* {
            if (binding == 2) return &parent->global_matrix;
            if (binding == 3 && root) return &root->global_matrix;
            return nullptr;
        };
        if (const EffectMat43* src = source(c.translation_binding)) t = {src->m[3][0], src->m[3][1], src->m[3][2]};
        if (const EffectMat43* src = source(c.rotation_binding)) effect_mat43_rotation_only(&rot, *src);
        if (const EffectMat43* src = source(c.scale_binding)) s = {row_length(*src, 0), row_length(*src, 1), row_length(*src, 2)};
        const float sc[3] = {s.x, s.y, s.z};
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) parent_matrix.m[r][k] = rot.m[r][k] * sc[r];
        parent_matrix.m[3][0] = t.x, parent_matrix.m[3][1] = t.y, parent_matrix.m[3][2] = t.z;
    }
    parent_matrix_done = true;
}

// Creates the children that are due up to the given time. With offset 0, a steady interval of 2
// and time 5, those due at 0, 2 and 4 are created and the next waits for 6.
void EffectInstance::generate_children(float time) {
    EffectInstanceGroup* group = child_groups;
    const int32_t counted = uses_heap_counters() ? node->get_child_count()
                                                 : std::min(node->get_child_count(), kEffectInlineChildren);
    for (int32_t i = 0; i < counted && group; ++i, group = group->next_sibling) {
        const EffectNode* child = node->get_child(i);
        int32_t refused = 0;
        while (generated_counts[i] < child->common.max_generation && time >= next_generation_times[i]) {
            EffectInstance* instance = group->create_instance();
            if (instance) {
                EffectMat43 identity;
                effect_mat43_identity(&identity);
                // The count so far is the child's generation index, which in-turn placement relies
                // on. The parent's age is clamped at 0 so that the model frame index cannot turn
                // negative.
                instance->initialize(this, generated_counts[i], saturating_cast<int32_t>(std::max(age, 0.0f)), identity,
                                     nullptr);
            }
            // A generation that got no instance counts too: it is lost, not tried again later.
            ++generated_counts[i];
            const float due = next_generation_times[i];
            // An interval below 0 counts as 0, so the due time cannot run backwards.
            next_generation_times[i] += std::max(0.0f, sample1(global(), child->common.generation_interval));
            // A full pool refuses every generation still due now (nothing is freed inside this
            // loop); where the interval no longer moves the time, all the rest are due now and
            // lost at once rather than one at a time (a file's count may be in the billions).
            if (!instance && next_generation_times[i] == due) generated_counts[i] = child->common.max_generation;
            // Past a pool's worth of refusals in one step (a time far ahead: a script's set_time,
            // a huge step), the rest due by `time` are lost in one go too.
            if (!instance && ++refused >= kEffectRefusalsOneByOne) lose_due_generations(i, child->common, time);
        }
    }
}

// Works in doubles, which hold the int32 counts exactly. With the next due at 10, time 25 and an
// interval from 2 to 4, the middle is 3: floor(15 / 3) + 1 = 6 generations are lost and the next
// is due at 28.
void EffectInstance::lose_due_generations(int32_t i, const EffectNodeCommon& common, float time) {
    // The generations the interval's middle fits from the next one up to `time`; the next then
    // comes one middle after the last of them. Where no interval moves the time past `time`
    // (none, one that is no number, or a time the float steps cannot reach), none are left.
    if (!(time >= next_generation_times[i])) return;
    const EffectFloatRange& interval = common.generation_interval;
    const double middle = std::max(0.0, (static_cast<double>(interval.min) + static_cast<double>(interval.max)) / 2.0);
    const double left = static_cast<double>(common.max_generation) - generated_counts[i];
    const double lost = middle > 0.0 ? std::floor((static_cast<double>(time) - next_generation_times[i]) / middle) + 1.0
                                     : left;
    const float next = static_cast<float>(next_generation_times[i] + lost * middle);
    // The comparisons are negated so that a value that is no number also ends here, with the
    // child's generations used up.
    if (!(lost < left) || !(next > time)) {
        generated_counts[i] = common.max_generation;
        return;
    }
    // At this point lost is below left, so the cast fits an int32 and the count stays under its
    // maximum.
    generated_counts[i] += static_cast<int32_t>(lost);
    next_generation_times[i] = next;
}

// Looks only at the counters, so it can be true while generated children are still alive. Lost
// generations count as done.
bool EffectInstance::generations_done() const {
    const EffectInstanceGroup* group = child_groups;
    const int32_t counted = uses_heap_counters() ? node->get_child_count()
                                                 : std::min(node->get_child_count(), kEffectInlineChildren);
    for (int32_t i = 0; i < counted && group; ++i, group = group->next_sibling)
        if (generated_counts[i] < node->get_child(i)->common.max_generation) return false;
    return true;
}

// Writes x, y, width and height. The animated kinds work from the age and the values drawn in
// initialize.
void EffectInstance::uv_rect(float out[4]) const {
    const EffectUv& uv = node->renderer_common.uv;
    switch (uv.kind) {
        case 1: std::memcpy(out, uv.fixed, sizeof uv.fixed); return;
        case 2: {
            const EffectUvAnimation& a = uv.animation;
            // The cells of the file's columns and rows, counted in 64 bits.
            const int64_t n = int64_t{a.columns} * a.rows;
            int64_t cell = 0;
            // No frame length or no cells: the first cell (no division or modulo by zero).
            if (a.frame_length > 0 && n > 0 && a.columns > 0) {
                // With offset 4, age 7 and a frame length of 2 this is 5.5, so frame 5. In a grid
                // of 4 columns and 2 rows that is column 1, row 1.
                const float ff = (static_cast<float>(uv_frame_offset) + age) / static_cast<float>(a.frame_length);
                const int64_t frame = saturating_cast<int32_t>(ff);
                switch (a.loop_mode) {
                    // Mode 0 stops on the last cell, and mode 1 starts over.
                    case 0: cell = std::min<int64_t>(frame, n - 1); break;
                    case 1: cell = frame % n; break;
                    // Every second pass runs backwards: with 8 cells, frame 10 is in pass 1 and
                    // shows 7 - 2 = 5. The end cells show twice in a row, as frames 7 and 8 both
                    // give cell 7.
                    case 2: cell = (frame / n) % 2 == 0 ? frame % n : n - 1 - frame % n; break;
                    default: cell = frame; break;
                }
                out[0] = static_cast<float>(cell % a.columns) * a.width + a.x;
                out[1] = static_cast<float>(cell / a.columns) * a.height + a.y;
            } else {
                out[0] = a.x;
                out[1] = a.y;
            }
            out[2] = a.width;
            out[3] = a.height;
            return;
        }
        case 3: {
            // Summed in 64 bits, since a saturated age plus the offset could overflow an int32.
            // The age is cut to whole frames, so scrolling moves in frame steps.
            const float k = static_cast<float>(int64_t{saturating_cast<int32_t>(age)} + uv_frame_offset);
            out[0] = k * uv_speed.x + uv_position.x;
            out[1] = k * uv_speed.y + uv_position.y;
            out[2] = uv_size.x;
            out[3] = uv_size.y;
            return;
        }
        case 4: {
            const int32_t k = saturating_narrow<int32_t>(int64_t{saturating_cast<int32_t>(age)} + uv_frame_offset);
            const float offsets[4] = {uv_position.x, uv_position.y, uv_size.x, uv_size.y};
            for (int i = 0; i < 4; ++i) {
                // The first two outputs come from the position curves, the last two from the size
                // curves, x before y. A missing set counts as 0, which leaves the offset alone.
                const EffectCurve2* set = i < 2 ? uv.position_curves : uv.size_curves;
                out[i] = (set ? (*set)[i % 2].evaluate(k) : 0.0f) + offsets[i];
            }
            return;
        }
        // Other kinds show the whole texture.
        default: out[0] = 0, out[1] = 0, out[2] = 1, out[3] = 1; return;
    }
}
