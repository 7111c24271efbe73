// Timed segment lists: windows, phases, samples and appends, with the script classes.
#include "script/hosting/timed_segment_list.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "anim/clip_services_script.h"
#include "script/binding/script_bound_object.h"
#include "script/binding/value_classes.h"
#include "script/hosting/behaviour_sequencing.h"
#include "script/binding/saturating_cast.h"

namespace {
// Narrows to float before scaling, so large values lose precision, and saturates instead of
// overflowing when the product does not fit in 64 bits.
int64_t ticks_of(double seconds) { return saturating_cast<int64_t>(static_cast<float>(seconds) * kTicksPerSecond); }
}  // namespace

// Must run before a slot is filled. The memset wipes what an earlier segment left there and clears
// the presence bytes of end, target, target_facing, event and rate_override, which append sets
// only in some cases.
void TimedSegment::init(void* owner_object) {
    std::memset(this, 0, sizeof(*this));
    start = -1;
    // A unit facing along +y: a playback, which brings no facing of its own, then samples its
    // root motion in the clip's own frame instead of collapsing every sample onto its origin.
    facing[1] = 1.0f;
    kind = 1;
    kind2 = 0;
    context = owner_object;
}

// Seconds of motion from the start. Either hold flag replaces the computed length with the fixed
// kHoldDuration, so callers that need the real length call clip_motion_duration themselves. The
// comparison turns negative and NaN results into 0.
float TimedSegment::duration() const {
    if (hold || hold_end) return kHoldDuration;
    const float d = clip_motion_duration(offset * kOffsetScale, length, speed, acceleration);
    return d > 0.0f ? d : 0.0f;
}

// Distance travelled by constant acceleration from the offset, divided by the length. With
// kPhaseOne at 1, length 2, speed 1 and no offset or acceleration, half a second after the start
// gives 0.25. The result can pass kPhaseOne, since nothing here clamps it from above.
float TimedSegment::phase_at(int64_t tick) const {
    if (length == 0.0f) return 0.0f;
    const float tau = static_cast<float>(static_cast<double>(tick - start) * kSecondsPerTick);
    const float g = kPhaseOne / length;
    const float base = offset * kOffsetScale * g * length;
    const float reach = (acceleration * kHalf * tau + speed) * tau + base;
    // Keeps the phase from falling below the starting one, as a negative speed or a tick before
    // the start would otherwise make it.
    return std::max(reach, base) * g;
}

// Places the root motion made since the start into the world by way of origin and facing. Before
// the start it returns false and leaves both outputs unwritten, so callers must test the result.
bool TimedSegment::sample(const RootMotionSource* source, float scale, int64_t tick, float position[2], float facing_out[2]) const {
    if (tick < start) return false;
    const float tau = static_cast<float>(static_cast<double>(tick - start) * kSecondsPerTick);
    // A zero length makes g zero, so both phases below are 0 and nothing is divided by zero.
    const float g = length != 0.0f ? kPhaseOne / length : 0.0f;
    const float base = offset * kOffsetScale * g * length;
    const float reach = (acceleration * kHalf * tau + speed) * tau + base;
    float d[2] = {0.0f, 0.0f};
    float angle = 0.0f;
    // The motion asked for runs from the starting phase to the current one, so an offset does not
    // shift the origin. Without a source, d and angle stay zero and the result is origin and
    // facing unchanged.
    if (source) source->blend_root_motion(layers, base * g, std::max(reach, base) * g, scale, d, &angle);
    const float fx = facing[0], fy = facing[1];
    const float theta = angle * kAngleScale;
    // Takes d[1] as forward along facing and d[0] as sideways. With facing (0, 1) d is added as it
    // is; with facing (1, 0) a d of (0, 1) moves the position by (1, 0). Facing must have unit
    // length, or the displacement is scaled with it.
    position[0] = fy * d[0] + fx * d[1] + origin[0];
    position[1] = fy * d[1] - fx * d[0] + origin[1];
    // Rotates facing by theta in radians: (0, 1) turned by a quarter circle becomes (-1, 0).
    facing_out[0] = fx * std::cos(theta) - fy * std::sin(theta);
    facing_out[1] = fy * std::cos(theta) + fx * std::sin(theta);
    return true;
}

