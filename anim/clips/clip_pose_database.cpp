/*
 * Samples clips into a table of key-joint poses and finds the sampled moment closest to a query
 * pose. Each record covers one clip at evenly spaced times, and its poses, times and reference
 * points sit in parallel arrays sharing the index kSamples * r + i. The two group adders append
 * records in plain and variant pairs, then file the contiguous run under a group name in a hash
 * map. A database goes through init before it is filled and through release at the end, which
 * gives back the counted name references held by the map and the records.
 */
#include "anim/clips/clip_pose_database.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "anim/clip_data.h"
#include "anim/clips/clip_pose_values.h"
#include "render/pose.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/name_hash_map.h"
#include "script/binding/quat_math.h"
#include "script/modules/clip_tables.h"

namespace {

constexpr uint32_t kFnvBasis = 0x811c9dc5u, kFnvPrime = 16777619u;
// FNV-1a with ASCII capitals folded to lower case, so "Walk" and "walk" hash alike. Passing in the
// running hash lets callers chain pieces as if they were one joined string; a null text leaves h
// unchanged.
uint32_t fold_hash(uint32_t h, const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
        unsigned char c = *p;
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
        h = (h ^ c) * kFnvPrime;
    }
    return h;
}
// Heading samples are in radians.
constexpr float kHeadingToRadians = 1.0f;
const Float4 kTipAxis = Float4::set(0.0f, 0.0f, 1.0f, 0.0f);

Float4 vec3(const float* v) { return Float4::set(v[0], v[1], v[2], 0.0f); }

}  // namespace

// ---- ClipGroupMap ----

void ClipGroupMap::init() {
    std::memset(slots, 0, sizeof slots);
    // This handle marks a free slot. Each slot holding it owns a reference of its own, so filling
    // a slot releases the marker and emptying one adds a reference back.
    empty_key = name_add_ref(StringPool::instance().empty());
    capacity = limit = count = 0;
    grow_step = 0;
    entry_size = sizeof(ClipGroupEntry);
}

// Sizes the table for n entries at about three quarters load and rehashes its contents. For n = 10
// the candidates are 11 and 1000 / 75 = 13, so 13 slots; for n = 1 they are 2 and 1, so 2. At
// least one slot stays free unless the kSlots cap cuts in.
void ClipGroupMap::reserve(int32_t n) {
    int32_t c = n + 1 > n * 100 / 75 ? n + 1 : n * 100 / 75;
    if (c > kSlots) c = kSlots;
    ClipGroupEntry live[kSlots];
    int32_t live_count = 0;
    for (int32_t i = 0; i < capacity; ++i)
        if (slots[i].key && !NameHashMap::is_empty_key_b(empty_key, slots[i].key)) live[live_count++] = slots[i];
        else name_release(slots[i].key);
    for (int32_t i = 0; i < c; ++i) slots[i] = {name_add_ref(empty_key), 0, 0};
    capacity = c;
    limit = n;
    for (int32_t i = 0; i < live_count; ++i) {
        bool found = false;
        const int32_t s = NameHashMap::find_slot_b(slots, empty_key, capacity, entry_size, NameArg(live[i].key).hash(),
                                                   NameArg(live[i].key), &found);
        // The fresh marker is released before the saved entry lands on it; that entry still owns
        // the key reference it had before the rehash.
        name_release(slots[s].key);
        slots[s] = live[i];
    }
}

int32_t ClipGroupMap::find(const NameArg& key) const {
    bool found = false;
    const int32_t s = NameHashMap::find_slot_b(slots, empty_key, capacity, entry_size, key.hash(), key, &found);
    return found ? s : -1;
}

int32_t ClipGroupMap::find_or_insert(const NameArg& key, bool* found) {
    int32_t s = NameHashMap::find_slot_b(slots, empty_key, capacity, entry_size, key.hash(), key, found);
    if (*found) return s;
    // A grow_step of 0, as init leaves it, makes the limit fixed; a negative step doubles it and a
    // positive one adds that many entries. Growing moves entries, so the slot must be looked up
    // again.
    if (count >= limit) {
        if (grow_step == 0) fatal_error("clip pose database: the fixed-size map is full");
        reserve(grow_step < 0 ? (limit * 2 > 0 ? limit * 2 : 1) : limit + grow_step);
        s = NameHashMap::find_slot_b(slots, empty_key, capacity, entry_size, key.hash(), key, found);
    }
    if (s < 0) return -1;
    name_release(slots[s].key);
    // Only the key is set here. The caller must fill the entry's count and first, which may still
    // hold old values because clear resets keys alone.
    name_handle_from_text(key, &slots[s].key);
    ++count;
    return s;
}

