/*
 * Keeps small fixed-size records and answers geometric and timing questions about movers. The
 * stores are flat arrays with a count: lookups scan them in order, new entries go at the end, and
 * clearing a keyed store only resets its count. Counts are clamped to the array size before use,
 * so a damaged count cannot lead a scan out of bounds. The motion, reach and polygon functions
 * keep no state and work on (x, z) pairs passed as float arrays.
 */
#include "game/state/world_context.h"

#include <cmath>
#include <cstring>

#include "script/binding/tick_time.h"

void EntitySet::clear() {
    std::memset(&header, 0, sizeof header);
    // Must follow the zero fill: 0 is a real slot number, so a zeroed map would make entities look
    // present.
    std::memset(header.slot_of_entity, kNoEntity, sizeof header.slot_of_entity);
    header.alignment = 4;
    header.capacity = kMaxEntities;
}

bool EntitySet::add(EntityIndex e) {
    if (e >= kMaxEntities) return false;
    // A repeated add also returns true and uses no new slot, so the result does not tell whether e
    // was new. Slots are numbered in order of adding.
    if (contains(e)) return true;
    if (header.count >= kMaxEntities) return false;
    header.slot_of_entity[e] = static_cast<EntityIndex>(header.count++);
    return true;
}

int32_t KeyEventLog::index_at(const KeyEvent* entries, int64_t t) {
    int32_t best = -1;
    for (int32_t i = 0; i < 24; ++i) {
        // The entries need not be sorted, so all 24 are scanned. With valid times 10, 50 and 30, t
        // = 40 picks the entry at 30.
        if (!entries[i].valid || entries[i].time > t) continue;
        if (best < 0 || entries[i].time > entries[best].time) best = i;
    }
    return best;
}

bool WorldContext::set(uint32_t key, uint8_t kind, double value) {
    const int32_t n = count < 0 ? 0 : (count > kCapacity ? kCapacity : count);
    for (int32_t i = 0; i < n; ++i) {
        // Key and kind together identify an entry, so one key can hold a flag and a number side by
        // side. Updating an existing entry works even when the record is full.
        if (entries[i].key == key && entries[i].kind == kind) {
            entries[i].value = value;
            return true;
        }
    }
    if (n >= kCapacity) return false;
    entries[n] = Entry{key, kind, {}, value};
    count = n + 1;
    return true;
}

// The result points into the record, so a later set of the same key and kind shows through it.
const void* context_get_number(const WorldContext* context, uint32_t key, int32_t kind) {
    if (!context) return nullptr;
    const int32_t n = context->count < 0 ? 0 : (context->count > WorldContext::kCapacity ? WorldContext::kCapacity : context->count);
    for (int32_t i = 0; i < n; ++i)
        if (context->entries[i].key == key && context->entries[i].kind == kind) return &context->entries[i].value;
    return nullptr;
}

EntityIndex context_get_entity(const WorldContext* context, uint32_t key) {
    const void* p = context_get_number(context, key, 2);
    if (!p) return kNoEntity;
    double v;
    std::memcpy(&v, p, sizeof v);
    // Tested before the cast, because converting a double that does not fit the integer type is
    // undefined. Fractions are cut off: 2.9 gives entity 2.
    if (!(v >= 0.0) || v >= kNoEntity) return kNoEntity;  // NaN and out-of-range values name no entity
    return static_cast<EntityIndex>(static_cast<int32_t>(v));
}

void motion_path_record_init(MotionPathRecord* r) {
    std::memset(r, 0, sizeof *r);
    // A negative time tells predict_motion to leave the position where it is.
    r->time = -1;
    r->size = sizeof *r;
    r->direction[0] = 1.0f;
}

void predict_motion(const void*, float* position, int64_t time, const MotionPathRecord* r, float* direction,
                    float* velocity, int32_t) {
    if (!r) {
        position[0] = position[1] = velocity[0] = velocity[1] = 0.0f;
        direction[0] = 1.0f, direction[1] = 0.0f;
        return;
    }
    // Ticks are subtracted as integers before scaling, which keeps precision for large times. A
    // time before the record's gives a negative span and moves the position backwards.
    const float s = r->time < 0 ? 0.0f : static_cast<float>(static_cast<double>(time - r->time) * kSecondsPerTick);
    position[0] = r->position[0] + r->velocity[0] * s;
    position[1] = r->position[1] + r->velocity[1] * s;
    velocity[0] = r->velocity[0];
    velocity[1] = r->velocity[1];
    const float dl = r->direction[0] * r->direction[0] + r->direction[1] * r->direction[1];
    const float vl = r->velocity[0] * r->velocity[0] + r->velocity[1] * r->velocity[1];
    if (dl > 0.0f) {
        direction[0] = r->direction[0], direction[1] = r->direction[1];
    } else if (vl > 0.0f) {
        const float inv = 1.0f / std::sqrt(vl);
        direction[0] = r->velocity[0] * inv, direction[1] = r->velocity[1] * inv;
    } else {
        direction[0] = 1.0f, direction[1] = 0.0f;
    }
}

