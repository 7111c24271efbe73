#include "game/types/move_plan.h"

#include <cstring>

MovePlan* MovePlan::init(MovePlan* p) {
    std::memset(p, 0, sizeof *p);
    p->time = -1;
    p->scale = 1.0f;
    p->times[0] = p->times[1] = -1;
    p->limit = 3.402823466e38f;
    p->span = 24.0f;
    p->late_time = -1;
    p->steps = 1;
    return p;
}

bool MovePlan::is_pending(const MovePlan* p, int64_t t) { return p->state >= 0 && p->time != -1 && !(p->time < t); }

MovePlan* MovePlan::copy(MovePlan* d, const MovePlan* s) {
    if (d == s) return d;
    const Optional8 first = d->first, second = d->second;
    const Optional4 extra = d->extra;
    std::memcpy(d, s, sizeof *d);
    if (!s->first.present) d->first.value = first.value;
    if (!s->second.present) d->second.value = second.value;
    if (!s->extra.present) d->extra.value = extra.value;
    return d;
}

SlotArray16* SlotArray16::construct(SlotArray16* r) {
    std::memset(r, 0, sizeof *r);
    r->slots.init();
    r->mode = 3;
    while (SlotEntry* e = r->slots.append()) {
        std::memset(e, 0, sizeof *e);
        e->low = e->high = 75;
        e->time = -1;
    }
    r->slots.count = 16;
    return r;
}
