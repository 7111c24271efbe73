// Entity placement sets: row and list operations, the script-table readers, the builders that place
// entities relative to the set's origin and to each other, and the queries.
#include "game/state/placement/placement_set.h"
#include "game/state/placement/placement_roster.h"
#include "game/state/placement/placement_validity.h"
#include "script/modules/clip_tables.h"
#include "game/state/placement/packed_selector.h"

#include <cmath>
#include <cstring>
#include <optional>

extern "C" {
#include <lauxlib.h>
}

#include "game/state/placement/placement_options.h"
#include "script/binding/lua_class.h"
#include "script/binding/quat_math.h"
#include "script/binding/stack_ref.h"
#include "script/hosting/component_table_script.h"

// ---------------------------------------------------------------------------------------------
// Planar helpers.

Transform2D transform2d_interpolate(float t, const Transform2D& a, const Transform2D& b) {
    // The positions blend linearly while the heading pair goes through an angle, because blending
    // sin and cos directly would not leave a unit pair. Both inputs are read into a separate
    // result, so a caller may assign the return value over one of the arguments, as compute_origin
    // does.
    Transform2D r = Transform2D::identity();
    // The heading pair turned by the fraction of the shortest signed angle between the two.
    const float from = std::atan2(a.sin, a.cos);
    float delta = std::atan2(b.sin, b.cos) - from;
    constexpr float kPi = 3.14159265358979f;
    // Both angles lie within plus or minus pi, so their difference is off by at most one full turn
    // and a single correction is enough. From 3.0 to -3.0 the raw difference is -6.0, which
    // becomes about 0.283, the short way across the wrap.
    if (delta > kPi) delta -= 2.0f * kPi;
    if (delta < -kPi) delta += 2.0f * kPi;
    // At either end the pair is copied as it stands, so the endpoint heading comes back bit for
    // bit instead of passing through atan2, sin and cos.
    if (t == 0.0f) {
        r.sin = a.sin;
        r.cos = a.cos;
    } else if (t == kPlacementUnit) {
        r.sin = b.sin;
        r.cos = b.cos;
    } else {
        const float angle = from + delta * t;
        r.sin = std::sin(angle);
        r.cos = std::cos(angle);
    }
    r.x = (kPlacementUnit - t) * a.x + t * b.x;
    r.y = (kPlacementUnit - t) * a.y + t * b.y;
    return r;
}

// The axis is turned by q, its vertical component is dropped and the rest is normalised, giving
// the heading as a sin and cos pair in that order. The turned axis must keep some length in the
// ground plane, since that length is the divisor.
void heading_from_quaternion(const float q[4], float out[2]) {
    float turned[3];
    QuatTransform::rotate(turned, q, kHeadingAxis);
    const float length = std::sqrt(turned[0] * turned[0] + turned[2] * turned[2]);
    out[0] = turned[0] / length;
    out[1] = turned[2] / length;
}

// The conjugate serves as the inverse rotation, which holds only for a unit quaternion. The
// translation is turned back by it and negated without regard to scale; the reciprocal scale is
// stored beside it, so the result undoes rotation and translation alone.
QuatTransform quat_transform_inverse_unscaled(const QuatTransform& a) {
    QuatTransform r = QuatTransform::identity();
    r.rotation[0] = -a.rotation[0];
    r.rotation[1] = -a.rotation[1];
    r.rotation[2] = -a.rotation[2];
    r.rotation[3] = a.rotation[3];
    float back[3];
    QuatTransform::rotate(back, r.rotation, a.translation);
    for (int k = 0; k < 3; ++k) r.translation[k] = -back[k];
    r.translation[3] = -a.translation[3];
    // Per axis: an estimate of the reciprocal refined by two Newton steps.
    for (int k = 0; k < 4; ++k) {
        const float s = a.scale[k];
        // The estimate starts one part in ten thousand too high and each step squares the relative
        // error: for s = 2, 0.50005 becomes 0.499999995 after one step. A zero scale starts at
        // zero and stays there, so no infinity arises.
        float inv = s != 0.0f ? static_cast<float>(1.0 / static_cast<double>(s)) * 1.0001f : 0.0f;
        for (int i = 0; i < 2; ++i) inv = 2.0f * inv - s * inv * inv;
        r.scale[k] = inv;
    }
    return r;
}

float float_range_clamp(const FloatRange& range, float v) {
    // NaN fails both comparisons and would otherwise be returned unchanged, so it is sent to the
    // low end explicitly.
    if (v < range.low || std::isnan(v)) return range.low;
    if (v > range.high) return range.high;
    return v;
}

// Only the ASCII letters A to Z are folded, independent of locale. A null on either side is
// unequal even to another null. Strings of different length part at the shorter one's terminator,
// so neither is read past its end.
bool placement_text_equal_folded(const char* a, const char* b) {
    if (!a || !b) return false;
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
        if (x == 0) return true;
    }
}

// ---------------------------------------------------------------------------------------------
// Rows and lists.

void PlacedEntity::assign(PlacedEntity& d, const PlacedEntity& s) {
    if (&d == &s) return;
    d.entity = s.entity;
    std::memcpy(d.name, s.name, sizeof d.name);
    d.selector = s.selector;
    std::memcpy(d.asset, s.asset, sizeof d.asset);
    d.footprint = s.footprint;
    d.has_reach_override = s.has_reach_override;
    // The override value is meaningful only while its flag is set. Without the flag the
    // destination keeps its old number, so has_reach_override has to be tested before
    // reach_override is read.
    if (s.has_reach_override) d.reach_override = s.reach_override;
    d.reach = s.reach;
    d.flags = s.flags;
    d.placement = s.placement;
    d.weight = s.weight;
    std::memcpy(d.label, s.label, sizeof d.label);
    d.value = s.value;
    d.state = s.state;
    d.selected = s.selected;
    d.tag = s.tag;
}

