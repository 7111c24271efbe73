/*
 * Starts clips by name and answers questions about the weighted blend held in the player. Starting
 * records the options, the resolved clip hash and its index, empties the parameter tables and then
 * lets the clip object start on the player. The sampling methods are const and read only the blend
 * and the clip table they are given; several fold the entries one after another, moving the
 * running result toward each entry by its weight. Parameters are found by binary search, so the
 * key arrays must stay sorted. The separate key table is filled by append and needs sort before
 * find.
 */
#include "script/modules/clip_player.h"

#include <cmath>
#include <cstring>

#include "render/pose.h"
#include "script/modules/clip_tables.h"

// The memset clears padding as well and must come first, since it would wipe the values that are
// not zero: index -1, the array capacities, mode 2 and rate 1.
ClipPlayer::ClipPlayer() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    clip_index = -1;
    clear_params();
    blend.count = 0;
    options.variant = 0;
    options.mode = 2;
    rate = 1.0f;
}

// Relies on the ascending order kept by add_param_key. An empty table starts with hi at -1 and
// skips the loop.
int32_t ClipPlayer::find_param(uint32_t key) const {
    int32_t lo = 0, hi = keys.count - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (keys.slots[mid] == key) return mid;
        if (keys.slots[mid] < key) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}

// The search comes before the capacity test, so a key already present succeeds even in a full
// table and keeps its value.
bool ClipPlayer::add_param_key(uint32_t key) {
    if (find_param(key) >= 0) return true;
    if (keys.count >= ClipParamArray::kCapacity) return false;
    int32_t at = keys.count;
    // Keys and values move together, or later values would belong to the wrong keys. Inserting 5
    // into {3, 9} moves 9 to slot 2 and puts 5 into slot 1 with value 0.
    while (at > 0 && keys.slots[at - 1] > key) {
        keys.slots[at] = keys.slots[at - 1];
        values.slots[at] = values.slots[at - 1];
        --at;
    }
    keys.slots[at] = key;
    values.slots[at] = 0;
    ++keys.count;
    ++values.count;
    return true;
}

// Stores the raw bits and ignores unknown keys. Slots carry no type: 1.0f written here reads back
// as 1065353216 through get_param_int.
void ClipPlayer::set_param_float(uint32_t key, float v) {
    if (const int32_t i = find_param(key); i >= 0) std::memcpy(&values.slots[i], &v, 4);
}
void ClipPlayer::set_param_int(uint32_t key, int32_t v) {
    if (const int32_t i = find_param(key); i >= 0) std::memcpy(&values.slots[i], &v, 4);
}
float ClipPlayer::get_param_float(uint32_t key) const {
    float v = 0.0f;
    if (const int32_t i = find_param(key); i >= 0) std::memcpy(&v, &values.slots[i], 4);
    return v;
}
int32_t ClipPlayer::get_param_int(uint32_t key) const {
    int32_t v = 0;
    if (const int32_t i = find_param(key); i >= 0) std::memcpy(&v, &values.slots[i], 4);
    return v;
}

// The player's options, rate, hash and index change even when the result is false. A null library
// means no clip and no report.
bool ClipPlayer::start_by_name(const char* name, ClipLibrary* library, const ClipGroupTable* groups, const ClipStartOptions& o,
                               float r) {
    options = o;
    rate = r;
    ClipObject* clip = library ? library->clip_for(clip_name_hash(name)) : nullptr;
    if (library && !clip) library->report_missing_clip(name, "it does not play");
    const char* resolved = clip ? clip->resolve_name(name, o) : name;
    if (!resolved) resolved = name;
    // The resolved name is hashed, which may differ from the requested one; a null from
    // resolve_name falls back to the request.
    clip_hash = clip_name_hash(resolved);
    clip_index = groups ? groups->find_variant(clip_hash, o.variant) : -1;
    // Must come before the clip starts, because the clip fills the keys during its start.
    clear_params();
    return clip ? clip->start(resolved, this, 0, o, r) : false;
}

// Looks the clip up again under clip_hash, since name resolution may have led to another clip than
// the one asked for. The attach depends on the clip and the target, not on whether the start
// succeeded.
bool ClipPlayer::start(const char* name, ClipLibrary* library, RigAsset* target, const ClipGroupTable* groups,
                       const ClipTable* table, float r) {
    const bool started = start_by_name(name, library, groups, ClipStartOptions{0, 2, {}}, r);
    ClipObject* clip = library ? library->clip_for(clip_hash) : nullptr;
    if (clip && target) clip->attach(target, groups, table, target->key_to_object(target->name_to_key(clip_hash)), this, 0);
    return started;
}