void ClipGroupMap::clear() {
    for (int32_t i = 0; i < capacity; ++i)
        if (!NameHashMap::is_empty_key_b(empty_key, slots[i].key)) {
            name_release(slots[i].key);
            slots[i].key = name_add_ref(empty_key);
        }
    count = 0;
}

void ClipGroupMap::release() {
    for (int32_t i = 0; i < capacity; ++i) name_release_and_clear(slots[i].key);
    capacity = limit = count = 0;
    name_release_and_clear(empty_key);
}

// ---- the layer stack ----

bool anim_layer_stack_push_clip(AnimLayerStack* stack, uint32_t key, float weight, int16_t mode, const ClipTable* table) {
    // All checks come before the first write to the stack, so a refused clip leaves it as it was.
    if (!table || stack->count < 0 || stack->count >= ClipWeightArray::kCount) return false;
    const int32_t slot = table->find_pair(key);
    if (slot < 0) return false;
    const int32_t index = table->pairs()[slot].record;
    const ClipInstance* header = table->record(index);
    if (!header) return false;
    float period;
    uint32_t word2;
    std::memcpy(&period, header, 4);
    std::memcpy(&word2, reinterpret_cast<const unsigned char*>(header) + 8, 4);
    if (word2 & 0x80000000u) stack->clip_flag = 1;
    // Moves the duration towards mode * period by the weight: from 0, a period of 2 at weight 1
    // gives 2, then a period of 4 at weight 0.25 gives 2.5 (mode 1 for both).
    stack->duration += (static_cast<float>(mode) * period - stack->duration) * weight;
    stack->entries.entries[stack->count++] = {key, static_cast<int16_t>(index), mode, weight, period};
    return true;
}

// ---- the database ----

void ClipPoseDatabase::init(ClipPoseDatabase* db) {
    // Zeroing drops any handles without releasing them, so this is for raw or already released
    // storage. The poses are constructed afterwards, as the fill would overwrite them, and the
    // group map is limited to ten names.
    std::memset(static_cast<void*>(db), 0, sizeof(ClipPoseDatabase));
    for (CharacterPose& s : db->samples) new (&s) CharacterPose();
    db->groups.init();
    db->groups.reserve(10);
}

void ClipPoseDatabase::release(ClipPoseDatabase* db) {
    db->groups.clear();
    db->groups.release();
    for (NameHandle*& n : db->names) name_release_and_clear(n);
    db->count = 0;
}

ClipPoseDatabase* ClipPoseDatabase::create() {
    void* block = engine_heap().allocate(sizeof(ClipPoseDatabase), 16);
    if (!block) return nullptr;
    auto* db = static_cast<ClipPoseDatabase*>(block);
    init(db);
    return db;
}

void ClipPoseDatabase::destroy(ClipPoseDatabase* db) {
    if (!db) return;
    release(db);
    engine_heap().free(db);
}

uint32_t ClipPoseDatabase::clip_key(const char* clip_name, bool variant) {
    uint32_t h = fold_hash(kFnvBasis, clip_name);
    // Continuing the hash gives the key of the name, "_" and kVariantSuffix joined, without
    // building that string.
    if (variant) h = fold_hash(fold_hash(h, "_"), kVariantSuffix);
    return h;
}