template <typename Row>
Row* PlacementList<Row>::insert_at(int32_t index) {
    // An index equal to count appends; a full list or an index outside 0 to count gives null and
    // changes nothing. With 3 rows and index 1, two rows move up and count becomes 4. The returned
    // slot still holds old bytes, so the caller must fill it.
    if (count >= capacity || index < 0 || index > count) return nullptr;
    std::memmove(&rows[index + 1], &rows[index], sizeof(Row) * static_cast<size_t>(count - index));
    ++count;
    return &rows[index];
}
template <typename Row>
bool PlacementList<Row>::append_copy(const Row& row) {
    // The row may live in this list: copy it out before the slot is taken.
    const Row copy = row;
    Row* slot = insert_at(count);
    if (!slot) return false;
    *slot = copy;
    return true;
}
template <typename Row>
void PlacementList<Row>::insert_copy(const Row& row, int32_t index) {
    const Row copy = row;
    // A full list or a bad index drops the row without a report, where append_copy returns false.
    if (Row* slot = insert_at(index)) *slot = copy;
}
template struct PlacementList<PlacedEntity>;
template struct PlacementList<EntityLink>;

// The slot may hold an earlier row, so the fields that must not leak through are reset here.
// Weight, value and selected are not among them: both row readers set those after taking the slot.
// Null means the list is full.
PlacedEntity* PlacedEntityList::append_new() {
    PlacedEntity* r = insert_at(count);
    if (!r) return nullptr;
    r->entity = static_cast<int8_t>(kNoEntity);
    std::memset(r->name, 0, sizeof r->name);
    r->selector = 0;
    std::memset(r->asset, 0, sizeof r->asset);
    r->footprint.count = 0;
    r->reach_override = 0.0f;
    r->has_reach_override = false;
    r->reach = 0.0f;
    r->flags = 0;
    std::memset(r->label, 0, sizeof r->label);
    r->state = 0;
    r->placement = Transform2D::identity();
    return r;
}

void PlacedEntityList::assign(PlacedEntityList& d, const PlacedEntityList& s) {
    if (&d == &s) return;
    d.count = 0;
    for (int32_t i = 0; i < s.count; ++i) PlacedEntity::assign(d.rows[i], s.rows[i]);
    d.count = s.count;
}
// The result is the entity held by the first matching row, not the row's position. Letter case is
// ignored here, whereas link targets and child labels are matched exactly.
EntityIndex PlacedEntityList::find_entity_by_name(const char* text) const {
    if (!text) return kNoEntity;
    for (int32_t i = 0; i < count; ++i)
        if (placement_text_equal_folded(rows[i].name, text)) return rows[i].entity_index();
    return kNoEntity;
}

void EntityPlacementSet::init() {
    // The clearing has to come first, because it would wipe out whatever the two list inits set.
    // The origin is then set explicitly, since an all-zero transform has no valid heading pair.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    entities.init();
    links.init();
    origin = Transform2D::identity();
}

void EntityPlacementSet::assign(EntityPlacementSet& d, const EntityPlacementSet& s) {
    // Only the live rows are copied. The entity and link lists are each guarded against copying
    // onto themselves, so assigning a set to itself leaves it unchanged.
    PlacedEntityList::assign(d.entities, s.entities);
    if (&d.links != &s.links) {
        d.links.count = 0;
        for (int32_t i = 0; i < s.links.count; ++i) d.links.rows[i] = s.links.rows[i];
        d.links.count = s.links.count;
    }
    d.origin = s.origin;
    d.flag = s.flag;
}

// ---------------------------------------------------------------------------------------------
// Services: without animation objects the markers give the identity and clips do not move.

Transform2D PlacedEntityAnimation::blend_markers(const MarkerBlend&) const { return Transform2D::identity(); }
void PlacedEntityAnimation::root_motion(const MarkerBlend&, float, float, float, float out[2], float* heading) const {
    out[0] = out[1] = 0.0f;
    *heading = 0.0f;
}
const float* PlacedEntityAnimation::clip_duration(const char*) const { return nullptr; }
QuatTransform PlacedEntityAnimation::sample_track(const char*, uint32_t, float) const { return QuatTransform::identity(); }
// The state stays as constructed, and the measuring pass then copies those values into the row.
void PlacedEntityAnimation::measure_clip(const char*, float, ClipPlayer&) const {}
const PlacedEntityAnimation* PlacementServices::model_from_value(lua_State*, int) const { return nullptr; }
// A component table of ModelBinding elements gives each listed entity the animation objects over
// its binding; anything else gives none. The objects stay valid until the entity is asked for again
// (a binding is a function of its entity, so a repeated entity gets the same objects).
EngineRecordClass g_model_binding_record("ModelBinding", sizeof(ModelBinding));

// A value that is not a component table passes without complaint, as model_of_entity later treats
// it as having no models. A component table that cannot serve as ModelBinding records raises a
// script error made of the caller's text and the reason.
void check_model_binding_table(lua_State* L, int index, const char* what) {
    if (LuaBinding::descriptor_of(L, index) != &g_component_table_class.descriptor) return;
    auto* table = static_cast<ComponentTable*>(LuaBinding::to_native(L, &g_component_table_class.descriptor, index, nullptr));
    if (const char* why = take_engine_record_table(L, table, g_model_binding_record)) luaL_error(L, "%s: %s", what, why);
}

const PlacedEntityAnimation* PlacementServices::model_of_entity(lua_State* L, int table, EntityIndex e) const {
    const auto* t = static_cast<const ComponentTable*>(LuaBinding::test_native(L, &g_component_table_class.descriptor, table));
    // A table of other records is turned away before its elements are read, because their bytes
    // would not be a ModelBinding.
    if (!t || table_element_record(t) != &g_model_binding_record.descriptor) return nullptr;
    refuse_job_held_table(L, t, JobValueUse::kRead);
    const void* element = t->element(e);
    if (!element) return nullptr;
    ModelBinding binding;
    std::memcpy(&binding, element, sizeof binding);
    // One static slot per entity keeps the returned pointer valid after the call. Asking for
    // another entity fills a different slot, which attach_children_with relies on: it holds the
    // parent's objects while it asks for the child's.
    static std::optional<ModelBindingAnimation> s_objects[kMaxEntities];
    s_objects[e].emplace(binding);
    return &*s_objects[e];
}

// The threshold of the marker slerp: at or above it the rotations are blended linearly.
constexpr float kMarkerSlerpThreshold = kAnimSlerpThreshold;

