/*
 * Predicts how an action begun by one actor would meet the tracked path of another object, and
 * writes the outcome into a candidate record. evaluate_action_def resets the record, build_samples
 * writes a header for the nominal timing and up to five samples at other playing rates, and
 * choose_sample copies better samples over the header. fit_weights then places the tracked point
 * in the volume's tetrahedra and score rates the result. The order matters because each step reads
 * fields written earlier. A null name_b marks a candidate without a target, which fit_weights and
 * score skip.
 */
#include "game/sim/plan/action_eval.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "game/sim/anim/shape_volume.h"
#include "game/sim/plan/plan_records.h"

using namespace action_eval;

namespace {

struct V4 {
    float x, y, z, w;
};
V4 load(const float* p) { return {p[0], p[1], p[2], p[3]}; }
void store(const V4& v, float* p) { p[0] = v.x, p[1] = v.y, p[2] = v.z, p[3] = v.w; }
V4 add(V4 a, V4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, 0.0f}; }
V4 sub(V4 a, V4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
V4 mul(V4 a, float s) { return {a.x * s, a.y * s, a.z * s, 0.0f}; }
float dot(V4 a, V4 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The length of x, y, z; 0 below the tiny threshold.
float length(V4 a) {
    const float sq = dot(a, a);
    return sq < kTinyLengthSquared ? 0.0f : std::sqrt(sq);
}
Float4 to_f4(V4 v) { return {v.x, v.y, v.z, 0.0f}; }
V4 from_f4(const Float4& f) { return {f.x, f.y, f.z, 0.0f}; }

int64_t now_of(const ActionEvalInput& in) { return plan_tick_add(in.entry, plan_ticks(in.elapsed)); }

// The frame of a ground position and unit direction: forward (dx, 0, dz), right (dz, 0, -dx).
struct Frame {
    float x, z, dx, dz;
    // Offsets are projected on the right and forward axes, and y passes through. With the frame at
    // the origin facing (1, 0), the world point (3, 0, 0) becomes local (0, 0, 3), three units
    // forward. to_world undoes this only while (dx, dz) has length 1.
    V4 to_local(V4 p) const {
        const float rx = p.x - x, rz = p.z - z;
        return {rx * dz - rz * dx, p.y, rx * dx + rz * dz, 0.0f};
    }
    V4 to_world(V4 l) const { return {x + l.z * dx + l.x * dz, l.y, z + l.z * dz - l.x * dx, 0.0f}; }
};

// World point -> volume space: into the frame, through the block, divided by the scale.
V4 to_volume(const Frame& f, const SetupRecord& block, float s, V4 p) {
    const Float4 m = SetupMesh::map(block, to_f4(f.to_local(p)));
    const float inv = s != 0.0f ? 1.0f / s : 0.0f;
    return mul(from_f4(m), inv);
}
V4 from_volume(const Frame& f, const SetupRecord& block, float s, V4 p) {
    return f.to_world(from_f4(SetupMesh::unmap(block, to_f4(mul(p, s)))));
}

int32_t item_count(const ActionDef& def) {
    if (def.bucket_count <= 4) return 0;
    const int32_t n = def.buckets[4].count;
    return n < 0 ? 0 : n > kPartBucketCapacity ? kPartBucketCapacity : n;
}

void set_optional(OptionalFloat4Record* o, V4 v) {
    store(v, o->value);
    o->value[3] = 0.0f;
    o->present = 1;
}

}  // namespace

float closest_approach(const float p[4], const float u[4], const float q[4], const float v[4], float* t) {
    const V4 P = load(p), U = load(u), Q = load(q), W = load(v);
    // Only the relative motion counts: the gap is shortest where it stands at right angles to du.
    // With P = (0, 0, 0) moving (1, 0, 0) and Q = (4, 0, 3) moving (-1, 0, 0), du is (2, 0, 0), t
    // = 8 / 4 = 2 and the distance is 3. t can be negative, so a caller that needs a later moment
    // has to clamp it.
    const V4 du = sub(U, W);
    const float sq = dot(du, du);
    *t = sq >= kApproachEpsilon ? -dot(du, sub(P, Q)) / sq : 0.0f;
    return length(sub(add(P, mul(U, *t)), add(Q, mul(W, *t))));
}

void ActionEval::build_samples(const ActionEvalInput& in, Component2896* c) {
    c->part_count = 0;
    const ActionDef& def = *in.def;
    const MotionSample& m = *in.motion;
    const TunablesRecord* t = in.tuning;
    const float x = m.position[0], z = m.position[1], dx = m.direction[0], dz = m.direction[1];
    const float vx = m.velocity[0], vz = m.velocity[1];
    const int64_t tm = m.time;

    // The clamp to 0..0.5 makes 2 * elapsed a blend factor from 0 to 1, so w runs from l0 to l1
    // and then stays. With l0 = 0.2, l1 = 0.6 and elapsed = 0.25, w is 0.4 and the window starts
    // out as -0.2 to 0.2 seconds.
    const float elapsed = std::fmin(std::fmax(in.elapsed, 0.0f), kElapsedBlendLimit);
    const float l0 = tunable_at(t, 64), l1 = tunable_at(t, 68);
    const float w = l0 + (l1 - l0) * 2.0f * elapsed;
    float ws = w * kWindowStartFactor;
    const float we = w * kElapsedBlendLimit;
    const float duration = def.duration;
    const int64_t end = plan_tick_add(tm, plan_ticks(duration));
    if (plan_seconds(end) + ws < plan_seconds(in.entry))
        ws = static_cast<float>(static_cast<double>(end) - static_cast<double>(in.entry)) * kEntryWindowScale;

    float a[4];
    decode_anchor_word(def.anchor_word, a);
    const float ax = a[0] * in.scale, ay = a[1] * in.scale, az = a[2] * in.scale;
    const V4 target{x + az * dx + ax * dz, ay, z + az * dz - ax * dx, 0.0f};

    c->name_a = def.key;
    for (const auto& p : kRefPoints) {
        const float ox = p[0] - x, oz = p[1] - z;
        // The product is positive when the target lies past the point as seen from the start. From
        // (0, 0), a target at z = 11 gives 10.06 * 0.94 and ends the build, while z = 9 passes.
        // Leaving here keeps name_b null.
        const float jx = target.x - p[0], jz = target.z - p[1];
        if (ox * jx + oz * jz > kRefPointSlack) return;
    }

    V4 tracked;
    float tracked_v[4] = {0, 0, 0, 0};
    float pos[4];
    if (in.track->position_at(&end, pos)) {
        tracked = load(pos);
    } else {
        tracked = load(kNoTrackPosition);
    }
    in.track->velocity_at(&end, tracked_v);

    c->point_a[0] = x, c->point_a[1] = z;
    c->point_b[0] = dx, c->point_b[1] = dz;
    c->point_c[0] = vx, c->point_c[1] = vz;
    c->start_time = tm;
    c->end_time = end;
    store(target, c->from);
    store(tracked, c->to);
    std::memcpy(c->vector, tracked_v, sizeof c->vector);
    c->vector[3] = 0.0f;
    c->limit = length(sub(tracked, target));
    // The header is a candidate of its own at the nominal duration: with name_b set, it goes on to
    // fit_weights even if no sample is chosen.
    c->weight = 1.0f;
    c->name_b = def.key;

    const float reference_speed = def.weight;
    // A reference speed of 1 or less skips the division and gives 1. The clamp comes last, so it
    // also holds for the forced 1, and the lower bound wins if the two bounds cross.
    float f = reference_speed > 1.0f ? std::sqrt(vx * vx + vz * vz) / reference_speed : 1.0f;
    if (intersects_any3(*t, def)) f = 1.0f;
    f = std::fmax(std::fmin(f, tunable_at(t, 152)), tunable_at(t, 148));

    const Frame frame{x, z, dx, dz};
    const V4 u{vx, 0.0f, vz, 0.0f};
    TetMesh mesh;
    SetupMesh::load(def.setup, &mesh);
    const TetMeshFace* faces[TetMesh::kFaceCapacity];
    for (int32_t i = 0; i < mesh.face_count; ++i) faces[i] = &mesh.faces[i];
    const int32_t room = c->part_capacity < kCandidatePartCapacity ? c->part_capacity : kCandidatePartCapacity;

    for (int32_t k = 0; k < 5; ++k) {
        // With duration 1.2, an offset of 0.2 and f = 1, the rate is 1.2 and the sample's tick
        // lies 1.0 second after the motion's time.
        const float rate = (1.0f + tunable_at(t, 156 + 4 * k)) * f;
        if (!(rate > 0.0f)) continue;  // no duration for a rate of 0 or below
        const float ti = duration / rate;
        const int64_t tick = plan_tick_add(tm, plan_ticks(ti));
        float pv[4], vv[4];
        if (!in.track->velocity_at(&tick, vv) || !in.track->position_at(&tick, pv)) continue;
        const V4 p = load(pv), v = load(vv);
        if (in.context && in.context->lead) {
            if (in.context->sign < 0.0f && p.z > in.context->threshold) continue;
            if (in.context->sign > 0.0f && p.z < in.context->threshold) continue;
        }
        if (c->part_count >= room) break;
        OptionalVecRecord* s = OptionalVecRecord::init(&c->parts[c->part_count++]);
        s->time_a = tm;
        s->time_b = tick;
        s->value_a = ti;
        s->value_b = rate;
        const V4 wa = add(p, mul(v, ws)), wb = add(p, mul(v, we));
        store(p, s->vectors[0]);
        store(v, s->vectors[1]);
        store(wa, s->vectors[2]);
        store(wb, s->vectors[3]);
        store(v, s->vectors[4]);
        s->value_d = ws;
        s->value_e = we;
        const V4 va = to_volume(frame, def.setup, in.scale, wa), vb = to_volume(frame, def.setup, in.scale, wb);
        set_optional(&s->optional_vectors[4], va);
        set_optional(&s->optional_vectors[5], vb);

        TetMeshHit hit{};
        bool crossed = false;
        float mt = ws, nt = we;
        if (mesh.face_count > 0 && mesh_segment_cast(to_f4(va), to_f4(vb), faces, mesh.face_count, mesh.points, &hit)) {
            set_optional(&s->optional_vectors[0], from_f4(hit.position));
            s->optional_values[0] = {hit.fraction, 1};
            mt = ws + hit.fraction * (we - ws);
            s->value_d = mt;
            crossed = true;
        }
        // This cast runs from the far end back, so its fraction is turned round: in a window of
        // -0.2 to 0.2, a hit at 0.25 from we is 0.75 from ws and gives nt = 0.1. Without a hit, nt
        // stays at we.
        if (mesh.face_count > 0 && mesh_segment_cast(to_f4(vb), to_f4(va), faces, mesh.face_count, mesh.points, &hit)) {
            set_optional(&s->optional_vectors[1], from_f4(hit.position));
            s->optional_values[1] = {1.0f - hit.fraction, 1};
            nt = ws + (1.0f - hit.fraction) * (we - ws);
            s->value_e = nt;
            crossed = true;
        }
        float jm[4], pm[4], uu[4], vv4[4], tc;
        store(add(target, mul(u, mt)), jm);
        store(add(p, mul(v, mt)), pm);
        store(u, uu);
        store(v, vv4);
        const float d = closest_approach(jm, uu, pm, vv4, &tc);
        // A sample without a crossing stays in the list, but its value_f keeps the FLT_MAX from
        // init, so choose_sample cannot take it.
        if (!crossed) continue;
        s->value_f = d;
        // Holds the moment within the span from mt to nt. With mt = -0.1, nt = 0.1 and tc = 0.5, T
        // is 0.1; a negative tc gives mt. The larger of nt and mt keeps the upper bound from
        // falling below 0.
        const float T = mt + std::fmin(std::fmax(tc, 0.0f), std::fmax(nt, mt) - mt);
        s->points_b[0][0] = x + vx * T, s->points_b[0][1] = z + vz * T;
        s->points_b[1][0] = dx, s->points_b[1][1] = dz;
        s->points_b[2][0] = vx, s->points_b[2][1] = vz;
        // Start and end are moved by the same offset, so the sample keeps its length ti and its
        // rate.
        const int64_t off = plan_ticks(T);
        const int64_t at = plan_tick_add(tick, off);
        float qp[4], qv[4];
        if (in.track->position_at(&at, qp) && in.track->velocity_at(&at, qv)) {
            std::memcpy(s->vectors_b[0], qp, 16);
            std::memcpy(s->vectors_b[1], qv, 16);
            store(add(target, mul(u, T)), s->vectors_b[2]);
            s->time_c = plan_tick_add(tm, off);
            s->time_d = at;
        }
    }
}

void ActionEval::choose_sample(const ActionEvalInput& in, Component2896* c) {
    const int64_t now = now_of(in);
    for (int32_t i = 0, n = c->parts_in_use(); i < n; ++i) {
        const OptionalVecRecord& s = c->parts[i];
        const int64_t reference = s.time_a;
        if (!(plan_tick_add(reference, -kSampleLeadTicks) >= now)) continue;
        const bool order = reference > now ? reference < c->start_time : reference > c->start_time;
        // Each sample taken overwrites limit and start_time, so the next one is measured against
        // it. From a header limit of 0.8, distances of 0.5, 0.6 and 0.3 lead to the first and
        // third being taken. Under kCloseEnough, time order can decide instead of distance.
        if (!((s.value_f < kCloseEnough && order) || s.value_f < c->limit)) continue;
        std::memcpy(c->point_a, s.points_b[0], 8);
        std::memcpy(c->point_b, s.points_b[1], 8);
        std::memcpy(c->point_c, s.points_b[2], 8);
        c->start_time = s.time_c;
        c->end_time = s.time_d;
        std::memcpy(c->from, s.vectors_b[2], 16);
        std::memcpy(c->to, s.vectors_b[0], 16);
        std::memcpy(c->vector, s.vectors_b[1], 16);
        c->limit = s.value_f;
        c->weight = s.value_b;
        c->name_b = in.def ? in.def->key : nullptr;
        c->valid = 1;
    }
}

bool fit_volume_weights(const SetupRecord& block, int32_t item_count, float scale, Component2896* c) {
    const Frame frame{c->point_a[0], c->point_a[1], c->point_b[0], c->point_b[1]};
    TetMesh mesh;
    SetupMesh::load(block, &mesh);
    const V4 q = to_volume(frame, block, scale, load(c->to));
    IntHashMap40 table;
    tet_weight_table_init(table);
    Float4 used{0, 0, 0, 0};
    const bool inside = mesh.tetrahedron_count > 0 && mesh.weights_at(to_f4(q), table, &used);
    // valid keeps a 1 set by choose_sample even when the position is outside, so only the return
    // value tells whether it lies inside.
    c->valid = (c->valid || inside) ? 1 : 0;
    c->counts.clear();
    const int32_t n = item_count;
    for (int32_t i = 0; i < table.capacity(); ++i) {
        if (!table.is_live(i)) continue;
        TetWeight e;
        std::memcpy(&e, table.slot(i), sizeof e);
        if (!(e.weight > kMinTetWeight)) continue;
        // Corners from n upwards stand for the same items as those from 0: with 4 items, corner 5
        // becomes key 1. The single subtraction covers corners up to 2 * n - 1.
        const int32_t key = e.key >= n ? e.key - n : e.key;
        bool found = false;
        const int32_t j = c->counts.find_or_insert(&key, &found);
        if (j < 0) continue;
        const TetWeight entry{key, e.weight};
        std::memcpy(c->counts.slot(j), &entry, sizeof entry);
    }
    float sum = 0.0f;
    for (int32_t i = 0; i < c->counts.capacity(); ++i) {
        if (!c->counts.is_live(i)) continue;
        TetWeight e;
        std::memcpy(&e, c->counts.slot(i), sizeof e);
        sum += e.weight;
    }
    // Leaving out tiny weights can lower the sum; kept weights of 0.5 and 0.3 become 0.625 and
    // 0.375. An empty map has sum 0 and is not divided.
    if (sum > kMinWeightSum) {
        for (int32_t i = 0; i < c->counts.capacity(); ++i) {
            if (!c->counts.is_live(i)) continue;
            TetWeight e;
            std::memcpy(&e, c->counts.slot(i), sizeof e);
            e.weight /= sum;
            std::memcpy(c->counts.slot(i), &e, sizeof e);
        }
    }
    // For a position inside, score and the final gap test measure to this volume point and no
    // longer to the anchor target.
    if (inside) store(from_volume(frame, block, scale, from_f4(used)), c->from);
    return inside;
}

bool ActionEval::fit_weights(const ActionEvalInput& in, Component2896* c) {
    if (!c->name_b || !in.def) return false;
    return fit_volume_weights(in.def->setup, item_count(*in.def), in.scale, c);
}

void ActionEval::score(const ActionEvalInput& in, Component2896* c) {
    if (!c->name_b || !in.def) return;
    const ActionDef& def = *in.def;
    c->distance = length(sub(load(c->to), load(c->from)));
    int32_t s = 0;
    Mask128::match_score(in.member->tags, def.required, def.preferred, def.penalised, def.excluded, &s);
    c->score = s;
    c->tags = def.own_tags;
}

bool evaluate_action_def(const ActionEvalInput& in, Component2896* c) {
    // Needs a record that init has prepared, since reset clears the weight map but does not set it
    // up. context may be null; build_samples then applies no limit on z.
    Component2896::reset(c);
    if (!in.def || !in.track || !in.motion || !in.tuning || !in.member) return false;
    ActionEval::build_samples(in, c);
    ActionEval::choose_sample(in, c);
    const bool inside = ActionEval::fit_weights(in, c);
    if (!inside) {
        c->name_b = nullptr;
    } else {
        const float gx = c->point_a[0] - in.motion->position[0], gz = c->point_a[1] - in.motion->position[1];
        if (std::sqrt(gx * gx + gz * gz) > tunable_at(in.tuning, 256)) c->name_b = nullptr, c->valid = 0;
        if (now_of(in) > plan_tick_add(c->start_time, -kStartLeadTicks)) c->name_b = nullptr, c->valid = 0;
    }
    ActionEval::score(in, c);
    // The result does not look at name_b or valid, so a caller has to check those too to know
    // whether a target remains.
    const float speed = length(load(c->vector));
    const float gap = length(sub(load(c->from), load(c->to)));
    return speed > tunable_at(in.tuning, 92) && gap > tunable_at(in.tuning, 96) && gap < tunable_at(in.tuning, 100);
}
