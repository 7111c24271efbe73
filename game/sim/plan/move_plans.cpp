/*
 * Turns a tracked path and up to three time windows into one entity's list of move plans. The
 * kernel checks block sizes, empties the output and, for an active owner, calls build_move_plans.
 * The builder predicts the mover once, puts a node at both ends of each window, may add two
 * special times, then halves the widest links until they fit the tunables or the nodes run out.
 * Evaluator reads the shared mover state for each node, so that state must be filled before the
 * first evaluate call. The finished chain is copied in order into the list.
 */
#include "game/sim/plan/move_plans.h"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <limits>

#include "game/state/jobs/job_record.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/registries.h"

using namespace plan_constants;

namespace {

const JobTypeRegistration g_register_move_list_job(g_move_list_job_type);

// Equal to MovePlanList::kCapacity, so a full chain still fits an initialised list.
constexpr int32_t kMaxNodes = 64;

// The nodes sit in one fixed array, so the prev and next pointers between them stay valid as count
// grows. Storage that moves its elements would break the chain.
struct NodeList {
    FlightNode nodes[kMaxNodes];
    int32_t count = 0;

    FlightNode* add() {
        if (count >= kMaxNodes) return nullptr;
        FlightNode* n = &nodes[count++];
        // Zeroing matters beyond the links: evaluate leaves velocity alone for times up to the
        // first sample, and it sets tag bits without clearing old ones.
        std::memset(static_cast<void*>(n), 0, sizeof *n);
        n->gap_prev = n->gap_next = -1;
        n->time = n->start_time = n->issue_time = -1;
        n->direction[0] = 1.0f;
        n->limit = MovePlan::kDefaultLimit;
        return n;
    }
    bool full() const { return count >= kMaxNodes; }
};

float ground_distance(const float* a, const float* b) {
    const float dx = a[0] - b[0], dz = a[1] - b[1];
    return std::sqrt(dx * dx + dz * dz);
}

// Writes both ends of the link together, so the two nodes agree on distance and gap. Putting a
// node between two others needs two calls, which overwrite the old link from both sides.
void link(FlightNode* a, FlightNode* b, float dist, int64_t gap) {
    a->next = b, b->prev = a;
    a->dist_next = b->dist_prev = dist;
    a->gap_next = b->gap_prev = gap;
}

void link_measured(FlightNode* a, FlightNode* b) { link(a, b, ground_distance(a->ground_point, b->ground_point), b->time - a->time); }

struct Evaluator {
    const MovePlanArgs* args;
    const uint8_t* reach_record;
    float r1 = 0.0f;
    float reach_radius = 0.0f;
    float speed_cap = 0.0f;
    float mover[2] = {0, 0};
    float mover_dir[2] = {1, 0};
    float mover_vel[2] = {0, 0};
    int64_t t_end = 0;