void blend_markers_to_transform2d(const MarkerBlend& blend, Transform2D& out, const MarkerTable* table) {
    out = Transform2D::identity();
    const int32_t n = blend.used();
    // No table, no items or an unknown first clip leaves the identity. The first marker seeds the
    // pose in full and its weight is not used.
    const MarkerPose* first = table && n > 0 ? table->marker(blend.items.entries[0].clip_index) : nullptr;
    if (!first) return;
    float p[3] = {first->position[0], first->position[1], first->position[2]};
    float q[4];
    std::memcpy(q, first->rotation, sizeof q);
    for (int32_t i = 1; i < n; ++i) {
        const ClipWeight& item = blend.items.entries[i];
        const MarkerPose* m = table->marker(item.clip_index);
        // An item whose clip has no marker is passed over and the pose so far stands; the
        // remaining weights are not rescaled.
        if (!m) continue;
        simd_slerp(Float4::load(q), Float4::load(m->rotation), item.weight, kMarkerSlerpThreshold).store(q);
        // Each weight is the share the new marker takes from the running pose, not a share of the
        // total. Positions 0, 6 and 9 with weights 1/2 and 1/3 on the later two go 0, 3, 5, which
        // is their plain average.
        for (int k = 0; k < 3; ++k) p[k] += (m->position[k] - p[k]) * item.weight;
    }
    float axis[3];
    QuatTransform::rotate(axis, q, kHeadingAxis);
    // Only the ground-plane part of the turned axis counts. The test after this is written as a
    // negation so that a NaN length also takes the unturned branch.
    const float length = std::sqrt(axis[0] * axis[0] + axis[2] * axis[2]);
    // A rotation that stands the axis upright has no heading: it keeps the unturned one.
    if (!(length > 0.0f)) {
        out = {p[0], p[2], 0.0f, kPlacementUnit};
        return;
    }
    const float s = kPlacementUnit / length;
    out = {p[0], p[2], s * axis[0], s * axis[2]};
}

Transform2D MarkerTableAnimation::blend_markers(const MarkerBlend& footprint) const {
    Transform2D t;
    blend_markers_to_transform2d(footprint, t, table_);
    return t;
}

// The clip is started by name (variant 0, mode 2, the row's weight as rate), which leaves its index
// in the state; the clip object of that index then prepares the state against the model's record
// of the clip, or an empty record when the model keeps none.
void ModelBindingAnimation::measure_clip(const char* clip, float weight, ClipPlayer& state) const {
    // Without a library the state is left exactly as the caller built it. If the clip object is
    // not found further down, the state keeps what the start by name wrote and is not prepared.
    if (!binding_.library) return;
    state.start_by_name(clip, binding_.library, nullptr, ClipStartOptions{0, 2, {}}, weight);
    ClipObject* source = binding_.library->clip_for(state.clip_hash);
    if (!source) return;
    static const ClipRecord kEmptyClip{};
    const ClipRecord* record = binding_.model ? binding_.model->clips.find(state.clip_hash) : nullptr;
    source->prepare(binding_.model, binding_.clip_target, binding_.markers, record ? record : &kEmptyClip, &state, 0);
}

void ModelBindingAnimation::root_motion(const MarkerBlend& footprint, float from, float to, float extra, float out[2],
                                        float* heading) const {
    ClipBlend blend{};
    blend.count = footprint.used();
    blend.entries = footprint.items;
    // The table is looked up by the first entry's clip alone and serves the whole blend. An empty
    // footprint passes a null table and a count of zero.
    const ClipTable* table = blend.count > 0 ? ClipTableRegistry::find(footprint.items.entries[0].clip_hash) : nullptr;
    *heading = AnimBlend::blend_root_motion(blend, out, table, from, to, extra);
}

void copy_clip_measurement(const ClipPlayer& state, PlacedEntity& row) {
    row.footprint.count = state.blend.count;
    row.footprint.items = state.blend.entries;
    // The row takes over the flag every time but the override value only when the flag is set, the
    // same rule PlacedEntity::assign follows.
    row.has_reach_override = state.blend.override_set != 0;
    if (row.has_reach_override) row.reach_override = state.blend.duration_override;
    row.reach = state.blend.duration;
    row.flags = state.blend.clip_flag;
}

void third_pass_clip_name(const char* asset, uint8_t class_flags, char out[261]) {
    size_t n = std::strlen(asset);
    // The buffer holds 260 characters and a terminator, so a longer asset name is cut here.
    if (n > 260) n = 260;
    std::memcpy(out, asset, n);
    out[n] = 0;
    // Both bits of 0x06 are needed, the same mask that the select keyword "bowler" uses; flags of
    // 0x02 or 0x04 alone leave the name as it is.
    if ((class_flags & 0x06) != 0x06) return;
    // The suffix gets only the room that is left: a name of 258 characters takes just the first
    // two characters of it.
    const size_t room = 260 - n, add = std::strlen(kPlacementAltClipSuffix);
    const size_t k = add < room ? add : room;
    std::memcpy(out + n, kPlacementAltClipSuffix, k);
    out[n + k] = 0;
}

namespace {
const PlacedEntityAnimation g_still_model;
const PlacementServices g_default_services;
// Callers always receive a reference, so a missing model needs no further test: it gives identity
// markers, no motion and an untouched clip state.
const PlacedEntityAnimation& model_or_still(const PlacedEntityAnimation* m) { return m ? *m : g_still_model; }

// The value-returning form lets compositions nest, and the fresh result means the output does not
// overlap an input.
Transform2D compose(const Transform2D& a, const Transform2D& b) {
    Transform2D r;
    Transform2D::compose(r, a, b);
    return r;
}
Transform2D inverse(const Transform2D& a) {
    Transform2D r;
    Transform2D::inverse(r, a);
    return r;
}
// Gives the clip's root motion from its start to t as a planar transform, where t is a fraction of
// the row's reach, not a time. The heading is scaled by kPlacementHeadingFactor and its sine
// negated, so a positive root-motion heading gives a negative sin.
Transform2D clip_motion(const PlacedEntity& row, const PlacedEntityAnimation& model, float t, float extra) {
    float d[2];
    float h = 0.0f;
    model.root_motion(row.footprint, 0.0f, t, extra, d, &h);
    return {d[0], d[1], -std::sin(h * kPlacementHeadingFactor), std::cos(h * kPlacementHeadingFactor)};
}
// An empty label counts as a root, so rows that name no parent are placed from the origin. The
// keyword ignores letter case.
bool is_root(const PlacedEntity& row) {
    return row.label[0] == 0 || placement_text_equal_folded(row.label, kPlacementRootKeyword);
}
}  // namespace

// Model lookups go through this pointer without a null test, so whatever replaces the default must
// be a valid object that outlives the builders' calls.
const PlacementServices* g_placement_services = &g_default_services;

