/*
 * Fills a plan with its defaults, tests whether it still lies ahead, and copies whole records
 * while treating the three optional values according to their presence bytes.
 */
#include "game/types/move_plan.h"

#include <cstring>

MovePlan* MovePlan::init(MovePlan* p) {
    std::memset(static_cast<void*>(p), 0, sizeof *p);
    p->time = -1;
    p->direction[0] = 1.0f;
    p->approach_time = -1;
    p->start_time = -1;
    p->travel_seconds = kLargestFloat;
    p->limit = kDefaultLimit;
    p->issue_time = -1;
    p->kind = 1;
    return p;
}

// A time equal to t still counts. A plan fresh from init has score 0 but time -1, so it is not
// pending.
bool MovePlan::is_pending(const MovePlan* p, int64_t t) { return p->score >= 0 && p->time != -1 && !(p->time < t); }

MovePlan* MovePlan::copy(MovePlan* d, const MovePlan* s) {
    if (d == s) return d;
    // Saved before the whole-record copy overwrites them: with extra 2.5 here and has_extra 0 in
    // the source, extra stays 2.5 while has_extra becomes 0.
    float point[2], dir[2];
    std::memcpy(point, d->approach_point, sizeof point);
    std::memcpy(dir, d->approach_dir, sizeof dir);
    const float extra = d->extra;
    std::memcpy(static_cast<void*>(d), s, sizeof *d);
    if (!s->has_approach_point) std::memcpy(d->approach_point, point, sizeof point);
    if (!s->has_approach_dir) std::memcpy(d->approach_dir, dir, sizeof dir);
    if (!s->has_extra) d->extra = extra;
    return d;
}

MovePlan* MovePlan::copy_construct(MovePlan* d, const MovePlan* s) {
    if (d == s) return d;
    std::memcpy(static_cast<void*>(d), s, sizeof *d);
    // Fresh storage has no earlier value to keep, so absent parts become zero.
    if (!s->has_approach_point) d->approach_point[0] = d->approach_point[1] = 0.0f;
    if (!s->has_approach_dir) d->approach_dir[0] = d->approach_dir[1] = 0.0f;
    if (!s->has_extra) d->extra = 0.0f;
    return d;
}