// An empty blend gives the identity without touching the table.
QuatTransform ClipPlayer::sample_joint(const ClipTable* table, const char* joint_name, float phase) const {
    if (blend.used() == 0) return QuatTransform::identity();
    return AnimBlend::blend_joint(blend, table, pose_joint_hash(joint_name), phase);
}

QuatTransform ClipPlayer::evaluate_joint(const ClipTable* table, const char* joint_name, float phase, const Pose* pose, bool flag) const {
    QuatTransform out;
    CharacterPose::evaluate_joint_by_name(blend, &out, table, joint_name, phase, pose, flag);
    return out;
}

// Example of the fold: samples 4 and 8 with weights 1 and 0.25 give 4, then 4 + (8 - 4) * 0.25 =
// 5. The fold starts at zero, so entry 0 counts in full only with weight 1.
void ClipPlayer::sample_vector(int kind, const ClipTable* table, const char* joint_name, float phase, float out[4]) const {
    float v[4] = {0, 0, 0, 0};
    const uint32_t joint = pose_joint_hash(joint_name);
    for (int32_t i = 0; i < ClipWeightArray::kCount; ++i) {
        const ClipWeight& e = blend.entries.entries[i];
        const ClipInstance* r = table ? table->record(e.clip_index) : nullptr;
        if (!r || !r->data) continue;  // nothing to sample: the fold keeps its value
        float s[4];
        // Phase becomes clip time here: phase 0.5, duration 2 and direction -1 sample at -1.
        clip_sample_vector(r->data, kind, joint, phase * e.duration * static_cast<float>(e.direction), s);
        for (int k = 0; k < 4; ++k) v[k] += (s[k] - v[k]) * e.weight;
    }
    std::memcpy(out, v, 16);
}

namespace {
uint16_t direction_code(const ClipInstance& r, int kind) { return kind == 0 ? r.direction_a : r.direction_b; }
uint8_t speed_code(const ClipInstance& r, int kind) { return kind == 0 ? r.speed_a : r.speed_b; }
}  // namespace

// Entry 0 is the base and its weight is not applied, unlike in sample_vector; only the later used
// entries are weighted. Without a record for entry 0 the result is zero.
void ClipPlayer::motion_vector(int kind, const ClipTable* table, float out[2]) const {
    out[0] = out[1] = 0.0f;
    const ClipInstance* r0 = table ? table->record(blend.entries.entries[0].clip_index) : nullptr;
    if (!r0) return;
    ClipInstance::direction_of(direction_code(*r0, kind), out);
    const float s0 = static_cast<float>(speed_code(*r0, kind)) * kClipSpeedUnit;
    out[0] *= s0;
    out[1] *= s0;
    for (int32_t i = 1; i < blend.used(); ++i) {
        const ClipWeight& e = blend.entries.entries[i];
        const ClipInstance* r = table->record(e.clip_index);
        if (!r) continue;
        float d[2];
        ClipInstance::direction_of(direction_code(*r, kind), d);
        const float s = static_cast<float>(speed_code(*r, kind)) * kClipSpeedUnit;
        out[0] += (d[0] * s - out[0]) * e.weight;
        out[1] += (d[1] * s - out[1]) * e.weight;
    }
}

// A single clip gives its stored speed directly. For a blend the vectors are combined first, so
// differing directions shorten the result: (2, 0) and (0, 2) at weight 0.5 give (1, 1), a speed of
// about 1.41.
float ClipPlayer::motion_speed(int kind, const ClipTable* table) const {
    if (blend.count == 1) {
        const ClipInstance* r = table ? table->record(blend.entries.entries[0].clip_index) : nullptr;
        return r ? static_cast<float>(speed_code(*r, kind)) * kClipSpeedUnit : 0.0f;
    }
    float m[2];
    motion_vector(kind, table, m);
    return std::sqrt(m[0] * m[0] + m[1] * m[1]);
}