Transform2D placement_clip_motion(const PlacedEntity& row, const PlacedEntityAnimation& model, float t, float extra) {
    return clip_motion(row, model, t, extra);
}
const PlacedEntityAnimation& placement_still_model() { return g_still_model; }

// ---------------------------------------------------------------------------------------------
// Queries.

void EntityPlacementSet::stamp_selectors(uint64_t s) {
    // The entity is stored as a signed byte. Casting it to unsigned first turns a stored -128 back
    // into 128 instead of a sign-extended number in the selector.
    for (int32_t i = 0; i < entities.count; ++i)
        entities.rows[i].selector = PackedSelector::stamp(s, static_cast<uint8_t>(entities.rows[i].entity));
}
bool EntityPlacementSet::has_entity(EntityIndex e) const {
    for (int32_t i = 0; i < entities.count; ++i)
        if (entities.rows[i].entity_index() == e) return true;
    return false;
}
void EntityPlacementSet::translate(float dx, float dz) {
    // The origin moves with the rows so that their offsets from it stay the same; headings are not
    // affected. The planar y holds the ground-plane z, hence dz.
    origin.x += dx;
    origin.y += dz;
    for (int32_t i = 0; i < entities.count; ++i) {
        entities.rows[i].placement.x += dx;
        entities.rows[i].placement.y += dz;
    }
}

Transform2D sample_motion(const PlacedEntity& row, float t, const PlacedEntityAnimation& model) {
    const float reach = row.effective_reach();
    // Time becomes a fraction of the reach: with a reach of 2, t = 0.5 gives 0.25. A zero reach
    // samples the clip's start, later times hold its end, and the negated comparison also sends
    // NaN to the start.
    float u = reach != 0.0f ? t / reach : 0.0f;
    if (!(u > 0.0f)) u = 0.0f;
    if (u > kPlacementUnit) u = kPlacementUnit;
    return compose(row.placement, clip_motion(row, model, u, row.weight));
}

Transform2D EntityPlacementSet::compute_origin(const PlacementOptions& options) const {
    const PlacedEntity& first = entities.rows[0];
    switch (options.origin_mode) {
    case 0:
        return first.placement;
    case 1: {
        Transform2D r = first.placement;
        const float x = r.x, z = r.y, d2 = x * x + z * z;
        // Mode 1 keeps the first row's position and turns it to face the world's zero point. At x
        // = 3, z = 4 the distance is 5, so sin is -0.6 and cos is -0.8. Closer than the minimum
        // the direction means little, so the row's own heading stays.
        if (d2 >= kPlacementFaceMinDistance2) {
            const float d = std::sqrt(d2);
            r.sin = -x * kPlacementUnit / d;
            r.cos = -z * kPlacementUnit / d;
        }
        return r;
    }
    case 2: {
        // The running result keeps a share of 1/(i + 1) and the next row supplies the rest, so
        // later rows pull harder: x values of 0, 6 and 9 give 3, then 7. The outcome therefore
        // depends on row order.
        if (entities.count == 0) return Transform2D::identity();
        Transform2D r = first.placement;
        for (int32_t i = 1; i < entities.count; ++i)
            r = transform2d_interpolate(kPlacementUnit / static_cast<float>(i + 1), entities.rows[i].placement, r);
        return r;
    }
    case 4:
        return options.origin;
    // Modes without a case, 3 among them, give the identity.
    default:
        return Transform2D::identity();
    }
}

namespace {
// Places every row labelled with the parent's name, recursively; each child's animation objects
// come from `model_of` (the same objects for all descendants, or the child's own).
template <typename ModelOf>
void attach_children_with(EntityPlacementSet& set, const PlacedEntity& parent, const PlacedEntityAnimation& parent_model,
                          const ModelOf& model_of, int depth) {
    // Labels form a forest; a cycle is cut once a chain is longer than the list.
    if (depth > kPlacementListCapacity || parent.name[0] == 0) return;
    // A nameless parent has already returned, because its empty name would match the empty label
    // of every root. The rows are only rewritten during the recursion, not inserted or removed, so
    // the references to parent and child stay valid.
    for (int32_t i = 0; i < set.entities.count; ++i) {
        PlacedEntity& child = set.entities.rows[i];
        // This match respects letter case and takes all rows with the label, so one parent may
        // have several children.
        if (&child == &parent || std::strncmp(child.label, parent.name, sizeof child.label) != 0) continue;
        const PlacedEntityAnimation& child_model = model_of(child);
        const float pr = parent.effective_reach(), cr = child.effective_reach();
        // The parent's motion is sampled up to the child's own time, measured by the parent's reach.
        const float tp = pr != 0.0f ? child.value * kPlacementTimeFactor / pr : 0.0f;
        const Transform2D mp = clip_motion(parent, parent_model, tp, kPlacementUnit);
        // The parent's marker followed by its motion gives its pose in the shared marker frame at
        // the child's time. The next transform gives its pose in the world at that moment, with
        // the travelled distance scaled by the parent's weight.
        const Transform2D a = compose(parent_model.blend_markers(parent.footprint), mp);
        const Transform2D b = compose(parent.placement,
                                      {parent.weight * mp.x, parent.weight * mp.y, mp.sin, mp.cos});
        const float tc = cr != 0.0f ? child.value * kPlacementTimeFactor / cr : 0.0f;
        const Transform2D mc = clip_motion(child, child_model, tc, kPlacementUnit);
        const Transform2D dn = compose(child_model.blend_markers(child.footprint), mc);
        // Scaling the offset of the inverse equals inverting the weighted motion, because the
        // weight does not touch the rotation.
        Transform2D rc = inverse(mc);
        rc.x *= child.weight;
        rc.y *= child.weight;
        // Read from the left: the parent's world pose at the meeting time, back to the shared
        // marker frame, out to the child's pose there, then back along the child's weighted motion
        // to its start. Played from this placement, the child meets the parent at its value time.
        child.placement = compose(compose(compose(b, inverse(a)), dn), rc);
        // The readers set this to false, so a row whose label leads to no placed parent stays
        // unselected. The placement must be final before the recursion, since the grandchildren
        // are computed from it.
        child.selected = true;
        attach_children_with(set, child, child_model, model_of, depth + 1);
    }
}
}  // namespace

void EntityPlacementSet::attach_children(const PlacedEntity& parent, const PlacedEntityAnimation& parent_model,
                                         const PlacedEntityAnimation& child_model, int depth) {
    attach_children_with(*this, parent, parent_model,
                         [&](const PlacedEntity&) -> const PlacedEntityAnimation& { return child_model; }, depth);
}