float straight_reach_step(const float* from, const float* to, float cap, float budget, float* remaining) {
    const float dx = to[0] - from[0], dz = to[1] - from[1];
    const float d = std::sqrt(dx * dx + dz * dz);
    if (!(cap > 0.0f)) {
        *remaining = d;
        return 3.402823466e38f;
    }
    const float arrival = d / cap;
    // From (0, 0) to (3, 4) at cap 2 with budget 1, the arrival is 2.5 seconds, 2 units are
    // covered and 3 remain. The arrival ignores the budget.
    const float covered = budget > 0.0f ? budget * cap : 0.0f;
    *remaining = covered >= d ? 0.0f : d - covered;
    return arrival;
}

uint8_t* NamedRecordContext::insert(uint16_t key) {
    const int32_t n = count < 0 ? 0 : (count > kCapacity ? kCapacity : count);
    for (int32_t i = 0; i < n; ++i)
        if (entries[i].key == key) return entries[i].record;
    if (n >= kCapacity) return nullptr;
    // clear leaves old bytes behind, so a reused entry is zeroed here. A record found above is
    // returned with its contents intact.
    std::memset(&entries[n], 0, sizeof entries[n]);
    entries[n].key = key;
    count = n + 1;
    return entries[n].record;
}

uint16_t named_record_key(const char* name) {
    uint32_t h = 0x811c9dc5u;
    for (const char* p = name; *p; ++p) {
        char c = *p;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // The cast to uint8_t stops a negative char from spreading its sign over the upper bits of
        // the hash.
        h = (h ^ static_cast<uint8_t>(c)) * 0x01000193u;
    }
    // Sixteen bits can collide, and two names with the same key would share one record.
    return static_cast<uint16_t>(h >> 16);
}

const uint8_t* named_record_lookup(const NamedRecordContext* context, uint16_t key) {
    if (!context) return nullptr;
    const int32_t n = context->count < 0 ? 0 : (context->count > NamedRecordContext::kCapacity ? NamedRecordContext::kCapacity : context->count);
    for (int32_t i = 0; i < n; ++i)
        if (context->entries[i].key == key) return context->entries[i].record;
    return nullptr;
}

float reach_time_estimate_a(float, float limit, float radius, float value, float distance) {
    if (!(limit > 0.0f)) return 3.402823466e38f;
    const float d = distance - radius;
    // Distance 10, radius 2, limit 4 and value 0.5 give 8 / 4 + 0.5 = 2.5; inside the radius only
    // the value remains.
    return (d > 0.0f ? d / limit : 0.0f) + value;
}

float reach_time_estimate_b(const void*, const void*, float closing_speed, float distance, float limit) {
    if (!(limit > 0.0f)) return 3.402823466e38f;
    // Closing speed 6 at limit 4 counts as 4, which takes 2 off the distance: 10 becomes 8, or 2
    // seconds. Moving away adds no penalty.
    const float head = closing_speed > 0.0f ? (closing_speed < limit ? closing_speed : limit) : 0.0f;
    const float d = distance - head * 0.5f;
    return d > 0.0f ? d / limit : 0.0f;
}

int32_t GroundPolygon::find_outside_edge(const float* p) const {
    const int32_t n = count < 0 ? 0 : (count > 21 ? 21 : count);
    for (int32_t i = 0; i < n; ++i) {
        const float* a = points[i];
        // The modulo joins the last point to the first. For the edge (0, 0) to (4, 0), the point
        // (1, -1) gives cross = -4 and lies outside; 0 is on the line and passes.
        const float* b = points[(i + 1) % n];
        // Counter-clockwise in (x, z): a point outside lies to the right of the edge.
        const float cross = (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
        if (cross < 0.0f) return i;
    }
    return -1;
}

float GroundPolygon::boundary_distance(const float* p) const {
    const int32_t n = count < 0 ? 0 : (count > 21 ? 21 : count);
    float best = -1.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float* a = points[i];
        const float* b = points[(i + 1) % n];
        const float e[2] = {b[0] - a[0], b[1] - a[1]};
        const float ee = e[0] * e[0] + e[1] * e[1];
        float u = ee > 0.0f ? ((p[0] - a[0]) * e[0] + (p[1] - a[1]) * e[1]) / ee : 0.0f;
        // Clamping keeps the nearest point on the edge: for (0, 0) to (4, 0) and the point (6, 0),
        // u drops from 1.5 to 1 and the distance is 2. The result has no sign, so inside and
        // outside look alike.
        u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
        const float dx = a[0] + e[0] * u - p[0], dz = a[1] + e[1] * u - p[1];
        const float d = std::sqrt(dx * dx + dz * dz);
        if (best < 0.0f || d < best) best = d;
    }
    return best < 0.0f ? 0.0f : best;
}