ClipPoseAdd ClipPoseDatabase::add_clip(const char* clip_name, NameHandle* record_name, bool variant, float reference_time,
                                       float start, float end, const ClipTable* table, const Pose* pose) {
    // Row r = count is filled first and count is raised last, so a refused clip leaves the records
    // unchanged.
    if (count >= kRecords) return ClipPoseAdd::kFull;
    AnimLayerStack stack{};
    if (!anim_layer_stack_push_clip(&stack, clip_key(clip_name, variant), 1.0f, 1, table)) return ClipPoseAdd::kMissingClip;
    const int32_t r = count;
    // Sample i lies i nineteenths of the way from start to end: 0 to 0.95 gives steps of 0.05.
    const float step = (end - start) * (1.0f / 19.0f);
    const float period = stack.effective_duration();
    int16_t ref[3];
    for (int k = 0; k < 3; ++k) {
        ref[k] = pose ? pose->find_joint(kReferenceJoints[k]) : kInvalidJoint;
        if (ref[k] == kInvalidJoint) ref[k] = kFirstJoint;
    }
    float t = start;
    for (int32_t i = 0; i < kSamples; ++i) {
        const int32_t s = kSamples * r + i;
        CharacterPose::evaluate_key_joints(&samples[s], stack, t, table, pose);
        times[s] = t;
        // Exactly -1 means no reference time, and this sample's points are then left unwritten.
        if (reference_time != -1.0f) {
            float d2[2];
            // The joints are posed at the fixed time rt, but the root motion runs from 0 to t.
            // Removing that displacement and heading expresses the same joints relative to where
            // the root is at each sample.
            const float heading = AnimBlend::blend_root_motion(stack, d2, table, 0.0f, t, 1.0f);
            const Float4 d = Float4::set(d2[0], 0.0f, d2[1], 0.0f);
            // The inverse heading about y, the angle brought into (-pi, pi] first.
            const float a = heading * kHeadingToRadians;
            float c = std::cos(a);
            // Rounding must not push the cosine outside the domain of acos, which would give NaN.
            c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
            // The sine picks the sign that acos loses: a heading of 4.712 has cosine 0 and sine
            // -1, so it wraps to -1.571 and its inverse is 1.571.
            const float wrapped = -(std::sin(a) < 0.0f ? -std::acos(c) : std::acos(c));
            Float4 sn, cs;
            vec4_sincos(&sn, &cs, Float4::splat(wrapped * 0.5f));
            const Float4 inverse = Float4::set(0.0f, sn.x, 0.0f, cs.x);
            const float rt = period != 0.0f ? reference_time / period : 0.0f;
            QuatTransform x[3];
            for (int k = 0; k < 3; ++k) AnimBlend::blend_transforms_b(stack, &x[k], table, ref[k], rt, pose, false);
            for (int k = 0; k < 2; ++k) simd_quat_rotate(inverse, vec3(x[k].translation) - d).store(points[s][k]);
            const Float4 turned = simd_quat_mul(Float4::load(x[2].rotation), inverse);
            // The third point is offset from its joint by the turned tip axis times the joint's
            // scale, rather than lying on the joint itself.
            const Float4 tip = simd_quat_rotate(inverse, vec3(x[2].translation) - d) +
                              simd_quat_rotate(turned, kTipAxis) * Float4::load(x[2].scale);
            simd_with_w(tip, 0.0f).store(points[s][2]);
        }
        t += step;
    }
    NameHandle* stored = nullptr;
    if (variant) {
        char text[256];
        std::snprintf(text, sizeof text, kVariantPattern, record_name ? record_name->c_str() : "");
        stored = StringPool::instance().intern(text);
    } else {
        stored = name_add_ref(record_name);
    }
    name_release(names[r]);
    names[r] = stored;
    ++count;
    return ClipPoseAdd::kOk;
}

namespace {
// The reference time of a clip's event, -1 when there is none.
float event_time(const ClipTable* table, const char* clip_name, const char* event) {
    // Every failure returns exactly -1, the value add_clip tests for. The plain clip is the one
    // searched, and callers use its event time for the variant too.
    if (!event) return -1.0f;
    const int32_t slot = table->find_pair(ClipPoseDatabase::clip_key(clip_name, false));
    const ClipInstance* r = slot >= 0 ? table->record(table->pairs()[slot].record) : nullptr;
    float time = -1.0f;
    if (!r || !r->data || clip_find_event(r->data, clip_name_hash(event), 0.0f, &time) < 0) return -1.0f;
    return time;
}
bool has_both(const ClipTable* table, const char* clip_name) {
    return table && table->find_pair(ClipPoseDatabase::clip_key(clip_name, false)) >= 0 &&
           table->find_pair(ClipPoseDatabase::clip_key(clip_name, true)) >= 0;
}
}  // namespace