// ---------------------------------------------------------------------------------------------
// Script readers.

EntityIndex read_entity_index(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return kNoEntity;
    const lua_Integer v = luaL_checkinteger(L, index);
    if (v < 0) return kNoEntity;
    // Only the low eight bits are kept, so 300 becomes 44. Missing, nil and negative values have
    // already become kNoEntity, and a value that is no integer raises a script error.
    return static_cast<EntityIndex>(static_cast<uint64_t>(v) & 0xFF);
}

// The position must lie within 0 to count - 1. The gap is closed without reordering, which matters
// because rows take the first entity that fits: with 5 entries, taking position 1 moves three
// bytes down.
uint8_t PendingEntities::take(int32_t position) {
    const uint8_t b = bytes[position];
    std::memmove(&bytes[position], &bytes[position + 1], static_cast<size_t>(count - position - 1));
    --count;
    return b;
}

void read_index_list_from_table(lua_State* L, int table, PendingEntities& out) {
    lua_for_each_pair(L, table, [&](int, int value) { out.append(read_entity_index(L, value)); });
}

namespace {
void copy_text(char* field, size_t width, const char* text, size_t length) {
    // One byte is kept for the terminator, so a 40-character name in a 32-byte field keeps 31.
    // Clearing the rest removes the text of an earlier row from the slot.
    if (length > width - 1) length = width - 1;
    std::memcpy(field, text, length);
    std::memset(field + length, 0, width - length);
}
// The string under key into the zero-padded field; false (field untouched) when the key is nil.
bool read_text_field(lua_State* L, int table, const char* key, char* field, size_t width) {
    lua_getfield(L, table, key);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    size_t length = 0;
    const char* text = luaL_checklstring(L, -1, &length);
    copy_text(field, width, text, length);
    // The pop waits until the text is copied, because the characters belong to the Lua string and
    // the stack slot is what keeps it alive.
    lua_pop(L, 1);
    return true;
}
float number_field(lua_State* L, int table, const char* key, float fallback) {
    lua_getfield(L, table, key);
    // Only nil takes the fallback; a value that cannot be read as a number raises a script error.
    const float v = lua_isnil(L, -1) ? fallback : static_cast<float>(luaL_checknumber(L, -1));
    lua_pop(L, 1);
    return v;
}
void read_row_name(lua_State* L, int table, char out[32]) {
    lua_getfield(L, table, "name");
    if (lua_isnil(L, -1)) {
        copy_text(out, 32, kPlacementDefaultName, std::strlen(kPlacementDefaultName));
    } else {
        size_t length = 0;
        const char* text = luaL_checklstring(L, -1, &length);
        copy_text(out, 32, text, length);
    }
    lua_pop(L, 1);
}
// A relative index would point elsewhere after the next push, so it is turned into a position from
// the bottom: with 5 values on the stack, -1 becomes 5. Positive indices and pseudo-indices pass
// unchanged.
int absolute(lua_State* L, int index) { return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1; }
}  // namespace

void read_placed_entities(lua_State* L, int table, PlacedEntityList& list, PendingEntities& pending,
                          const PlacementOptions& options) {
    table = absolute(L, table);
    lua_for_each_pair(L, table, [&](int, int row) {
        // Rows beyond the pending entities or the list's capacity are skipped before their type is
        // even checked.
        if (pending.count == 0 || list.count >= list.capacity) return;
        luaL_checktype(L, row, LUA_TTABLE);
        char name[32];
        read_row_name(L, row, name);
        // The name's read may run script code that reads into this list: its room is taken now.
        PlacedEntity* r = list.append_new();
        if (!r) return;
        // Entities go to the rows in pending order. One is taken only after the slot is secured,
        // so a full list does not use it up.
        r->entity = static_cast<int8_t>(pending.take(0));
        std::memcpy(r->name, name, sizeof name);
        read_text_field(L, row, "asset", r->asset, sizeof r->asset);
        r->weight = kPlacementUnit;
        if (options.has_weight_range) {
            // The default weight is moved to the nearest end of the range: 1.2 to 1.5 gives 1.2,
            // 0.5 to 0.8 gives 0.8, and a range around one leaves it alone.
            if (options.weight_range.low > kPlacementUnit)
                r->weight = options.weight_range.low;
            else if (options.weight_range.high < kPlacementUnit)
                r->weight = options.weight_range.high;
        }
        // Without a label the row counts as a root and is placed straight from the origin.
        if (!read_text_field(L, row, "label", r->label, sizeof r->label)) std::memset(r->label, 0, sizeof r->label);
        r->value = number_field(L, row, "value", 0.0f);
        r->selected = false;
    });
}

void read_entity_links(lua_State* L, int table, EntityPlacementSet& set) {
    table = absolute(L, table);
    lua_for_each_pair(L, table, [&](int, int row) {
        EntityLink* link = set.links.insert_at(set.links.count);
        if (!link) return;  // the list is full: further rows are not added
        luaL_checktype(L, row, LUA_TTABLE);
        // insert_at returns a slot with old bytes in it, so the link is cleared before the
        // optional fields are read. A slot of -1 means that no target row was found.
        std::memset(link, 0, sizeof *link);
        link->entity_slot = -1;
        read_text_field(L, row, "asset", link->name, sizeof link->name);
        // Both keys fill the same field, and "bone" is consulted only when "joint" is nil.
        if (!read_text_field(L, row, "joint", link->joint, sizeof link->joint))
            read_text_field(L, row, "bone", link->joint, sizeof link->joint);
        lua_getfield(L, row, "target");
        if (!lua_isnil(L, -1)) {
            const char* target = luaL_checkstring(L, -1);
            // The target is resolved to a row position now, so the entities must be read before
            // the links and must not be reordered afterwards. The first exact match wins. A name
            // that was cut to fit its field does not match its full-length text.
            for (int32_t i = 0; i < set.entities.count; ++i)
                if (std::strncmp(set.entities.rows[i].name, target, sizeof set.entities.rows[i].name) == 0 &&
                    std::strlen(target) < sizeof set.entities.rows[i].name) {
                    link->entity_slot = i;
                    break;
                }
        }
        lua_pop(L, 1);
    });
}

// ---------------------------------------------------------------------------------------------
// Role-matched rows.