void TimedSegmentList::init() {
    std::memset(static_cast<TimedSegmentListFields*>(this), 0, sizeof(TimedSegmentListFields));
    capacity = kCapacity;
}

// Empties the list by count alone; old segment bytes and end_tick stay. Since stopped is set,
// append returns at once until the flag is cleared.
void TimedSegmentList::reset() {
    owner = nullptr;
    count = 0;
    speed = 0.0f;
    has_event_tick = 0;
    stopped = 1;
}

// First tick no longer covered by segment i. The caller must pass a valid index, and the segments
// must be in start order because the next one's start limits this window.
int64_t TimedSegmentList::window_end(int32_t i) const {
    const TimedSegment& s = segments[i];
    float d = clip_motion_duration(s.offset * kOffsetScale, s.length, s.speed, s.acceleration);
    // Kind 2 stays active for its extra time after the motion, which lengthens the window but not
    // duration().
    if (s.kind == 2) d += s.extra * kOffsetScale;
    int64_t end = saturating_add(s.start, saturating_cast<int64_t>(std::max(d, 0.0f) * kTicksPerSecond));
    const bool last = i == count - 1;
    // A holding segment ignores its motion length and blend_out: it lasts until the next segment
    // starts, or without end when it is the last.
    if (s.hold) return last ? kNoEnd : segments[i + 1].start;
    // The window closes early by the blend-out. A segment from 0 with 1000 ticks of motion and a
    // blend_out worth 200 ticks ends at 800.
    end = saturating_sub(end, saturating_cast<int64_t>(s.blend_out * kBlendUnitTicks));
    // Trims overlaps and closes gaps of up to kSnapTicks. An end of 800 becomes 750 when the next
    // start is 750, and moves out to the next start when that lies no more than kSnapTicks later.
    if (!last && end >= segments[i + 1].start - kSnapTicks) end = segments[i + 1].start;
    return end;
}

// Windows include their start and exclude their end, so at a shared boundary the later segment
// wins. Of two segments with equal starts the first has an empty window. Gaps, and ticks outside
// all windows, give -1.
int32_t TimedSegmentList::active_index(int64_t tick) const {
    for (int32_t i = 0; i < count; ++i) {
        if (tick < segments[i].start) continue;
        if (tick < window_end(i)) return i;
    }
    return -1;
}

bool TimedSegmentList::sample(const RootMotionSource* source, float scale, int64_t tick, float out[4]) const {
    int32_t i = active_index(tick);
    // Windows exclude their end, so a query at exactly end_tick would find nothing; the last
    // segment answers it instead. In an empty list count - 1 is -1, which the next test rejects.
    if (i < 0 && tick == end_tick) i = count - 1;
    if (i < 0) return false;
    return segments[i].sample(source, scale, tick, out, out + 2);
}

// Closes the gap and keeps the order; with four segments, removing index 1 moves two. The index is
// not checked and must be below count. The ranges overlap, hence memmove.
void TimedSegmentList::remove_segment(int32_t i) {
    std::memmove(&segments[i], &segments[i + 1], sizeof(TimedSegment) * static_cast<size_t>(count - i - 1));
    --count;
}

// Establishes the order window_end and active_index depend on; append adds at the end without
// sorting. std::sort is not stable, so segments with equal starts may swap places.
void TimedSegmentList::sort_by_start() {
    std::sort(segments, segments + count, [](const TimedSegment& a, const TimedSegment& b) { return a.start < b.start; });
}