ClipPoseAdd ClipPoseDatabase::add_clip_list(NameHandle* group, const char* const* list, int32_t n, float start, float end,
                                            const ClipTable* table, const Pose* pose, const char* event) {
    // Room, group space and every clip are checked before anything is added, so a refusal adds no
    // records and the results of add_clip below can go unread. The 64-bit sum keeps 2 * n from
    // overflowing.
    if (n < 0 || count + 2 * static_cast<int64_t>(n) > kRecords) return ClipPoseAdd::kFull;
    if (!groups.has_room_for(NameArg(group))) return ClipPoseAdd::kGroupsFull;
    for (int32_t i = 0; i < n; ++i)
        if (!list[i] || !has_both(table, list[i])) return ClipPoseAdd::kMissingClip;
    const int32_t first = count;
    for (int32_t i = 0; i < n; ++i) {
        NameHandle* name = StringPool::instance().intern(list[i]);
        const float rt = event_time(table, list[i], event);
        add_clip(list[i], name, false, rt, start, end, table, pose);
        add_clip(list[i], name, true, rt, start, end, table, pose);
        name_release(name);
    }
    bool found = false;
    const int32_t s = groups.find_or_insert(NameArg(group), &found);
    // With 6 records present and n = 3, the group gets first = 6 and count = 6, plain clips at
    // even offsets and variants at odd ones. Reusing a group name points it at the new run; the
    // earlier records stay.
    if (s >= 0) groups.slots[s].count = 2 * n, groups.slots[s].first = first;
    return ClipPoseAdd::kOk;
}

ClipPoseAdd ClipPoseDatabase::add_clip_pairs(NameHandle* group, NameHandle* const* record_names, int32_t record_count,
                                             const char* const* clip_names, int32_t clip_count, float start, float end,
                                             const ClipTable* table, const Pose* pose, const char* event) {
    // Names and clips are paired by index; surplus clip names are ignored.
    if (clip_count < record_count) return ClipPoseAdd::kShortList;
    if (record_count < 0 || count + 2 * static_cast<int64_t>(record_count) > kRecords) return ClipPoseAdd::kFull;
    if (!groups.has_room_for(NameArg(group))) return ClipPoseAdd::kGroupsFull;
    for (int32_t i = 0; i < record_count; ++i)
        if (!clip_names[i] || !has_both(table, clip_names[i])) return ClipPoseAdd::kMissingClip;
    const int32_t first = count;
    for (int32_t i = 0; i < record_count; ++i) {
        const float rt = event_time(table, clip_names[i], event);
        add_clip(clip_names[i], record_names[i], false, rt, start, end, table, pose);
        add_clip(clip_names[i], record_names[i], true, rt, start, end, table, pose);
    }
    bool found = false;
    const int32_t s = groups.find_or_insert(NameArg(group), &found);
    if (s >= 0) groups.slots[s].count = 2 * record_count, groups.slots[s].first = first;
    return ClipPoseAdd::kOk;
}

ClipPoseDatabase::Match ClipPoseDatabase::best_match(const CharacterPose& query, const NameHandle* record_name) const {
    for (int32_t r = 0; r < count; ++r) {
        // Handles are compared by pointer, not by text, and only the first record with the name is
        // searched.
        if (names[r] != record_name) continue;
        Match best{0.0f, 0.0f};
        for (int32_t i = 0; i < kSamples; ++i) {
            const float d = vec4x9_abs_diff_sum(query, samples[kSamples * r + i]);
            // The first sample always seeds the result, and the strict comparison keeps the
            // earliest of equal distances.
            if (i == 0 || d < best.distance) best = {d, times[kSamples * r + i]};
        }
        return best;
    }
    // An unknown name gives distance 0 and time 0, which an exact match at time 0 would also
    // return.
    return {0.0f, 0.0f};
}

void NamedEntryRecord::copy_from(const NamedEntryRecord& other) {
    // Copying onto itself would hand memcpy overlapping ranges, which it does not allow.
    if (&other == this) return;
    id = other.id;
    std::memcpy(name, other.name, sizeof name);
    index = other.index;
    std::memcpy(offset, other.offset, sizeof offset);
    x = other.x;
    y = other.y;
    z = other.z;
    std::memcpy(label, other.label, sizeof label);
}