    // Fills a fresh node for time t, working from the mover's predicted state at the clock's now.
    // Spare time is the time left until t minus the estimated travel time; late permits the second
    // estimator to refine it. The chain links and the fraction are left to the caller.
    void evaluate(FlightNode* node, int64_t t, bool late) const {
        const PathTrack* track = args->track;
        const TunablesRecord* tuning = args->tuning;
        node->time = node->start_time = t;
        track->position_at(&t, node->position);
        mask128_set_bit(&node->tags, height_band(node->position, args->profile));
        bool slow = false;
        float value = r1 * kHalf;
        // At or before the first sample the velocity stays zero, slow stays false and the scaled
        // r1 is used.
        if (t > track->time_of(track->first)) {
            track->velocity_at(&t, node->velocity);
            const float* v = node->velocity;
            const float s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            slow = s < kSlowSpeed;
            value = s < kFastSpeed ? r1 : r1 * kHalf;
        }
        node->ground_point[0] = node->position[0];
        node->ground_point[1] = node->position[2];
        float h[2];
        const float hv = node->velocity[0] * node->velocity[0] + node->velocity[2] * node->velocity[2];
        if (hv >= kHeadingEpsilon) {
            const float inv = 1.0f / std::sqrt(hv);
            h[0] = node->velocity[0] * inv, h[1] = node->velocity[2] * inv;
        } else {
            // A path point with almost no horizontal speed has no usable heading, and dividing by
            // that speed would blow up, so the mover's own direction stands in.
            h[0] = mover_dir[0], h[1] = mover_dir[1];
        }
        const float rel[2] = {node->ground_point[0] - mover[0], node->ground_point[1] - mover[1]};
        const float rl = rel[0] * rel[0] + rel[1] * rel[1];
        if (rl >= kHeadingEpsilon) {
            const float inv = 1.0f / std::sqrt(rl);
            node->direction[0] = rel[0] * inv, node->direction[1] = rel[1] * inv;
        } else {
            // The mover is practically on the point, so there is no direction toward it; facing
            // against the heading h is used instead.
            node->direction[0] = -h[0], node->direction[1] = -h[1];
        }
        const float elapsed = plan_seconds_between(t, args->clock->now);
        node->limit = speed_cap * kLimitScale;
        // The lower limit needs both a slow path point and a time close to now; a slow point
        // further ahead keeps the scaled speed cap.
        if (elapsed < tunable_at(tuning, 220) && slow) node->limit = kSlowLimit;
        const float length = std::sqrt(rl);
        float u[2] = {0.0f, 0.0f};
        if (length > 0.0f) u[0] = rel[0] / length, u[1] = rel[1] / length;
        const float ul = u[0] * u[0] + u[1] * u[1];
        if (ul < kHeadingEpsilon) {
            u[0] = 0.0f, u[1] = 1.0f;
        } else {
            const float inv = 1.0f / std::sqrt(ul);
            u[0] *= inv, u[1] *= inv;
        }
        // The mover's speed along the line to the point: positive when it is already approaching,
        // negative when it is moving away.
        const float closing = u[0] * mover_vel[0] + u[1] * mover_vel[1];
        const float s_a = reach_time_estimate_a(closing, node->limit, reach_radius, value, length);
        const float x = elapsed - s_a;
        bool on_time = true;
        // From the end of the flight onward, the point must also not lie too far along the heading
        // h as seen from the mover; the dot product measures that.
        if (t >= t_end) on_time = static_cast<double>(h[0] * rel[0] + h[1] * rel[1]) <= kBehindLimit;
        float z = kNoReach, margin_u = kNoReach;
        // Estimator B runs when estimate A already leaves spare time and either the point is not
        // slow and passes the heading test, or the spare time exceeds tunable 216.
        if (late && x > 0.0f && ((!slow && on_time) || x > tunable_at(tuning, 216))) {
            z = reach_time_estimate_b(reach_record, args->reach_scale, closing, length, node->limit);
            // The smaller margin wins. With 2.0 s left, A at 1.5 s and B at 1.8 s, the margins are
            // 0.5 and 0.2, so 0.2 is kept; travel_seconds still takes B's 1.8.
            margin_u = elapsed - z < x ? elapsed - z : x;
        }
        if (margin_u >= 0.0f) {
            mask128_set_bit(&node->tags, 19);
            mask128_set_bit(&node->tags, 46);
            node->margin = margin_u;
            node->travel_seconds = z;
        } else {
            mask128_set_bit(&node->tags, 18);
            mask128_set_bit(&node->tags, 45);
            node->margin = x;
            node->travel_seconds = s_a;
        }
        // Moves t back by the margin, so a negative margin gives an issue time after t. The max
        // keeps the negation defined, since INT64_MIN has no positive counterpart.
        node->issue_time = plan_tick_add(t, -std::max<int64_t>(plan_ticks(node->margin), INT64_MIN + 1));
    }
};

// The end of the flight: the first low point after the first peak, when the track rises again
// after it; otherwise the last sample's time.
int64_t flight_end(const PathTrack* track) {
    const int32_t first = track->first, last = track->last;
    int64_t t_end = track->time_of(last);
    // Climbs over rising or level samples, then descends over falling or level ones, leaving i one
    // past the low point. Heights 1, 3, 5, 2, 1, 4 stop at i = 5, so low is the fifth sample, and
    // the 4 after it confirms the rise. A track that falls to its last sample gives the last time.
    int32_t i = first + 1;
    while (i <= last && track->height_of(i) >= track->height_of(i - 1)) ++i;
    while (i <= last && track->height_of(i) <= track->height_of(i - 1)) ++i;
    const int32_t low = i - 1;
    if (low < first || low >= last) return t_end;
    for (int32_t j = low + 1; j <= last; ++j) {
        if (track->height_of(j) > track->height_of(low)) {
            const int64_t tl = track->time_of(low);
            return tl < t_end ? tl : t_end;
        }
    }
    return t_end;
}

}  // namespace