// Plans one clip as the new last segment. A nonzero mode copies timing from the request and uses a
// single layer; mode 0 also resolves rate, layers, facing and end pose. Both then share the event
// and end_tick steps. A null context or source is allowed and leaves lengths, events or motion at
// their defaults.
void TimedSegmentList::append(const PooledClip* request, const AnimationContext* context, void* owner_object,
                              const RootMotionSource* source) {
    if (stopped || !request) return;
    if (count >= kCapacity) return;  // a fifth clip plans nothing
    // The slot counts from here on, so the code below must not return before the segment is
    // complete.
    TimedSegment& s = segments[count++];
    s.init(owner_object);
    s.clip = StringPool::instance().intern(request->name);
    // The segment keeps a bare pointer to the interned name, which list_copy duplicates byte by
    // byte and destruct_list does not release.
    s.clip->length_word |= kNamePinnedFlag;
    const ClipTables* tables = context ? context->tables : nullptr;
    if (mode != 0) {
        anim_push_clip(&s.layers, hash_name_lower32(request->name), kPhaseOne);
        s.loops = 0;
        s.length = tables ? tables->clip_length(request->name) : 0.0f;
        s.start = request->start;
        s.hold = request->hold;
        s.speed = request->speed;
        s.offset = request->offset;
        s.extra = static_cast<float>(request->extra);
        s.blend_out = request->blend_out;
        s.acceleration = 0.0f;
        s.hold_end = 0;
        speed = 0.0f;
    } else {
        // A rate equal to kUnsetRate counts as not given: the context's default applies then, or 1
        // without a context.
        const float rate = request->has_rate && request->rate != kUnsetRate ? request->rate : (context ? context->default_rate : 1.0f);
        // Runs before the fields below are read, because prepare receives the request as writable
        // and may change it.
        if (request->animator) request->animator->prepare(const_cast<PooledClip*>(request), const_cast<AnimationContext*>(context), rate, request->start);
        s.request_value = request->extra_value;
        s.kind = request->kinds[0];
        s.kind2 = request->kinds[1];
        s.loops = request->animator && request->animator->loops(request) ? 1 : 0;
        if (request->has_rate) s.rate_override = OptionalFloat{request->rate, 1};
        s.layers = request->layers;
        bool marked = false;
        // One layer whose clip record has flag bit 0 set is enough. Without tables nothing is
        // marked, which also rules out hold below.
        for (int32_t k = 0; tables && k < s.layers.count && k < ClipLayerBlock::kMaxLayers; ++k)
            if (const ClipRecord* r = tables->find_record(s.layers.layers[k].clip_key); r && (r->flags & 1)) marked = true;
        s.length = s.layers.has_rate_a ? s.layers.rate_a : s.layers.rate_b;
        // The list's speed is the length of the layers' start displacement.
        float d[2] = {0.0f, 0.0f};
        if (source) source->start_displacement(s.layers, tables, d);
        speed = std::sqrt(d[0] * d[0] + d[1] * d[1]);
        s.start = request->start;
        s.origin[0] = request->start_position[0];
        s.origin[1] = request->start_position[1];
        s.hold = request->hold && marked;
        // At most one hold flag is set. If a request asks for both but no layer is marked, hold
        // stays 0 and hold_end becomes 1.
        s.hold_end = request->second_hold && !s.hold;
        s.speed = request->speed;
        s.offset = request->offset;
        s.extra = static_cast<float>(request->extra);
        s.blend_out = request->blend_out;
        s.flag = request->flag;
        s.acceleration = 0.0f;
        // The request gives the facing wanted at the end, so the starting one is found by rotating
        // it by the clip's turn between the start and end phases. The length test guards the
        // divisions below.
        if (request->derive_facing && !request->gives_end_position && s.length != 0.0f) {
            const float base = s.offset * kOffsetScale;
            const float tau = static_cast<float>(static_cast<double>(request->end - s.start) * kSecondsPerTick);
            const float p0 = std::clamp(base / s.length, 0.0f, kPhaseOne);
            // Acceleration is zero here, so speed times time is the whole distance. With length 2,
            // speed 1 and 3 seconds, the ratio 1.5 is clamped and the turn covers the clip up to
            // its end.
            const float p1 = std::clamp(std::max(base + s.speed * tau, base) / s.length, 0.0f, kPhaseOne);
            float turn[2] = {0.0f, 0.0f};
            float turn_angle = 0.0f;
            if (source) source->blend_root_motion(s.layers, p0, p1, rate, turn, &turn_angle);
            const float t = turn_angle * kEndTurnScale;
            s.facing[0] = request->end_facing[0] * std::cos(t) - request->end_facing[1] * std::sin(t);
            s.facing[1] = request->end_facing[1] * std::cos(t) + request->end_facing[0] * std::sin(t);
        } else {
            s.facing[0] = request->facing[0];
            s.facing[1] = request->facing[1];
        }
        if (request->has_end) {
            if (request->gives_end_position) {
                s.end = OptionalTick{request->end, 1};
                s.target = OptionalVec2{{request->end_position[0], request->end_position[1]}, 1};
                s.target_facing = OptionalVec2{{request->end_facing[0], request->end_facing[1]}, 1};
            } else {
                int64_t end = request->end;
                const float d2 = clip_motion_duration(s.offset * kOffsetScale, s.length, s.speed, s.acceleration);
                const int64_t motion_end = saturating_add(s.start, saturating_cast<int64_t>(std::max(d2, 0.0f) * kTicksPerSecond));
                // Without a hold the end is no later than the moment the motion runs out. A start
                // of 1000 with 500 ticks of motion and a requested end of 2000 gives 1500; a
                // holding segment keeps 2000.
                if (motion_end < end && !s.hold && !s.hold_end) end = motion_end;
                float pos[2], face[2];
                // Needs the origin and facing set above. An end before the start makes sample
                // fail, and end, target and target_facing then stay absent.
                if (s.sample(source, 1.0f, end, pos, face)) {
                    s.end = OptionalTick{end, 1};
                    s.target = OptionalVec2{{pos[0], pos[1]}, 1};
                    s.target_facing = OptionalVec2{{face[0], face[1]}, 1};
                }
            }
        }
    }
    // Timing events of the first layer's clip.
    has_event_tick = 0;
    const ClipRecord* record = tables && s.layers.count > 0 ? tables->find_record(s.layers.layers[0].clip_key) : nullptr;
    float time = 0.0f;
    // Clip time is divided by speed to get playing time: an event at 0.6 seconds at speed 2 falls
    // 0.3 seconds after the start. The list holds one such tick, that of the latest append, while
    // the second event is stored in its segment.
    if (record && s.speed != 0.0f && record->find_event(hash_name32(kFirstTimingEvent), &time)) {
        has_event_tick = 1;
        event_tick = s.start + ticks_of(time / s.speed);
    }
    if (record && s.speed != 0.0f && record->find_event(hash_name32(kSecondTimingEvent), &time))
        s.event = OptionalTick{s.start + ticks_of(time / s.speed), 1};
    const TimedSegment& last = segments[count - 1];
    // Counts the motion only, without extra or blend_out, so it can differ from the last
    // window_end.
    end_tick = (last.hold || last.hold_end)
                   ? kNoEnd
                   : saturating_add(last.start, saturating_cast<int64_t>(last.duration() * kTicksPerSecond));
}

