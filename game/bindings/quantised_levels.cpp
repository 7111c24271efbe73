// Quantised levels, the kind-code table and the frame records.
#include "game/bindings/quantised_levels.h"

#include <algorithm>
#include <cstring>

#include "script/binding/hash.h"
#include "script/binding/lua_class.h"
#include "script/binding/transforms.h"
#include "script/binding/value_classes.h"

namespace {
// The quantiser works with unsigned buckets and the fields are signed. The two quantisers have
// different settings, so a bucket must be decoded with the one that encoded it.
int64_t bucket(float v, const ValueQuantizer& q) { return static_cast<int64_t>(ValueQuantizer::bucket_of(v, q)); }
float level(int64_t b, const ValueQuantizer& q) { return ValueQuantizer::value_of(static_cast<uint64_t>(b), q); }
}  // namespace

// Sets every field, so nothing depends on what the storage held. Capacity128Header::init writes
// the same starting values into a raw copy of this layout, so the two must change together.
void QuantisedLevels::construct() {
    reserved = 128;
    reset();
}

void QuantisedLevels::reset() {
    current[0] = current[1] = 0;
    peak[0] = peak[1] = 0;
}

void QuantisedLevels::set(float v1, float v2) {
    // Keeps the levels at most 40 apart by lowering the higher one; at most one of the two lines
    // changes anything. set(90, 20) lowers v1 to 60, and set(10, 70) lowers v2 to 50. The peaks
    // are left alone until the next advance.
    if (v1 >= v2 + kLevelGap) v1 = v2 + kLevelGap;
    if (v2 >= v1 + kLevelGap) v2 = v1 + kLevelGap;
    current[0] = bucket(v1, kLevelQuantizer1);
    current[1] = bucket(v2, kLevelQuantizer2);
}

void QuantisedLevels::values(float out[2]) const {
    out[0] = level(current[0], kLevelQuantizer1);
    out[1] = level(current[1], kLevelQuantizer2);
}

void QuantisedLevels::peak_values(float out[2]) const {
    out[0] = level(peak[0], kLevelQuantizer1);
    out[1] = level(peak[1], kLevelQuantizer2);
}

void QuantisedLevels::advance(const float rotation[4], const float d[3], float x) {
    float v[3];
    QuatTransform::rotate(v, rotation, kLevelReference);
    // d is not normalised here, so its length scales s and with it both rates.
    const float s = d[0] * v[0] + d[1] * v[1] + d[2] * v[2];
    // Each rate is zero up to its start, then rises linearly. With s = 0.7 the rates are about
    // (0.7 - 0.2) * 50 = 25 and (0.7 - 0.6) * 100 = 10; with s = 0.4 only the first level changes.
    const float r1 = std::clamp((s - kLevelStart1) * kLevelRate1, 0.0f, kLevelMax);
    const float r2 = std::clamp((s - kLevelStart2) * kLevelRate2, 0.0f, kLevelMax);
    float c[2];
    values(c);
    if (r1 > 0.0f) c[0] = std::clamp(c[0] + x * r1, 0.0f, kLevelMax);
    if (r2 > 0.0f) c[1] = std::clamp(c[1] + x * r2, 0.0f, kLevelMax);
    current[0] = bucket(c[0], kLevelQuantizer1);
    current[1] = bucket(c[1], kLevelQuantizer2);
    float m[2];
    peak_values(m);
    // This runs even when both rates are zero, so a higher level stored by set enters the peaks at
    // the next advance, whatever the direction.
    peak[0] = bucket(std::max(c[0], m[0]), kLevelQuantizer1);
    peak[1] = bucket(std::max(c[1], m[1]), kLevelQuantizer2);
}

// ---------------------------------------------------------------------------------------------
// Kind codes

namespace {
NameHandle* pinned_name(const char* text) {
    NameHandle* n = StringPool::instance().intern(text);
    n->length_word |= kNamePinnedFlag;
    return n;
}
}  // namespace

const NameKeyRecord* name_key_table() {
    static const NameKeyRecord* const table = [] {
        static NameKeyRecord records[kNameKeyCount];
        // The position in this list is the kind index that write_record stores, so reordering the
        // names changes what a stored index means.
        static const char* const kNames[kNameKeyCount] = {"rest",      "crouched",   "reaching_left_high",
                                                           "reaching_right_high", "turn_back", "jump_start",
                                                           "dive_forwards"};
        for (int32_t i = 0; i < kNameKeyCount; ++i)
            records[i] = {pinned_name(kNames[i]), static_cast<int32_t>(hash_name_lower32(kNames[i]))};
        return records;
    }();
    return table;
}