// The extern declaration in the header gives this const object external linkage; a namespace-scope
// const would otherwise be private to its source file.
const JobTypeDescriptor g_move_list_job_type = make_job_type(move_list_kernel, hash_name32("move_list_kernel"));

// Leaves the plans array untouched, so entries at or beyond count hold no meaningful data until
// append initialises them.
MovePlanList* MovePlanList::init(MovePlanList* list) {
    list->word = 0;
    std::memset(list->reserved_a, 0, sizeof list->reserved_a);
    list->count = 0;
    list->capacity = kCapacity;
    std::memset(list->reserved_b, 0, sizeof list->reserved_b);
    return list;
}

// The returned slot is not initialised: below the old end it still holds the bytes of the plan
// that was moved up, so the caller must overwrite it. An index equal to the size moves nothing and
// adds at the end.
MovePlan* MovePlanList::insert_at(MovePlanList* list, int32_t index) {
    const int32_t n = list->size();
    if (n >= kCapacity || n >= list->capacity || index < 0 || index > n) return nullptr;
    std::memmove(static_cast<void*>(&list->plans[index + 1]), &list->plans[index], sizeof(MovePlan) * static_cast<size_t>(n - index));
    list->count = n + 1;
    return &list->plans[index];
}

MovePlan* MovePlanList::append(MovePlanList* list) {
    MovePlan* p = insert_at(list, list->size());
    return p ? MovePlan::init(p) : nullptr;
}

// Gaps between windows take no share. Windows of 1 s and 3 s give a total of 4 and the ranges 0 to
// 0.25 and 0.25 to 1.
float window_fractions(int32_t n, const TimeSpan* w, FractionSpan* f, float* total_out) {
    float total = 0.0f;
    for (int32_t i = 0; i < n; ++i) total += plan_seconds_between(w[i].to, w[i].from);
    float c = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float d = plan_seconds_between(w[i].to, w[i].from);
        // Without any duration there is nothing to divide by, so each window gets the full range.
        if (total <= 0.0f) {
            f[i] = FractionSpan{0.0f, 1.0f};
        } else {
            f[i] = FractionSpan{c / total, (c + d) / total};
        }
        c += d;
    }
    if (total_out) *total_out = total;
    return total;
}

float fraction_at_time(int32_t n, const TimeSpan* w, const FractionSpan* f, int64_t time) {
    for (int32_t i = 0; i < n; ++i) {
        // Both ends are inclusive, so a time shared by two touching windows belongs to the earlier
        // one.
        if (time < w[i].from || time > w[i].to) continue;
        const float d = plan_seconds_between(w[i].to, w[i].from);
        if (d <= 0.0f) return 0.0f;
        return f[i].start + (f[i].end - f[i].start) * (plan_seconds_between(time, w[i].from) / d);
    }
    return kNoFraction;
}

void time_at_fraction(int64_t* out, int32_t n, const TimeSpan* w, const FractionSpan* f, float fraction) {
    *out = -1;
    for (int32_t i = 0; i < n; ++i) {
        // With ranges 0 to 0.25 and 0.25 to 1 over windows of 1 s and 3 s, fraction 0.5 lies a
        // third into the second range and gives 1 s after that window's start. Fraction 0.25
        // matches both, and the later match overwrites the earlier.
        if (fraction < f[i].start || fraction > f[i].end) continue;
        const float span = f[i].end - f[i].start;
        // A window of zero span gives its start (the division would be 0 / 0).
        const float u = span > 0.0f ? (fraction - f[i].start) / span : 0.0f;
        *out = plan_tick_add(w[i].from, plan_ticks(u * plan_seconds_between(w[i].to, w[i].from)));
    }
}

// Takes the same route as evaluate: second plays the mover, and x1, x2 and x3 stand where evaluate
// passes the limit, the reach radius and the r1-based value.
float reach_time_a(const float* first, const float* second, const float* velocity, float x1, float x2, float x3) {
    const float d[2] = {first[0] - second[0], first[1] - second[1]};
    const float l = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    float u[2] = {0.0f, 1.0f};
    if (l * l >= kHeadingEpsilon) u[0] = d[0] / l, u[1] = d[1] / l;
    return reach_time_estimate_a(u[0] * velocity[0] + u[1] * velocity[1], x1, x2, x3, l);
}