namespace {
constexpr const char* kRoleKeys[13] = {"striker", "non_striker", "bowler", "keeper", "fielder_a", "fielder_b",
                                       "fielder_c", "fielder_d", "umpire", "square_umpire", "captain",
                                       "batting_captain", "third_umpire"};
// The role keywords, paired in order with the conditions e == F1 .. F9, e not F5..F8, e == F10 .. F13.
constexpr const char* kRoleKeywords[14] = {"striker", "non_striker", "bowler", "keeper", "fielder_a",
                                           "fielder_b", "fielder_c", "fielder_d", "umpire", "other",
                                           "square_umpire", "captain", "batting_captain", "third_umpire"};
constexpr const char* kClassKeywords[4] = {"batter", "bowler", "fielder", "official"};
// Paired by position with the class keywords. Each mask has two bits and both must be set; 0x02 is
// common to all four. Flags of 0x0E pass as "batter" and "bowler" but not as "fielder".
constexpr uint8_t kClassMasks[4] = {0x0A, 0x06, 0x22, 0x12};
constexpr const char* kOwnSide = "own";
constexpr const char* kOtherSide = "other";
constexpr const char* kTokenSuffix = " alt";
constexpr const char* kTokenReplacement = "_b";

// The class flags of e from the roster argument (stack index 0: no roster).
uint8_t roster_flags(lua_State* L, int roster, EntityIndex e) { return roster == 0 ? 0 : lua_roster_class_flags(L, roster, e); }

// Three independent conditions, and an entity must pass all that are present. A null text or a
// negative side means the condition was not given, and a class or token word outside the keyword
// lists excludes nobody.
bool accepts(RoleMatchContext& c, EntityIndex e, const char* class_text, int side, const char* token) {
    lua_State* L = c.L;
    for (int k = 0; class_text && k < 4; ++k)
        if (placement_text_equal_folded(class_text, kClassKeywords[k])) {
            const int flags = roster_flags(L, c.roster, e);
            if ((flags & kClassMasks[k]) != kClassMasks[k]) return false;
        }
    if (side >= 0) {
        // An entity without a side element fits no side.
        const void* element = c.sides ? c.sides->element(e) : nullptr;
        if (!element || *static_cast<const uint8_t*>(element) != side) return false;
    }
    if (!token) return true;
    char t[64] = {};
    size_t n = 0;
    while (token[n] && token[n] != ' ' && n < 29) ++n;
    std::memcpy(t, token, n);
    // Only the first word of the token is compared. An exact " alt" after it becomes "_b", so
    // "fielder alt" is matched as "fielder_b"; other trailing text is dropped.
    const char* rest = std::strchr(token, ' ');
    if (rest && std::strcmp(rest, kTokenSuffix) == 0) std::strcat(t, kTokenReplacement);
    const EntityIndex* f = c.roles;
    const bool other = e != f[4] && e != f[5] && e != f[6] && e != f[7];
    // The entries follow kRoleKeywords, not the role array: "other" sits at position 9 without a
    // role of its own, so keywords from 10 on use the role one place lower.
    const bool conditions[14] = {e == f[0], e == f[1], e == f[2],  e == f[3],  e == f[4],  e == f[5], e == f[6],
                                 e == f[7], e == f[8], other,      e == f[9],  e == f[10], e == f[11], e == f[12]};
    for (int k = 0; k < 14; ++k)
        if (placement_text_equal_folded(t, kRoleKeywords[k]) && !conditions[k]) return false;
    return true;
}

void read_role_matched_row(RoleMatchContext& c, int row) {
    lua_State* L = c.L;
    if (c.pending->count == 0 || c.list->count >= c.list->capacity) return;
    luaL_checktype(L, row, LUA_TTABLE);
    char name[32];
    read_row_name(L, row, name);
    // A row without "select" takes the first pending entity.
    int chosen = 0;
    lua_getfield(L, row, "select");
    if (!lua_isnil(L, -1)) {
        const int s = lua_gettop(L);
        luaL_checktype(L, s, LUA_TTABLE);
        // A number is used as the side directly. "own" and "other" are resolved against the
        // options' side, where 3 minus the side swaps 1 and 2. Any other text leaves -1, which
        // sets no side condition.
        int side = -1;
        lua_getfield(L, s, "side");
        if (lua_type(L, -1) == LUA_TNUMBER) {
            side = lua_to_int32(L, -1, "select side");
        } else if (lua_type(L, -1) == LUA_TSTRING) {
            const char* text = lua_tostring(L, -1);
            if (placement_text_equal_folded(text, kOwnSide)) side = c.options->side;
            else if (placement_text_equal_folded(text, kOtherSide)) side = 3 - c.options->side;
        }
        // The side, class and token values stay on the stack until the scan is over, because
        // class_text and token point into Lua strings that must stay alive.
        lua_getfield(L, s, "class");
        const char* class_text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
        lua_getfield(L, s, "token");
        const char* token = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
        chosen = -1;
        // The first fitting entity wins, and rows are served one after another, so an earlier row
        // can take an entity that a later row would also have accepted.
        for (int32_t i = 0; i < c.pending->count; ++i)
            if (accepts(c, c.pending->bytes[i], class_text, side, token)) {
                chosen = i;
                break;
            }
        lua_pop(L, 3);
    }
    lua_pop(L, 1);
    if (chosen < 0) return;  // no fitting entity: the row adds nothing
    // The row's reads above may run script code that reads into this list: its room is taken now.
    PlacedEntity* r = c.list->append_new();
    if (!r) return;
    const EntityIndex e = c.pending->take(chosen);
    r->entity = static_cast<int8_t>(e);
    std::memcpy(r->name, name, sizeof name);
    read_text_field(L, row, "asset", r->asset, sizeof r->asset);
    // The stored transform replaces the identity from append_new. It counts for the origin modes
    // that read row placements, and it is final for a root row marked "fixed".
    if (const void* element = c.placements ? c.placements->element(e) : nullptr)
        std::memcpy(&r->placement, element, sizeof r->placement);
    lua_getfield(L, row, "fixed");
    r->state = lua_toboolean(L, -1) ? 1 : 0;
    lua_pop(L, 1);
    lua_getfield(L, row, "tag");
    r->tag = lua_isnil(L, -1) ? 0 : lua_check_int32(L, -1);
    lua_pop(L, 1);
    lua_getfield(L, row, "weight");
    // A weight written in the row is used as given. Only the fallback, the entity's element of the
    // weights table or else kPlacementUnit, is held within the options' range.
    if (!lua_isnil(L, -1)) {
        r->weight = static_cast<float>(luaL_checknumber(L, -1));
    } else {
        float w = kPlacementUnit;
        if (const void* element = c.weights ? c.weights->element(e) : nullptr) std::memcpy(&w, element, sizeof w);
        if (c.options->has_weight_range) {
            const FloatRange& range = c.options->weight_range;
            w = w < range.low ? range.low : std::fmin(range.high, w);
        }
        r->weight = w;
    }
    lua_pop(L, 1);
    if (!read_text_field(L, row, "label", r->label, sizeof r->label)) std::memset(r->label, 0, sizeof r->label);
    r->value = number_field(L, row, "value", 0.0f);
    r->selected = false;
}
}  // namespace