// A hash without a match gives the same index as "rest", the first record, so callers cannot tell
// the two apart.
int32_t name_key_index(int32_t hash) {
    if (hash == 0) return 0;
    const NameKeyRecord* table = name_key_table();
    for (int32_t i = 0; i < kNameKeyCount; ++i)
        if (table[i].hash == hash) return i;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Frame records

bool FrameRecorder::write_record(FrameStream& stream) const {
    // position > size is tested before the subtraction, which is unsigned and would wrap to a huge
    // value. With size 50 and position 30 only 20 bytes remain, so nothing is written.
    if (!stream.bytes || stream.position > stream.size || stream.size - stream.position < kFrameRecordBytes) return false;
    const int32_t kind = name_key_index(kind_hash);
    uint8_t state = 0;
    // The state stays 0 without a table, for an absent entity, and for entities from 128 up (128
    // is the default), which would index past the arrays.
    if (states && owner_entity < 128 && states->present[owner_entity]) state = states->state[owner_entity];
    unsigned char* p = stream.bytes + stream.position;
    // Packed layout: kind index at bytes 0 to 3, state at 4, vector at 5 to 20, entity at 21, mode
    // at 22. read_frame_record must use the same offsets.
    std::memcpy(p, &kind, 4);
    p[4] = state;
    std::memcpy(p + 5, vector, 16);
    p[21] = owner_entity;
    p[22] = mode;
    stream.position += kFrameRecordBytes;
    return true;
}

FrameRecordRead read_frame_record(FrameStream& stream) {
    // These defaults are returned when no whole record is left, and the position then stays where
    // it was.
    FrameRecordRead r{};
    r.entity = 128;
    r.mode = 1;
    if (!stream.bytes || stream.position > stream.size || stream.size - stream.position < kFrameRecordBytes) return r;
    const unsigned char* p = stream.bytes + stream.position;
    std::memcpy(&r.kind_index, p, 4);
    r.state = p[4];
    std::memcpy(r.vector, p + 5, 16);
    r.entity = p[21];
    r.mode = p[22];
    stream.position += kFrameRecordBytes;
    return r;
}

void FrameRecorder::read_records(FrameStream& previous, FrameStream& next) {
    const FrameRecordRead first = read_frame_record(previous);
    // Read only to move the second stream past its record; the values are dropped.
    read_frame_record(next);
    // If the previous stream held no whole record, first.mode is the default 1 and is applied like
    // one that was read. The display copy is written only when the owner's mode changes.
    if (owner && first.mode != owner->mode) {
        owner->mode = first.mode;
        if (owner->display_mode) *owner->display_mode = first.mode;
    }
    mode = first.mode;
}

// ---------------------------------------------------------------------------------------------
// Script class

LuaBoundClass g_quantised_levels_class;
extern LuaBoundClass g_quat_transform_class;

namespace {

QuantisedLevels* levels_self(lua_State* L) { return lua_self<QuantisedLevels>(L, g_quantised_levels_class); }

int levels_set(lua_State* L) {
    QuantisedLevels* q = levels_self(L);
    const auto* pair = static_cast<const Float2ValueA*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, 2, nullptr));
    q->set(pair->x, pair->y);
    return 0;
}
int levels_reset(lua_State* L) {
    levels_self(L)->reset();
    return 0;
}
int levels_advance(lua_State* L) {
    QuantisedLevels* q = levels_self(L);
    const auto* t = static_cast<const QuatTransform*>(LuaBinding::to_native(L, &g_quat_transform_class.descriptor, 2, nullptr));
    const auto* d = static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, 3, nullptr));
    const float x = static_cast<float>(luaL_checknumber(L, 4));
    const float direction[3] = {d->x, d->y, d->z};
    q->advance(t->rotation, direction, x);
    return 0;
}
int push_pair(lua_State* L, const float v[2]) {
    const Float2ValueA pair{v[0], v[1]};
    return g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, &pair);
}
int levels_levels(lua_State* L) {
    float v[2];
    levels_self(L)->values(v);
    return push_pair(L, v);
}
int levels_peak(lua_State* L) {
    float v[2];
    levels_self(L)->peak_values(v);
    return push_pair(L, v);
}
void construct_levels(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<QuantisedLevels*>(object)->construct();
}
constexpr LuaMethod kLevelsMethods[] = {{"set", levels_set}, {"reset", levels_reset}, {"advance", levels_advance}};
// Both properties decode the buckets on each read, so a script sees quantised levels and not the
// exact numbers it passed to set.
constexpr LuaProperty kLevelsProperties[] = {{"levels", levels_levels, nullptr}, {"peak_levels", levels_peak, nullptr}};
LuaBoundClass* const kLevelsPrerequisites[] = {&g_float2_value_class, &g_float4_value_class, &g_quat_transform_class};
const LuaClassSpec kLevelsSpec{.name = "QuantisedLevels",
                               .bound = &g_quantised_levels_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<QuantisedLevels>,
                               .construct = construct_levels,
                               .methods = kLevelsMethods,
                               .properties = kLevelsProperties,
                               .prerequisites = kLevelsPrerequisites,
                               .size_method = true};
LUA_REGISTER_CLASS(kLevelsSpec);

}  // namespace