// ---------------------------------------------------------------------------------------------
// Script classes.

LuaBoundClass g_timed_segment_list_class;
LuaBoundClass g_timed_segment_class;
LuaBoundClass g_timed_segment_mode_class;

namespace {

TimedSegmentList* list_self(lua_State* L) { return lua_self<TimedSegmentList>(L, g_timed_segment_list_class); }
void push_tick(lua_State* L, int64_t tick) {
    Int64Value v{tick};
    g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, &v);
}

int list_reset(lua_State* L) {
    list_self(L)->reset();
    return 0;
}
int list_size(lua_State* L) {
    list_self(L);
    lua_pushinteger(L, 1120);
    return 1;
}
// Gives the earliest start only while the segments are in start order; an empty list gives nil.
int list_first_start(lua_State* L) {
    TimedSegmentList* list = list_self(L);
    if (list->count > 0)
        push_tick(L, list->segments[0].start);
    else
        lua_pushnil(L);
    return 1;
}
int list_end_tick(lua_State* L) {
    push_tick(L, list_self(L)->end_tick);
    return 1;
}
int list_count(lua_State* L) {
    lua_pushinteger(L, list_self(L)->count);
    return 1;
}
// A byte copy is enough because the list and its segments hold plain values and bare pointers; the
// copy shares owner, contexts and clip names with the original. A member that owns memory would
// break this.
int list_copy(lua_State* L) {
    TimedSegmentList* list = list_self(L);
    void* memory = LuaBinding::new_instance(L, &g_timed_segment_list_class.descriptor, sizeof(TimedSegmentList), 0);
    std::memcpy(memory, static_cast<const void*>(list), sizeof(TimedSegmentList));
    return 1;
}
// The index counts from 0, unlike Lua arrays. Besides a bad index, a segment without a known end
// gives nil, as those planned in a nonzero mode do.
int list_segment_end(lua_State* L) {
    TimedSegmentList* list = list_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (list->valid_index(i) && list->segments[i].end.present)
        push_tick(L, list->segments[i].end.value);
    else
        lua_pushnil(L);
    return 1;
}
int list_segment_target(lua_State* L) {
    TimedSegmentList* list = list_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (list->valid_index(i) && list->segments[i].target.present)
        g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, list->segments[i].target.value);
    else
        lua_pushnil(L);
    return 1;
}
// segment_clip_name(i, table): the name of segment i's clip key in the engine's id-to-name table.
int list_segment_clip_name(lua_State* L) {
    TimedSegmentList* list = list_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    const auto* table = static_cast<const IdToNameTable*>(LuaBinding::to_native(L, &g_id_to_name_table_class.descriptor, 3, nullptr));
    const char* name = list->clip_name(i, table);
    if (name)
        lua_pushstring(L, name);
    else
        lua_pushnil(L);
    return 1;
}
// owner: the script-bound game object the list plans for (nil for none).
int set_owner(lua_State* L, int arg, void* field) {
    *static_cast<void**>(field) = lua_opt_bound_object(L, arg);
    return 0;
}
int push_owner(lua_State* L, const void* field) {
    LuaBinding::push_bound(static_cast<ScriptBoundObject*>(*static_cast<void* const*>(field)), L);
    return 1;
}
void list_members(LuaClassBuilder& b) { b.add_member("owner", offsetof(TimedSegmentList, owner), set_owner, push_owner); }
int list_segment(lua_State* L) {
    TimedSegmentList* list = list_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    LuaBinding::push_object(L, &g_timed_segment_class.descriptor, list->valid_index(i) ? &list->segments[i] : nullptr);
    return 1;
}
// Mode 2 reports inactive even when segments are present.
int list_active(lua_State* L) {
    TimedSegmentList* list = list_self(L);
    lua_pushboolean(L, list->mode != 2 && list->count > 0);
    return 1;
}
// sample(source, scale, tick): without a root-motion source the segments stand still.
int list_sample(lua_State* L) {
    TimedSegmentList* list = list_self(L);
    const auto* source = lua_isnoneornil(L, 2) ? nullptr
                                               : static_cast<const RootMotionSource*>(LuaBinding::to_native(
                                                     L, &g_root_motion_source_class.descriptor, 2, nullptr));
    const float scale = static_cast<float>(luaL_checknumber(L, 3));
    const int64_t tick = lua_check_int64(L, 4);
    float out[4];
    if (!list->sample(source, scale, tick, out)) {
        lua_pushnil(L);
        return 1;
    }
    // Position is in the first two components and facing in the last two.
    Float4ValueA v{out[0], out[1], out[2], out[3]};
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &v);
}