void read_role_fields(lua_State* L, int role_table, EntityIndex out[13]) {
    role_table = absolute(L, role_table);
    // A role whose key is nil repeats the one before it. With only striker = 3 and keeper = 7
    // given, striker, non_striker and bowler are 3 and the rest are 7. Without a role table all
    // thirteen are kNoEntity.
    EntityIndex previous = kNoEntity;
    for (int k = 0; k < 13; ++k) {
        if (lua_istable(L, role_table)) {
            lua_getfield(L, role_table, kRoleKeys[k]);
            if (!lua_isnil(L, -1)) previous = read_entity_index(L, lua_gettop(L));
            lua_pop(L, 1);
        }
        out[k] = previous;
    }
}

void read_role_matched_rows(RoleMatchContext& context, int table) {
    table = absolute(context.L, table);
    lua_for_each_pair(context.L, table, [&](int, int row) { read_role_matched_row(context, row); });
}

// ---------------------------------------------------------------------------------------------
// Builders.

namespace {
// The animation objects of a row held under the "model" key of E[entity] (the entity as a number,
// 128 as nil).
const PlacedEntityAnimation& model_from_entity_table(lua_State* L, int e, const PlacedEntity& row) {
    const PlacedEntityAnimation* m = nullptr;
    if (e != 0 && lua_istable(L, e)) {
        if (row.entity_index() == kNoEntity) lua_pushnil(L);
        else lua_pushinteger(L, row.entity_index());
        lua_gettable(L, e);
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, "model");
            m = g_placement_services->model_from_value(L, lua_gettop(L));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    return model_or_still(m);
}

// One measuring pass: a fresh state per entity, the clip started by name at the row's weight, the
// state copied into the row.
template <typename ModelOf, typename ClipName>
void measure_rows(EntityPlacementSet& set, const ModelOf& model_of, const ClipName& clip_name) {
    for (int32_t i = 0; i < set.entities.count; ++i) {
        PlacedEntity& row = set.entities.rows[i];
        char name[261];
        clip_name(row, name);
        // A new state for each row keeps one row's clip from leaking into the next. It is copied
        // even if nothing was measured, so the row's earlier footprint and reach are replaced in
        // any case.
        ClipPlayer state;
        model_of(row).measure_clip(name, row.weight, state);
        copy_clip_measurement(state, row);
    }
}
void asset_clip_name(const PlacedEntity& row, char out[261]) {
    const size_t n = strnlen(row.asset, sizeof row.asset - 1);
    std::memcpy(out, row.asset, n);
    out[n] = 0;
}

// Places the roots relative to the origin and their descendants relative to them. `own_models`:
// each child with its own animation objects (else a root's objects serve all its descendants).
template <typename ModelOf>
void place_rows(EntityPlacementSet& set, const ModelOf& model_of, bool keep_fixed, bool own_models) {
    // Needs the footprint and reach from measure_rows. Only roots are handled in this loop;
    // labelled rows are reached through their parent, whose placement has to exist first.
    for (int32_t i = 0; i < set.entities.count; ++i) {
        PlacedEntity& row = set.entities.rows[i];
        if (!is_root(row)) continue;
        const PlacedEntityAnimation& model = model_of(row);
        const Transform2D m = model.blend_markers(row.footprint);
        Transform2D motion{0.0f, 0.0f, 0.0f, kPlacementUnit};
        const float reach = row.effective_reach();
        // A root with a positive value is set so that it reaches its marker at that time. With a
        // straight motion of 2 and weight 0.5, the row starts 2 ahead and 1 back, so its own
        // weighted travel of 1 ends at the full motion's end. At weight one the two cancel.
        if (row.value > 0.0f && reach != 0.0f)
            motion = clip_motion(row, model, row.value * kPlacementTimeFactor / reach, kPlacementUnit);
        if (!keep_fixed || row.state == 0) {
            Transform2D r = inverse(motion);
            r.x *= row.weight;
            r.y *= row.weight;
            row.placement = compose(compose(compose(set.origin, m), motion), r);
        }
        // A fixed row keeps its placement but is still marked, and its children are attached to it
        // where it stands.
        row.selected = true;
        if (row.name[0] == 0) continue;
        if (own_models) attach_children_with(set, row, model, model_of, 0);
        else set.attach_children(row, model, model);
    }
}

// Copies the elements of the component table under `key` of the table at `c` into out, before
// any further script code runs; false when there is none (nil). The table must have elements of
// at least `Size` bytes.
template <size_t Size>
bool copy_component_field(lua_State* L, int c, const char* key, EntityElements<Size>& out) {
    if (!lua_istable(L, c)) return false;
    lua_getfield(L, c, key);
    const bool present = !lua_isnil(L, -1);
    if (present) {
        const auto* table = static_cast<const ComponentTable*>(
            LuaBinding::to_native(L, &g_component_table_class.descriptor, lua_gettop(L), nullptr));
        // Checked before the copy, which reads Size bytes from each element whatever the table's
        // own stride is.
        if (!table || table->stride < static_cast<int32_t>(Size))
            luaL_error(L, "component table '%s' needs elements of at least %d bytes", key, static_cast<int>(Size));
        refuse_job_held_table(L, table, JobValueUse::kRead);  // the call reads its elements
        for (uint32_t e = 0; e < static_cast<uint32_t>(kMaxEntities); ++e) {
            const void* element = table->element(e);
            // Recording presence separately keeps a missing element distinct from one whose bytes
            // are zero; for example, an entity without a side element must fit no side.
            out.held[e] = element != nullptr;
            if (element) std::memcpy(out.bytes[e], element, Size);
        }
    }
    lua_pop(L, 1);
    return present;
}
}  // namespace