float reach_time_b(const void* context, const void* subject, const float* first, const float* second,
                   const float* velocity, float x1, float, float) {
    const float d[2] = {first[0] - second[0], first[1] - second[1]};
    const float l = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    float u[2] = {0.0f, 1.0f};
    if (l * l >= kHeadingEpsilon) u[0] = d[0] / l, u[1] = d[1] / l;
    return reach_time_estimate_b(context, subject, u[0] * velocity[0] + u[1] * velocity[1], l, x1);
}

// The list must have been through MovePlanList::init, because insert_at tests the capacity and
// this function writes just the key and the count before adding plans.
void build_move_plans(const MovePlanArgs& a, MovePlanList* out) {
    Evaluator ev;
    ev.args = &a;
    ev.reach_record = named_record_lookup(a.named, named_record_key(kReachRecordName));
    float r0 = 0.0f;
    // Without the record r0 and r1 stay 0, and so does the reach radius.
    if (ev.reach_record) {
        std::memcpy(&r0, ev.reach_record + 16, 4);
        std::memcpy(&ev.r1, ev.reach_record + 20, 4);
    }
    float scale;
    std::memcpy(&scale, a.reach_scale + 20, 4);
    ev.reach_radius = r0 * scale;
    ev.speed_cap = a.profile->speed_cap();
    // Set before the window test, so a build without windows still yields an empty list carrying
    // the owner key.
    out->word = static_cast<uint64_t>(*a.owner_key);
    out->count = 0;
    predict_motion(a.mover, ev.mover, a.clock->now, a.path_record, ev.mover_dir, ev.mover_vel, 0);
    const PathTrack* track = a.track;
    ev.t_end = flight_end(track);

    // The clamp to 3 protects the fixed arrays w and f below.
    const int32_t n = a.slots->windows.count < 0 ? 0 : (a.slots->windows.count > 3 ? 3 : a.slots->windows.count);
    if (n < 1) return;
    TimeSpan w[3];
    FractionSpan f[3];
    for (int32_t i = 0; i < n; ++i) w[i] = TimeSpan{a.slots->windows.windows[i].from, a.slots->windows.windows[i].to};
    window_fractions(n, w, f, nullptr);
    const int64_t o = w[0].from, p = w[n - 1].to;

    NodeList nodes;
    FlightNode* head = nullptr;
    FlightNode* tail = nullptr;
    for (int32_t i = 0; i < n; ++i) {
        FlightNode* s = nodes.add();
        FlightNode* e = nodes.add();
        if (!s || !e) break;
        ev.evaluate(s, w[i].from, true);
        ev.evaluate(e, w[i].to, true);
        s->fraction = fraction_at_time(n, w, f, w[i].from);
        e->fraction = fraction_at_time(n, w, f, w[i].to);
        if (tail) {
            // Takes the previous end's fraction exactly, so rounding cannot make the two sides of
            // a gap differ.
            s->fraction = tail->fraction;
            link(tail, s, 0.0f, 0);  // never split: the gap between windows
        } else {
            head = s;
        }
        link_measured(s, e);
        tail = e;
    }

    // A node at time x between the last pair of chain nodes that encloses it.
    auto insert_at_time = [&](int64_t x, bool late, bool tag32) {
        // Skips an unset time, one at or outside the outer ends, and one that falls in a gap
        // between windows. The exact float comparison works because kNoFraction is returned
        // unchanged.
        if (x == -1 || !(o < x && x < p) || fraction_at_time(n, w, f, x) == kNoFraction) return;
        FlightNode* before = nullptr;
        for (FlightNode* k = head; k && k->next; k = k->next)
            if (k->time <= x && x <= k->next->time) before = k;
        if (!before) return;
        FlightNode* node = nodes.add();
        if (!node) return;
        FlightNode* after = before->next;
        ev.evaluate(node, x, late);
        node->fraction = fraction_at_time(n, w, f, x);
        if (tag32) mask128_set_bit(&node->tags, 32);
        link_measured(before, node);
        link_measured(node, after);
    };
    int64_t extra;
    std::memcpy(&extra, a.record864 + 848, 8);
    // Passing false for late keeps estimator B out of this node; the closest time below may use
    // it.
    insert_at_time(extra, false, true);
    insert_at_time(a.slots->closest_time, true, false);

    const float max_gap = tunable_at(a.tuning, 104), max_dist = tunable_at(a.tuning, 108);
    while (!nodes.full()) {
        FlightNode* g = nullptr;
        FlightNode* d = nullptr;
        // Finds the longest link in time and the longest in distance; on a tie the earlier one
        // stays. Time is dealt with first, distance once all gaps fit.
        for (FlightNode* k = head; k && k->next; k = k->next) {
            if (!g || k->gap_next > g->gap_next) g = k;
            if (!d || k->dist_next > d->dist_next) d = k;
        }
        FlightNode* s = nullptr;
        if (g && plan_seconds(g->gap_next) > max_gap)
            s = g;
        else if (d && d->dist_next > max_dist)
            s = d;
        if (!s) break;
        FlightNode* next = s->next;
        int64_t t;
        // Within a window, halving the fraction halves the time. One 1 s window with a gap limit
        // of 0.3 s gets nodes at 0.5, 0.25 and 0.75 s, then stops if the distances fit too.
        time_at_fraction(&t, n, w, f, (s->fraction + next->fraction) * kHalf);
        // A split that lands on either end (or nowhere) would repeat for ever: stop instead.
        if (t == -1 || t <= s->time || t >= next->time) break;
        FlightNode* node = nodes.add();
        ev.evaluate(node, t, true);
        node->fraction = fraction_at_time(n, w, f, t);
        link_measured(s, node);
        link_measured(node, next);
    }

    for (FlightNode* k = head; k; k = k->next) {
        MovePlan* plan = MovePlanList::append(out);
        if (!plan) break;
        plan->time = k->time;
        std::memcpy(plan->ground_point, k->ground_point, 8);
        std::memcpy(plan->direction, k->direction, 8);
        plan->start_time = k->start_time;
        std::memcpy(plan->position, k->position, 16);
        std::memcpy(plan->velocity, k->velocity, 16);
        plan->travel_seconds = k->travel_seconds;
        plan->margin = k->margin;
        plan->limit = k->limit;
        plan->issue_time = k->issue_time;
        plan->tags = k->tags;
        plan->kind = 2;
    }
}

