#include "game/sim/plan/option_choice.h"

#include <cmath>
#include <cstring>

#include "game/sim/plan/plan_records.h"

using namespace plan_constants;

Component5872* Component5872::init(Component5872* r) {
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    Component2896::init(&r->near);
    Component2896::init(&r->far);
    r->motion.time = -1;
    reset(r);
    return r;
}

void Component5872::reset(Component5872* r) {
    r->key = 0;
    Component2896::reset(&r->near);
    Component2896::reset(&r->far);
    r->first_time = r->last_time = -1;
    r->committed = r->in_range = r->recent_event = 0;
}

void Component5872::copy(Component5872* d, const Component5872& s) {
    if (d == &s) return;
    d->key = s.key;
    d->motion = s.motion;
    Component2896::copy(&d->near, s.near);
    Component2896::copy(&d->far, s.far);
    d->first_time = s.first_time;
    d->last_time = s.last_time;
    d->committed = s.committed;
    d->in_range = s.in_range;
    d->recent_event = s.recent_event;
}

void Component5872::blend(Component5872* out, Component5872* a, Component5872* b, float x) {
    const MotionSample ma = a->motion, mb = b->motion;
    copy(out, *a);
    if (plan_seconds(ma.time) > 0.0f && plan_seconds(mb.time) > 0.0f) {
        MotionSample& m = out->motion;
        for (int i = 0; i < 2; ++i) {
            m.position[i] = mb.position[i] * x + ma.position[i] * (1.0f - x);
            m.velocity[i] = mb.velocity[i] * x + ma.velocity[i] * (1.0f - x);
        }
        float c = ma.direction[0] * mb.direction[0] + ma.direction[1] * mb.direction[1];
        if (c > 1.0f) c = 1.0f;
        if (c < kBlendCosMin) c = kBlendCosMin;
        float angle = std::acos(c);
        const float cross = ma.direction[0] * mb.direction[1] - ma.direction[1] * mb.direction[0];
        if (!(cross >= 0.0f)) angle = -angle;  // negative or not a number
        // Turning (x, z) by +angle takes a's direction onto b's (the cross product's sign).
        const float turn = angle * x, cs = std::cos(turn), sn = std::sin(turn);
        float d[2] = {ma.direction[0] * cs - ma.direction[1] * sn, ma.direction[0] * sn + ma.direction[1] * cs};
        const float l = std::sqrt(d[0] * d[0] + d[1] * d[1]);
        if (l > 0.0f) d[0] /= l, d[1] /= l;
        m.direction[0] = d[0], m.direction[1] = d[1];
        const double step = static_cast<double>(mb.time - ma.time) * x;  // both times positive: no overflow
        m.time = !(step == step) ? ma.time : (step >= 9.2e18 ? INT64_MAX : (step <= -9.2e18 ? INT64_MIN : plan_tick_add(ma.time, static_cast<int64_t>(step))));
    }
    if (a != out) {
        Component2896::clear_map(&a->near);
        Component2896::clear_map(&a->far);
    }
    if (b != out) {
        Component2896::clear_map(&b->near);
        Component2896::clear_map(&b->far);
    }
}

void Component5872::release(Component5872* r) {
    Component2896::release(&r->near);
    Component2896::release(&r->far);
}