void construct_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) TimedSegmentList(); }
// Frees nothing, since the segments only point to their clips and contexts.
void destruct_list(LuaClassDescriptor*, void* object) { static_cast<TimedSegmentList*>(object)->count = 0; }

constexpr LuaMethod kListMethods[] = {{"reset", list_reset},           {"size", list_size},
                                      {"first_start", list_first_start}, {"end_tick", list_end_tick},
                                      {"count", list_count},           {"copy", list_copy},
                                      {"segment_end", list_segment_end}, {"segment_target", list_segment_target},
                                      {"segment_clip_name", list_segment_clip_name},
                                      {"segment", list_segment},       {"sample", list_sample}};
constexpr LuaProperty kListProperties[] = {{"active", list_active, nullptr}};

const LuaClassSpec kListSpec{.name = "TimedSegmentList",
                             .bound = &g_timed_segment_list_class,
                             .storage = kLuaStorageObject,
                             .alignment = 16,
                             .size_of = lua_size_of<TimedSegmentList>,
                             .construct = construct_list,
                             .destruct = destruct_list,
                             .methods = kListMethods,
                             .properties = kListProperties,
                             .members = list_members};
LUA_REGISTER_CLASS(kListSpec);

// Everything is read-only to scripts: append derives end, target and the list's end_tick from
// these values together, and a changed one would no longer match the rest.
void segment_members(LuaClassBuilder& b) {
    b.add_tick_field_readonly("start", offsetof(TimedSegment, start))
        .add_vec2_field_readonly("origin", offsetof(TimedSegment, origin))
        .add_vec2_field_readonly("facing", offsetof(TimedSegment, facing))
        .add_optional_tick_readonly("end", offsetof(TimedSegment, end))
        .add_optional_vec2_readonly("target", offsetof(TimedSegment, target))
        .add_optional_vec2_readonly("target_facing", offsetof(TimedSegment, target_facing))
        .field_readonly("kind", &TimedSegment::kind)
        .field_readonly("clip", &TimedSegment::clip)
        .add_bool_field_readonly("loops", offsetof(TimedSegment, loops))
        .add_bool_field_readonly("hold", offsetof(TimedSegment, hold))
        .field_readonly("speed", &TimedSegment::speed)
        .field_readonly("acceleration", &TimedSegment::acceleration)
        .field_readonly("offset", &TimedSegment::offset)
        .field_readonly("extra", &TimedSegment::extra)
        .field_readonly("blend_out", &TimedSegment::blend_out)
        .field_readonly("length", &TimedSegment::length)
        .add_bool_field_readonly("flag", offsetof(TimedSegment, flag))
        .add_optional_tick_readonly("event", offsetof(TimedSegment, event))
        .add_bool_field_readonly("hold_end", offsetof(TimedSegment, hold_end));
}
const LuaClassSpec kSegmentSpec{.name = "TimedSegment",
                                .bound = &g_timed_segment_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .members = segment_members};
LUA_REGISTER_CLASS(kSegmentSpec);

// The values are those append tests: 0 takes the full planning branch and is the default, 1 the
// short one.
const LuaEnumValue kModes[] = {{"requests", 0}, {"playbacks", 1}};
const LuaClassSpec kModeSpec{.name = "TimedSegmentMode", .bound = &g_timed_segment_mode_class, .storage = kLuaStorageEnum,
                             .alignment = 4, .enum_values = kModes, .enum_default = &kModes[0]};
LUA_REGISTER_CLASS(kModeSpec);

}  // namespace