// Reads the size out of the block itself, so callers test the pointer first. A stored 100 becomes
// 112.
int32_t sized_record_size(const void* block, int32_t offset) {
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(block) + offset, 4);
    return static_cast<int32_t>(align_up(static_cast<uint32_t>(v), 16));
}

void move_list_kernel(float, EntityContext* context, const ComponentRef* in, void*, ComponentRef* out) {
    // The zeros at 2, 12 and 13 are placeholders for blocks whose size comes from their own
    // contents.
    static constexpr int32_t kSizes[kMoveListInputs] = {144,   1920, 0,  3184, 448, 16, 192,   12528, 1120, 656,
                                                        32, 14880, 0, 0,    91136, 64, 16, 864, 3296, 38080};
    for (int32_t i = 0; i < kMoveListInputs; ++i) {
        const ComponentRef& r = in[i];
        if (i == 2) {
            if (r.data && r.size32() != path_track_block_size(r.data)) fatal_error("move plans: a path track reference of the wrong size");
        } else if (i == 12 || i == 13) {
            if (r.data && r.size32() != sized_record_size(r.data, i == 12 ? 20 : 24)) fatal_error("move plans: a sized record reference of the wrong size");
        } else {
            kernel_check_size(r, kSizes[i]);
        }
    }
    kernel_check_size(out[0], sizeof(MovePlanList));
    auto* list = out[0].as<MovePlanList>();
    if (!list) return;
    // Comes before the input tests, so the early returns below leave a valid empty list instead of
    // the previous plans.
    MovePlanList::init(list);
    const auto* set = in[0].as<const EntitySet>();
    const auto* track = in[2].as<const PathTrack>();
    const auto* owner = in[4].as<const PlanOwnerRecord>();
    MovePlanArgs a{in[10].as<const uint8_t>(),       in[11].as<const NamedRecordContext>(), nullptr,
                   track,                            in[5].as<const PlanClock>(),           in[3].as<const Component3184>(),
                   in[7].data,                       in[12].as<const MotionPathRecord>(),   in[1].as<const TunablesRecord>(),
                   in[6].as<const MovementProfile>(), in[17].as<const uint8_t>()};
    // A missing input that the builder reads leaves the list empty.
    if (!set || !track || !owner || !a.reach_scale || !a.clock || !a.slots || !a.tuning || !a.profile || !a.record864) return;
    const EntityIndex e = context ? context->entity() : kNoEntity;
    if (!set->contains(e) || track->empty() || !owner->active()) return;
    // Points into the owner's input record, so it is filled after the owner has been tested.
    a.owner_key = &owner->owner_key;
    build_move_plans(a, list);
}