int32_t ClipPlayer::sweep_joint(const ClipTable* table, const char* joint_name, const Pose* pose, QuatTransform* out,
                                int32_t capacity) const {
    const ClipInstance* r0 = table ? table->record(blend.entries.entries[0].clip_index) : nullptr;
    if (!r0 || !r0->data || !pose) return 0;
    const float n = static_cast<float>(r0->data->samples_per_unit) * blend.effective_duration();
    // Written as a negated test so that NaN is refused too.
    if (!(n >= 1.0f)) return 0;
    // The cap is compared as float, since converting an out-of-range float to an integer is
    // undefined.
    const int32_t count = n > static_cast<float>(kMaxSweepSamples) ? kMaxSweepSamples : static_cast<int32_t>(n);
    const int16_t joint = pose->find_joint(joint_name);
    // With 30 samples per unit and duration 2.5 the phases run from 0 to 74/75; phase 1 is not
    // sampled. The returned count may exceed capacity, so callers must take the smaller of the two
    // before reading out.
    for (int32_t k = 0; k < count; ++k) {
        QuatTransform t;
        AnimBlend::blend_transforms_b(blend, &t, table, joint, static_cast<float>(k) / static_cast<float>(count), pose, false);
        if (out && k < capacity) out[k] = t;
    }
    return count;
}

// Example: the event at time 1 of duration 2 gives 0.5; entry 1 has it at 3 of 4, so 0.75, with
// weight 0.5, and the result is 0.625. A null from searches from kEventSearchStart, otherwise from
// is a phase scaled by each entry's duration. On false phase is not written.
bool ClipPlayer::event_phase(const ClipTable* table, const char* event_name, const float* from, float* phase) const {
    const uint32_t hash = clip_name_hash(event_name);
    const ClipWeight& e0 = blend.entries.entries[0];
    const ClipInstance* r0 = table ? table->record(e0.clip_index) : nullptr;
    if (!r0 || e0.duration == 0.0f) return false;
    float w = 0.0f;
    if (clip_find_event(r0->data, hash, from ? *from * e0.duration : kEventSearchStart, &w) < 0) return false;
    float p = w / e0.duration;
    for (int32_t i = 1; i < blend.used(); ++i) {
        const ClipWeight& e = blend.entries.entries[i];
        const ClipInstance* r = table->record(e.clip_index);
        if (!r || e.duration == 0.0f) continue;  // zero durations have no phase
        float found;
        // An entry without the event keeps the last time found and divides it by its own duration.
        if (clip_find_event(r->data, hash, from ? *from * e.duration : kEventSearchStart, &found) >= 0) w = found;
        p += (w / e.duration - p) * e.weight;
    }
    *phase = p;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Sorted key table of a blend context.
#include "script/binding/arena.h"

namespace {
// Compares instead of subtracting, because an unsigned difference wraps and would give the wrong
// sign for distant keys.
int compare_keys(const void* a, const void* b, void*) {
    const uint32_t x = *static_cast<const uint32_t*>(a);
    const uint32_t y = *static_cast<const uint32_t*>(b);
    return x > y ? 1 : (x < y ? -1 : 0);
}
// The value index comes from the key's position in the keys array, so both pointers must point
// into that array and not at a copy of a key.
void swap_key_and_value(void* a, void* b, size_t, void* user) {
    auto* table = static_cast<SortedKeyFloatTable*>(user);
    uint32_t* ka = static_cast<uint32_t*>(a);
    uint32_t* kb = static_cast<uint32_t*>(b);
    float& va = table->values[ka - table->keys];
    float& vb = table->values[kb - table->keys];
    std::swap(*ka, *kb);
    std::swap(va, vb);
}
}  // namespace

// Leaves the table unsorted; call sort after the last append and before find, get or set.
bool SortedKeyFloatTable::append(uint32_t key, float value) {
    if (count < 0 || count >= kCapacity) return false;
    keys[count] = key;
    values[count] = value;
    ++count;
    return true;
}

void SortedKeyFloatTable::sort() {
    if (count < 2) return;
    static constexpr SortSwap kSwap{swap_key_and_value};
    // The bounds are inclusive indices. Passing this is what lets the swap callback reach the
    // values.
    quicksort_with_swap(keys, sizeof(uint32_t), compare_keys, &kSwap, 0, count - 1, this);
}

// With duplicates the first one hit is returned, not the lowest: 5 in {5, 5, 7} gives index 1.
int32_t SortedKeyFloatTable::find(uint32_t key) const {
    int32_t lo = 0, hi = count - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (keys[mid] == key) return mid;
        if (keys[mid] < key) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}
