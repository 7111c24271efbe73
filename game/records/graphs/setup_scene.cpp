// The setup scene: object creation from a graph, readiness, the build (transforms, colours, layer
// graphics), the geometry bake and the release.
#include "game/records/graphs/setup_scene.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "game/records/graphs/graph_heap.h"
#include "platform/services/engine_registry.h"
#include "platform/services/service_registry.h"
#include "render/material.h"
#include "render/pose.h"
#include "render/render_context.h"
#include "render/render_model.h"
#include "script/binding/vector_math.h"
#include "vector/renderer/vector_renderer.h"

namespace {

// Turns a setup graph into placed scene objects. load creates objects and finds resources by
// composed names, keeping them in slots_, group_ and item_objects_; update then polls until they
// are loaded, builds once (transforms, colours, layer graphics) and on a later call bakes the
// geometry and tells the listener. The build must precede the bake, because it rewrites the part
// placements that the bake reads. load and release both go through release_loaded, which also
// resets the built and baked marks. The graph is pointed to, not copied, so it has to outlive the
// build and the bake.
constexpr uint8_t kPartFlags[4] = {1, 1, 0, 1};
constexpr uint8_t kItemFlags[4] = {1, 0, 0, 1};
constexpr const char* kMainSuffix = "body";
constexpr const char* kAppendFormat = "%s_%s";
constexpr const char* kSlotResourceSuffix = "_res";
constexpr const char* kSlotObjectSuffix = "_obj";
constexpr const char* kLevelTexts[4] = {"low", "mid", "high", "max"};
constexpr const char* kObjectATail = "stand";
constexpr const char* kObjectBTail = "roof";
constexpr float kGlobalParameterValue[4] = {1.0f, 1.0f, 1.0f, 0.0f};
constexpr float kColourAlpha = 1.0f;
constexpr float kFixedColourA[3] = {0.2f, 0.2f, 0.2f};
constexpr float kFixedColourB[3] = {0.9f, 0.9f, 0.9f};
constexpr float kColourMatrixVector[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kMarkerColumns[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
// Halves the angle for a quaternion; update_transforms reads entries 1 and 3, the two components
// that a turn about the y axis uses.
constexpr float kSlotAngleScale[4] = {0.5f, 0.5f, 0.5f, 0.5f};

// Resource names are cut to their 261-character buffers.
__attribute__((format(printf, 3, 4))) void format_name(char* out, size_t n, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(out, n, format, args);
    va_end(args);
}

void mat_identity(float* m) {
    std::memset(m, 0, 64);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Rotation and translation, rows 0 to 2 multiplied by the scale.
void transform_matrix(const QuatTransform& t, float* m) {
    mat4_from_quat_translation(m, t.rotation, t.translation);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r * 4 + c] *= t.scale[r];
}

void set_object(SceneRenderObject* o, const float* m) {
    if (o) o->set_matrix(m);
}

// A null object counts as loaded, so an object that was never created cannot hold up is_ready for
// ever.
bool loaded(const SceneRenderObject* o) { return !o || o->is_loaded(); }

void colour_vector(const uint8_t* c, float out[4]) {
    for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(c[k]) * SetupScene::kColourFactor;
    out[3] = kColourAlpha;
}

bool contains(const NameHandle* name, const char* text) { return name && std::strstr(name->c_str(), text) != nullptr; }

// A matrix whose four columns are the four vectors (row i holds the i-th components).
void columns_matrix(const float* c0, const float* c1, const float* c2, const float* c3, float* m) {
    const float* cols[4] = {c0, c1, c2, c3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r * 4 + c] = cols[c][r];
}

void upload_material(MaterialInstance* m) {
    if (g_render_system.device && g_render_system.device->immediate) m->upload_dirty(*g_render_system.device->immediate);
}

}  // namespace

// Takes over parts, which the scene deletes in release or in the destructor; context, graphics and
// grid are only pointed to.
SetupScene::SetupScene(SceneContext* context, GraphicSet25* graphics, SceneCellGrid* grid, SetupSceneParts* parts) {
    context_ = context;
    group_count_ = 0;
    item_objects_.init(-1);
    interactive_ = parts;
    graphics_ = graphics;
    grid_ = grid;
    part_flags_ = static_cast<uint8_t*>(engine_heap().allocate(4));
    item_flags_ = static_cast<uint8_t*>(engine_heap().allocate(4));
    // A constructor that throws does not run the destructor, so the cleanup has to be called here;
    // either flag block may be null at that point.
    if (!part_flags_ || !item_flags_) {
        // The scene owns the parts it was handed from here on: a scene that cannot be made gives
        // them back with the flags, as its release does.
        release();
        throw std::bad_alloc();
    }
    std::memcpy(part_flags_, kPartFlags, 4);
    std::memcpy(item_flags_, kItemFlags, 4);
    if (RenderDevice* device = g_render_system.device) {
        FixedName128 name;
        FixedName128::assign(&name, kTextureName);
        render_texture_ = device->create_texture(name, kTextureFlags, kTextureSize, kTextureSize, 1, 0, kTextureFormat,
                                                 nullptr, kNoTexture, nullptr);
    }
}

// After release() the pointers below are already cleared, so this second pass matters for a scene
// whose context_ is null: it holds no objects of a context, but its parts, flags and texture still
// have to go.
SetupScene::~SetupScene() {
    // A loaded scene dropped without its release gives back what it holds of the scene context
    // too (its objects and named resources), which would otherwise stay held past the context.
    if (context_) release();
    slot_count_ = 0;
    item_objects_.release();
    group_count_ = 0;
    // A scene destroyed without its release still frees what it holds of its own.
    graph_delete(interactive_);
    interactive_ = nullptr;
    engine_heap().free(part_flags_);
    engine_heap().free(item_flags_);
    part_flags_ = item_flags_ = nullptr;
    if (render_texture_ && g_render_system.device) g_render_system.device->destroy_texture(render_texture_);
    render_texture_ = kNoTexture;
}

// Without a context this gives null, which the callers store as it is; the later steps test for
// null objects. model_ is passed along, so load sets it before the first call.
SceneRenderObject* SetupScene::create(const char* name, const uint8_t* flags, uint8_t deferral) {
    return context_ ? context_->create_object(name, model_, flags, 0, 0xFF, deferral) : nullptr;
}

void SetupScene::load(SceneContext* context, ServiceRegistry* registry, RenderModel* model, SetupGraph* graph) {
    // A released scene has no interactive part to load with (its script refuses the call).
    if (!interactive_) return;
    // What an earlier load placed goes first: the scene shows its last load alone.
    release_loaded();
    // Must follow release_loaded, which hands the old objects back to the context that made them.
    context_ = context;
    // load_group reads layer_refs through graph_, so this has to be set before the group loop.
    graph_ = graph;
    model_ = model;
    renderer_ = require_service<VectorRenderer>(registry, kRendererService, "the setup scene");
    named_resource_ = context ? context->find_resource(kResourceName) : nullptr;

    char name[261];
    format_name(name, sizeof name, kAppendFormat, kBaseMain, kMainSuffix);
    main_object_ = create(name, part_flags_, 0);

    slot_count_ = 0;
    for (int32_t i = 0; i < 4; ++i) {
        // The slot is counted before the id is tested: a parameter of -1 leaves an empty slot, and
        // slot i keeps matching int_params[i].
        SceneSlot& s = slots_[slot_count_++];
        s = SceneSlot{};
        mat_identity(s.matrix);
        const int32_t id = graph->int_params[i];
        if (id == -1) continue;
        s.id = id;
        PathString matching;
        interactive_->matching_name(i, id, matching);
        char resource[261], object[261];
        // A matching name abc gives the resource abc_res and the object abc_obj.
        format_name(resource, sizeof resource, "%s%s", matching.data, kSlotResourceSuffix);
        format_name(object, sizeof object, "%s%s", matching.data, kSlotObjectSuffix);
        s.resource = context ? context->find_resource(resource) : nullptr;
        s.object = create(object, part_flags_, 0);
        s.angle = graph->float_params[i] * kSlotAngleFactor;
    }

    // load_group sets group_count_ to 1, which ends the loop: only the first group of the graph is
    // shown. bake relies on this when it asks for group_at(0).
    for (int32_t g = 0; g < graph->group_count() && group_count_ < 1; ++g) load_group(*graph->group_at(g));

    for (int32_t i = 0; i < graph->item_count(); ++i) {
        SetupItem* item = graph->item_at(i);
        char item_name[261];
        format_name(item_name, sizeof item_name, "%s", kBaseGroup);
        if (const char* extra = interactive_->item_name(item->id)) {
            // A second buffer is needed because item_name is an input of the format, and vsnprintf
            // must not write over its own source.
            char joined[261];
            format_name(joined, sizeof joined, kAppendFormat, item_name, extra);
            std::memcpy(item_name, joined, sizeof item_name);
        }
        // The entry keeps the item's address, and apply_item_colours reads the triples through it
        // later, so the graph must keep the item alive until the build.
        SceneItemObject entry{create(item_name, item_flags_, 0), item->transform, item};
        // The object of a failed push is in no list, so release_loaded would not find it; it is
        // given back here before the throw.
        if (!item_objects_.push(entry)) {
            if (entry.object && context_) context_->release_object(entry.object);  // the others go with the scene
            throw std::bad_alloc();
        }
    }
}

// Makes one part record for every description slot, empty ones included, so record p belongs to
// slot p; bake pairs them by that number. Objects are only created here and get their matrices
// later, in update_transforms.
void SetupScene::load_group(const SetupGroup& group) {
    SetupGroupEntry& e = group_;
    e = SetupGroupEntry{};
    group_count_ = 1;
    e.group_number = group.index;
    e.placement = group.transforms[0];
    e.transform_a = QuatTransform::identity();
    e.transform_b = QuatTransform::identity();
    char name[261];
    // Level 2 with the tail stand gives the base name followed by /mid_stand; a level outside 1 to
    // 4 falls back to the base name alone.
    auto level_name = [&](int32_t level, const char* tail) {
        if (level >= 1 && level <= 4) format_name(name, sizeof name, "%s/%s_%s", kBaseGroup, kLevelTexts[level - 1], tail);
        else format_name(name, sizeof name, "%s", kBaseGroup);
    };
    if (group.level_a != 0) {
        level_name(group.level_a, kObjectATail);
        e.object_a = create(name, part_flags_, 0);
        e.transform_a = group.transforms[1];
    }
    if (group.level_b != 0) {
        level_name(group.level_b, kObjectBTail);
        e.object_b = create(name, part_flags_, 0);
        e.transform_b = group.transforms[2];
    }
    const InteractiveObjectDesc fallback;
    auto desc = [&](int32_t s) -> const InteractiveObjectDesc& {
        // The slots form a ring. Adding the count before the remainder keeps it from going
        // negative: with 20 slots, s = -1 gives 19 and s = 20 gives 0, so the first and last slots
        // are neighbours.
        const InteractiveObjectDesc* d = group.description((s + SetupGroup::kDescriptionCount) % SetupGroup::kDescriptionCount);
        return d ? *d : fallback;
    };
    const SetupSceneParts& parts = *interactive_;
    PathString key;
    for (int32_t s = 0; s < SetupGroup::kDescriptionCount; ++s) {
        const InteractiveObjectDesc& d = desc(s);
        const InteractiveObjectDesc& p = desc(s - 1);
        const InteractiveObjectDesc& n = desc(s + 1);
        ScenePartRecord& r = e.parts[e.part_count++];
        r = ScenePartRecord{};
        r.placement = d.transforms[1];
        r.transform_e = QuatTransform::identity();
        r.transform_i = QuatTransform::identity();
        // Panel pairs: lists A and B hold three objects each, so parts past the third get none.
        for (int32_t k = 0; k < d.part_count && k < 3; ++k) {
            // key is reused for each text, so an object has to be created before the next text is
            // made.
            parts.part_text(SetupPartText::kPanel, d, p, n, k, key);
            r.list_a.append(create(key.data, part_flags_, 1));
            parts.part_text(SetupPartText::kPanelB, d, p, n, k, key);
            r.list_b.append(create(key.data, part_flags_, 1));
        }
        // Side links of kinds 4 and 5 with a fitting style, for parts 1 and 2.
        if (d.fitting_style != 0 && (d.kind == 4 || d.kind == 5)) {
            // Starts at 1: a part_count of 2 gives object_g alone, 3 or more give object_g and
            // object_h.
            for (int32_t k = 1; k < d.part_count && k <= 2; ++k) {
                parts.part_text(SetupPartText::kSideLink, d, p, n, k, key);
                SceneRenderObject* o = create(key.data, part_flags_, 0);
                (k == 1 ? r.object_g : r.object_h) = o;
                (k == 1 ? r.value_g : r.value_h) = d.param_e;
            }
        }
        if (d.link_index > 0) {
            parts.part_text(SetupPartText::kLinked, d, p, n, 0, key);
            r.object_c = create(key.data, part_flags_, 0);
        }
        if (d.extra_kind != 0) {
            parts.part_text(SetupPartText::kExtra, d, p, n, 0, key);
            r.object_d = create(key.data, part_flags_, 0);
        }
        // The attachment stands at the first transform; its fitting shows the render texture.
        if (d.attachment_kind != 0) {
            parts.part_text(SetupPartText::kAttachment, d, p, n, 0, key);
            r.object_e = create(key.data, part_flags_, 0);
            r.transform_e = d.transforms[0];
            // The fitting is nested here, so fitting_kind has no effect on a part without an
            // attachment.
            if (d.fitting_kind != 0) {
                parts.part_text(SetupPartText::kFitting, d, p, n, 0, key);
                r.object_f = create(key.data, part_flags_, 0);
                r.value_f = d.param_d;
            }
        }
        if (d.finish_kind != 0) {
            parts.part_text(SetupPartText::kLabel, d, p, n, 0, key);
            r.object_i = create(key.data, part_flags_, 0);
            r.transform_i = d.transforms[2];
        }
        // Copies by the size of the record's array, so colours and colour_sets must keep the same
        // layout.
        std::memcpy(r.colours, d.colour_sets, sizeof r.colours);
    }
    for (int32_t k = 0; k < 4; ++k) e.layer_refs[k] = graph_->layer_refs[k];
}

bool SetupScene::is_ready() {
    if (context_) {
        // Besides answering, is_ready writes this parameter each time it runs; update calls it
        // first, even after the build, so the value is set again on every update.
        if (float* p = context_->global_parameter(kGlobalParameter)) {
            std::memcpy(p, kGlobalParameterValue, sizeof kGlobalParameterValue);
            context_->mark_parameter(kGlobalParameter);
        }
    }
    if (!loaded(main_object_)) return false;
    for (int32_t i = 0; i < slot_count_; ++i)
        if (slots_[i].id != -1 && !loaded(slots_[i].object)) return false;
    if (group_count_) {
        if (!loaded(group_.object_a) || !loaded(group_.object_b)) return false;
        for (int32_t p = 0; p < group_.part_count; ++p) {
            const ScenePartRecord& r = group_.parts[p];
            for (int32_t k = 0; k < r.list_a.count; ++k)
                if (!loaded(r.list_a.objects[k])) return false;
            for (int32_t k = 0; k < r.list_b.count; ++k)
                if (!loaded(r.list_b.objects[k])) return false;
            for (const SceneRenderObject* o : {r.object_c, r.object_d, r.object_i, r.object_e, r.object_f, r.object_g, r.object_h})
                if (!loaded(o)) return false;
        }
    }
    for (int32_t i = 0; i < item_objects_.count; ++i)
        if (!loaded(item_object(i).object)) return false;
    return true;
}

// Works in two steps on separate calls: the first call that finds everything loaded builds and
// returns, the next one bakes and notifies the listener. baked_ then stops further work until
// release_loaded clears both marks. After release, interactive_ is null and nothing is built.
void SetupScene::update(SceneContext*, SceneListener* listener) {
    if (is_ready() && interactive_ && interactive_->is_loaded() && !built_) {
        // The matrix and parameter writes of the steps below go into the instance stream, so they
        // have to lie between this call and swap_and_map_keep.
        if (model_) model_->instance_stream.swap_and_map();
        update_transforms();
        apply_part_colours();
        apply_item_colours();
        draw_layer_graphics();
        built_ = true;
        if (model_) model_->instance_stream.swap_and_map_keep();
        return;
    }
    if (!built_ || baked_) return;
    bake();
    baked_ = true;
    if (listener) listener->scene_baked(this);
}

void SetupScene::bake() {
    if (!interactive_) return;
    for (int32_t p = 0; p < group_.part_count; ++p) {
        const SetupGroup* g = graph_ && graph_->group_count() ? graph_->group_at(0) : nullptr;
        const InteractiveObjectDesc fallback;
        const InteractiveObjectDesc* d = g ? g->description(p) : nullptr;
        // The placement was made relative to the group by update_transforms; p picks both the
        // record and its description. A slot without a description is built from the default one.
        interactive_->build_part_geometry(group_.parts[p].placement, d ? *d : fallback, p);
    }
    interactive_->clear_geometry();
    if (grid_) {
        grid_->update_flag = 1;
        grid_->rebuild(interactive_->geometry(), interactive_->geometry_size());
    }
    interactive_->free_buffers();
}

void SetupScene::update_transforms() {
    // A graph without groups places nothing: the inverse placement is then the identity.
    float placement[16], v[16], m[16];
    if (group_count_) transform_matrix(group_.placement, placement);
    else mat_identity(placement);
    // Everything but the attachment and its fitting is multiplied by this inverse, which moves the
    // group to the origin: with the group at x = 10 and no rotation or scale, a part at x = 12
    // ends at x = 2.
    mat4_inverse(v, placement);

    if (main_object_) {
        mat4_product(m, main_object_->base_matrix(), v);
        main_object_->set_matrix(m);
    }
    for (int32_t i = 0; i < slot_count_; ++i) {
        SceneSlot& s = slots_[i];
        if (s.id == -1) continue;
        // A turn about y by the slot's angle in radians: for 90 degrees, half is 45 degrees and
        // the quaternion is (0, 0.707, 0, 0.707).
        const float half = s.angle * kSlotAngleScale[1];
        float q[4] = {0.0f, std::sin(half), 0.0f, std::cos(s.angle * kSlotAngleScale[3])};
        const float len = std::sqrt(q[1] * q[1] + q[3] * q[3]);
        if (len > 0.0f) q[1] /= len, q[3] /= len;
        float rot[16];
        const float zero[3] = {0, 0, 0};
        mat4_from_quat_translation(rot, q, zero);
        // Only the rotation part is replaced; the rest of the slot matrix stays as load set it,
        // from the identity.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) s.matrix[r * 4 + c] = rot[r * 4 + c];
        mat4_product(m, s.matrix, v);
        set_object(s.object, m);
    }
    if (!group_count_) {
        for (int32_t i = 0; i < item_objects_.count; ++i) {
            const SceneItemObject& it = item_object(i);
            if (!it.object) continue;
            transform_matrix(it.transform, m);
            mat4_product(m, m, v);
            it.object->set_matrix(m);
        }
        activated = true;
        return;
    }
    if (SceneRenderObject* a = group_.object_a) {
        transform_matrix(group_.transform_a, m);
        mat4_product(m, m, v);
        // An object with a pose is moved through its joint kPoseJoint instead of its own matrix.
        // With pose_flag set, the joint's local matrix is replaced and the world matrices are
        // marked as out of date.
        if (Pose* pose = a->pose()) {
            if (a->pose_flag()) {
                std::memcpy(pose->local_matrix(kPoseJoint), m, 64);
                pose->world_dirty = 1;
            } else {
                float inverse_world[16], step[16];
                // step carries the joint from its present world matrix to m: the inverse undoes
                // the first, then m applies. The joints below it move along.
                mat4_inverse(inverse_world, pose->world_matrix(kPoseJoint));
                mat4_product(step, inverse_world, m);
                pose->transform_subtree(kPoseJoint, step, kInvalidJoint);
            }
        } else {
            a->set_matrix(m);
        }
    }
    if (group_.object_b) {
        transform_matrix(group_.transform_b, m);
        mat4_product(m, m, v);
        group_.object_b->set_matrix(m);
    }
    for (int32_t p = 0; p < group_.part_count; ++p) {
        ScenePartRecord& r = group_.parts[p];
        float q[16];
        transform_matrix(r.placement, m);
        mat4_product(m, m, v);
        // The stored placement is replaced by the one relative to the group; a second run on the
        // same load would apply the inverse twice, which built_ prevents. Rebuilding q from it
        // makes the objects use the same transform that bake later passes on.
        r.placement = QuatTransform::from_matrix(m);
        transform_matrix(r.placement, q);
        for (int32_t k = 0; k < r.list_a.count; ++k) {
            // One matrix is written for each A panel; B panel k shares the matrix but adds no
            // entry.
            if (model_) model_->instance_stream.write_matrix(q);
            set_object(r.list_a.objects[k], q);
            if (k < r.list_b.count) set_object(r.list_b.objects[k], q);
        }
        set_object(r.object_c, q);
        set_object(r.object_d, q);
        if (r.object_i) {
            transform_matrix(r.transform_i, m);
            mat4_product(m, m, v);
            r.object_i->set_matrix(m);
        }
        // E and F take E's transform alone: neither the inverse placement nor the part matrix.
        transform_matrix(r.transform_e, m);
        set_object(r.object_e, m);
        set_object(r.object_f, m);
        set_object(r.object_g, q);
        set_object(r.object_h, q);
    }
    for (int32_t i = 0; i < item_objects_.count; ++i) {
        const SceneItemObject& it = item_object(i);
        if (!it.object) continue;
        transform_matrix(it.transform, m);
        mat4_product(m, m, v);
        it.object->set_matrix(m);
    }
    activated = true;
}

// Picks one of four colours for each material that is not a marker: the first three belong to
// materials with the exact names in kColourChoices, the fourth to the others, unnamed ones
// included. The result goes into the material's parameters and, as matrix columns, into the
// model's instance stream.
void SetupScene::apply_colours_to_object(SceneRenderObject* object, const uint8_t (*colours)[3]) {
    if (!object) return;
    float chosen[4][4];
    for (int c = 0; c < 4; ++c) colour_vector(colours[c], chosen[c]);
    const float fixed_a[4] = {kFixedColourA[0], kFixedColourA[1], kFixedColourA[2], kColourAlpha};
    const float fixed_b[4] = {kFixedColourB[0], kFixedColourB[1], kFixedColourB[2], kColourAlpha};
    for (int32_t i = 0; i < object->material_count(); ++i) {
        MaterialInstance* mat = object->material_at(i);
        if (!mat) continue;
        mat->constants_changed = 1;
        float pm[16];
        if (contains(mat->name, kMarkerText)) {
            // A marker material gets the identity matrix, and its colour parameters are left
            // alone.
            columns_matrix(kMarkerColumns[0], kMarkerColumns[1], kMarkerColumns[2], kMarkerColumns[3], pm);
        } else {
            int choice = 3;
            for (int k = 0; k < 3; ++k) {
                if (mat->name && std::strcmp(mat->name->c_str(), kColourChoices[k]) == 0) {
                    choice = k;
                    break;
                }
            }
            const float* c = chosen[choice];
            mat->set_float4(kColourParams[0], c[0], c[1], c[2], c[3]);
            mat->set_float4(kColourParams[1], fixed_a[0], fixed_a[1], fixed_a[2], fixed_a[3]);
            mat->set_float4(kColourParams[3], fixed_b[0], fixed_b[1], fixed_b[2], fixed_b[3]);
            columns_matrix(c, fixed_a, kColourMatrixVector, fixed_b, pm);
        }
        const int32_t slot = model_ ? model_->instance_stream.write_parameter(pm) : -1;
        // 0 means no entry, so slots are stored one higher: slot 0 becomes 1, and a negative
        // result or a missing model becomes 0.
        mat->user_index = slot >= 0 ? static_cast<uint32_t>(slot + 1) : 0;
        upload_material(mat);
    }
}

void SetupScene::apply_part_colours() {
    if (!group_count_) return;
    for (int32_t p = 0; p < group_.part_count; ++p) {
        ScenePartRecord& r = group_.parts[p];
        // Of each of the four colour sets only the first triple is used.
        const uint8_t firsts[4][3] = {{r.colours[0][0][0], r.colours[0][0][1], r.colours[0][0][2]},
                                      {r.colours[1][0][0], r.colours[1][0][1], r.colours[1][0][2]},
                                      {r.colours[2][0][0], r.colours[2][0][1], r.colours[2][0][2]},
                                      {r.colours[3][0][0], r.colours[3][0][1], r.colours[3][0][2]}};
        for (int32_t k = 0; k < r.list_b.count; ++k) apply_colours_to_object(r.list_b.objects[k], firsts);
        for (int32_t k = 0; k < r.list_a.count; ++k) apply_colours_to_object(r.list_a.objects[k], firsts);
        apply_colours_to_object(r.object_c, firsts);
    }
}

void SetupScene::apply_item_colours() {
    for (int32_t i = 0; i < item_objects_.count; ++i) {
        const SceneItemObject& it = item_object(i);
        if (!it.object) continue;
        for (int32_t m = 0; m < it.object->material_count(); ++m) {
            MaterialInstance* mat = it.object->material_at(m);
            if (!mat) continue;
            mat->constants_changed = 1;
            for (int t = 0; t < 4; ++t) {
                float c[4];
                colour_vector(it.item->triple(t), c);
                // Triple t goes to parameter t + 1, for each material whatever its name. The
                // colours are read at build time, so a later change of the item shows only after
                // another load.
                mat->set_float4(kColourParams[1 + t], c[0], c[1], c[2], c[3]);
            }
            upload_material(mat);
        }
    }
}

void SetupScene::bind_render_texture(SceneRenderObject* object, int32_t value) {
    if (!object) return;
    for (int32_t i = 0; i < object->material_count(); ++i) {
        MaterialInstance* mat = object->material_at(i);
        if (!mat) continue;
        mat->constants_changed = 1;
        // The screen test comes first, so a technique name holding both texts is treated as a
        // screen and gets the value and scale as well as the texture.
        if (contains(mat->technique_name, kScreenTechnique)) {
            mat->set_texture(kScreenSlot, render_texture_);
            mat->set_float(kScreenValueParam, static_cast<float>(value));
            mat->set_float(kScreenScaleParam, kScreenScale);
        } else if (contains(mat->technique_name, kEffectTechnique)) {
            mat->set_texture(kScreenSlot, render_texture_);
        }
        upload_material(mat);
    }
}

void SetupScene::draw_layer_graphics() {
    // Always four entries: a reference of id 0 or 1, or one the set does not hold, draws nothing.
    const GraphicData* streams[4];
    VgPoint2 offsets[4], scales[4];
    float angles[4];
    // The group's copy was taken in load_group; without a group the graph is read directly, and
    // without a graph default references are used.
    const GraphicRef* refs = group_count_ ? group_.layer_refs : (graph_ ? graph_->layer_refs : nullptr);
    for (int k = 0; k < 4; ++k) {
        const GraphicRef r = refs ? refs[k] : GraphicRef{};
        streams[k] = r.id >= 2 && graphics_ ? graphics_->data_for_id(static_cast<int32_t>(r.id)) : nullptr;
        offsets[k] = {r.offset[0], r.offset[1]};
        angles[k] = r.angle;
        scales[k] = {r.scale[0], r.scale[1]};
    }
    const float white[4] = {1, 1, 1, 1};
    if (renderer_ && g_render_system.device && render_texture_)
        renderer_->render_scene(g_render_system.device, streams, offsets, angles, scales, 4, kRenderScale, white,
                                render_texture_);
    if (!group_count_) return;
    for (int32_t p = 0; p < group_.part_count; ++p) {
        ScenePartRecord& r = group_.parts[p];
        bind_render_texture(r.object_f, r.value_f);
        bind_render_texture(r.object_g, r.value_g);
        bind_render_texture(r.object_h, r.value_h);
    }
}

// A part is represented by its first A panel; null comes back when there is no group, the number
// is out of range or the part has no panels.
SceneRenderObject* SetupScene::part_object(int32_t part) const {
    if (!group_count_ || part < 0 || part >= group_.part_count) return nullptr;
    const ScenePartRecord& r = group_.parts[part];
    return r.list_a.count ? r.list_a.objects[0] : nullptr;
}

void SetupScene::release_loaded() {
    // Takes the pointer by reference and clears it, so an object is not given back twice; with no
    // context the pointer is only cleared.
    auto drop = [&](SceneRenderObject*& o) {
        if (o && context_) context_->release_object(o);
        o = nullptr;
    };
    drop(main_object_);
    for (int32_t i = 0; i < slot_count_; ++i) {
        if (slots_[i].resource && context_) context_->release_resource(slots_[i].resource);
        slots_[i].resource = nullptr;
        drop(slots_[i].object);
    }
    slot_count_ = 0;
    if (group_count_) {
        drop(group_.object_a);
        drop(group_.object_b);
        for (int32_t p = 0; p < group_.part_count; ++p) {
            ScenePartRecord& r = group_.parts[p];
            for (int32_t k = 0; k < r.list_a.count; ++k) drop(r.list_a.objects[k]);
            for (int32_t k = 0; k < r.list_b.count; ++k) drop(r.list_b.objects[k]);
            r.list_a.count = r.list_b.count = 0;
            for (SceneRenderObject** o : {&r.object_c, &r.object_d, &r.object_i, &r.object_e, &r.object_f, &r.object_g, &r.object_h})
                drop(*o);
        }
        group_.part_count = 0;
    }
    group_count_ = 0;
    for (int32_t i = 0; i < item_objects_.count; ++i) drop(item_objects_.as<SceneItemObject>(i).object);
    item_objects_.count = 0;
    if (named_resource_ && context_) context_->release_resource(named_resource_);
    named_resource_ = nullptr;
    // Lets the next load be built and baked afresh.
    built_ = baked_ = false;
}

// Can run more than once: context_ is kept, so the destructor calls it again for a released scene,
// and each pointer is therefore cleared once its object is gone. It is final, though: with
// interactive_ gone, load does nothing.
void SetupScene::release() {
    release_loaded();
    engine_heap().free(part_flags_);
    engine_heap().free(item_flags_);
    part_flags_ = item_flags_ = nullptr;
    if (interactive_) {
        interactive_->release_resources();
        graph_delete(interactive_);
        interactive_ = nullptr;
    }
    if (render_texture_ && g_render_system.device) g_render_system.device->destroy_texture(render_texture_);
    render_texture_ = kNoTexture;
    graph_ = nullptr;
}