void EntityPlacementSet::read_links_from_table(lua_State* L, int a, int b, const PlacementOptions& options, int e) {
    // The indices are fixed before the first push, since the reads below grow the stack.
    a = absolute(L, a);
    b = absolute(L, b);
    e = absolute(L, e);
    luaL_checktype(L, a, LUA_TTABLE);
    entities.count = 0;
    PendingEntities pending{};
    if (!lua_isnoneornil(L, b)) read_index_list_from_table(L, b, pending);
    lua_getfield(L, a, "entities");
    if (!lua_isnil(L, -1)) {
        // The rows are read against a local copy, so a change to the caller's options during the
        // read does not reach them.
        PlacementOptions copy;
        PlacementOptions::copy(copy, options);
        read_placed_entities(L, lua_gettop(L), entities, pending, copy);
    }
    lua_pop(L, 1);
    // The order matters: the origin may depend on the rows' placements, links look up their
    // targets among the rows, measuring needs the asset names, and placing needs the origin and
    // the measurements.
    origin = compute_origin(options);
    lua_getfield(L, a, "links");
    if (!lua_isnil(L, -1)) read_entity_links(L, lua_gettop(L), *this);
    lua_pop(L, 1);
    auto model_of = [&](const PlacedEntity& row) -> const PlacedEntityAnimation& {
        return model_from_entity_table(L, e, row);
    };
    measure_rows(*this, model_of, asset_clip_name);
    // Rows marked fixed are not spared here, and a root's animation objects serve all its
    // descendants.
    place_rows(*this, model_of, false, false);
}

// Unlike read_links_from_table, this matches entities to rows by class, side and role, takes
// starting placements and weights from component tables, honours fixed rows and gives each child
// its own animation objects.
void EntityPlacementSet::read_entities_from_table(lua_State* L, int a, int b, int c, int roster,
                                                  const PlacementOptions& options, int e) {
    a = absolute(L, a);
    b = absolute(L, b);
    c = absolute(L, c);
    roster = absolute(L, roster);
    e = absolute(L, e);
    luaL_checktype(L, a, LUA_TTABLE);
    if (roster != 0) lua_check_placement_roster(L, roster);
    // The component tables come first: a wrong one fails before anything is read or changed. Their
    // elements are copied as each is read, so the script code of the rows (and of the later
    // fields) cannot free or change what the rows are matched against.
    EntityElements<sizeof(Transform2D)> placements;
    EntityElements<sizeof(float)> weights;
    EntityElements<1> sides;
    const bool has_placements = copy_component_field(L, c, "placements", placements);
    const bool has_weights = copy_component_field(L, c, "weights", weights);
    const bool has_sides = copy_component_field(L, c, "sides", sides);
    // The validation object is required; it is checked here, before anything is read, and not used.
    if (!lua_istable(L, c)) luaL_argerror(L, c, "table of component tables expected");
    lua_getfield(L, c, kPlacementValidityKey);
    LuaBinding::to_native(L, &g_placement_validity_class.descriptor, lua_gettop(L), nullptr);
    lua_pop(L, 1);
    lua_getfield(L, c, "markers");
    check_model_binding_table(L, lua_gettop(L), "EntityPlacementSet:read_entities's markers");
    lua_pop(L, 1);
    // This is the first change to the set, so an argument refused above leaves its rows as they
    // were.
    entities.count = 0;
    lua_getfield(L, a, "flag");
    flag = lua_toboolean(L, -1) ? 1 : 0;
    lua_pop(L, 1);
    int markers = 0;
    if (lua_istable(L, c)) {
        lua_getfield(L, c, "markers");
        // The value is left on the stack on purpose: model_of refers to it by this index through
        // all measuring and placing, and it is popped at the very end.
        if (!lua_isnil(L, -1)) markers = lua_gettop(L);
        else lua_pop(L, 1);
    }
    PendingEntities pending{};
    // If b is not a table the pending list stays empty, and the row reader then adds nothing,
    // because each row needs an entity.
    if (lua_istable(L, b)) {
        for (lua_Integer i = 1; LuaTableRef::get_index(L, b, i); ++i) {
            pending.append(read_entity_index(L, lua_gettop(L)));
            lua_pop(L, 1);
        }
    }
    lua_getfield(L, a, "entities");
    if (!lua_isnil(L, -1)) {
        PlacementOptions copy;
        PlacementOptions::copy(copy, options);
        // The context points at locals of this call, and a null table pointer stands for a field
        // that was absent.
        RoleMatchContext context{&entities, &pending, L, roster, has_placements ? &placements : nullptr,
                                 has_weights ? &weights : nullptr, has_sides ? &sides : nullptr, &copy, {}};
        // Here e is the table of roles, whereas read_links_from_table uses its e to find each
        // entity's model.
        read_role_fields(L, e, context.roles);
        read_role_matched_rows(context, lua_gettop(L));
    }
    lua_pop(L, 1);
    origin = compute_origin(options);
    lua_getfield(L, a, "links");
    if (!lua_isnil(L, -1)) read_entity_links(L, lua_gettop(L), *this);
    lua_pop(L, 1);
    // Each entity's animation objects: its element of the marker table, through the services.
    auto model_of = [&](const PlacedEntity& row) -> const PlacedEntityAnimation& {
        return model_or_still(markers ? g_placement_services->model_of_entity(L, markers, row.entity_index()) : nullptr);
    };
    measure_rows(*this, model_of, asset_clip_name);
    lua_getfield(L, a, "measure_again");
    const bool again = lua_toboolean(L, -1);
    lua_pop(L, 1);
    // Each pass starts from new states and overwrites the rows' measurements, so place_rows sees
    // only the last one that ran.
    if (again) measure_rows(*this, model_of, asset_clip_name);
    if (options.third_pass) {
        // This pass covers all rows, but the name differs only for entities whose roster flags
        // hold both bits; the others are measured under their plain asset name again.
        measure_rows(*this, model_of, [&](const PlacedEntity& row, char out[261]) {
            char asset[261];
            asset_clip_name(row, asset);
            third_pass_clip_name(asset, roster_flags(L, roster, row.entity_index()), out);
        });
    }
    place_rows(*this, model_of, true, true);
    // Balances the marker value kept since the start, which was left on the stack only if it was
    // not nil.
    if (markers) lua_pop(L, 1);
}
