// The swipe recognizer and its script classes.
#include "script/binding/swipe.h"

#include <cmath>
#include <cstring>

LuaBoundClass g_swipe_sample_class;
LuaBoundClass g_swipe_kind_class;
LuaBoundClass g_swipe_recognizer_class;

namespace {

// Shared by all recognizers. While either size is not positive, finish_track divides by
// kSwipeViewFallback instead, which makes screen velocities equal to plain velocities.
float g_view_width = 0.0f;
float g_view_height = 0.0f;

float length2(float x, float y) { return std::sqrt(x * x + y * y); }

// Angle in degrees between two vectors of positive length.
float angle_between(float ax, float ay, float bx, float by) {
    const float la = length2(ax, ay), lb = length2(bx, by);
    float c = (ax * bx + ay * by) / (la * lb);
    // Rounding can push the cosine of nearly parallel vectors just past 1, where acos gives NaN. A
    // NaN angle would pass the callers' "greater than" tests as if the turn were small.
    c = std::fmax(-1.0f, std::fmin(1.0f, c));
    return std::acos(c) * kSwipeDegreesPerRadian;
}

}  // namespace

void set_swipe_view_size(float width, float height) {
    g_view_width = width;
    g_view_height = height;
}

SwipeSample SwipeSample::none() {
    SwipeSample s{};
    s.id = -1;
    return s;
}

SwipeRecognizer::SwipeRecognizer() {
    for (DynArray12& t : tracks) t.init(-1);
    for (SwipeSample& s : samples) s = SwipeSample::none();
    // The speed limits hold squares, so a maximum of -1 is below any real speed and match refuses
    // the kind until a script sets max_speed.
    for (SwipeKindConfig& k : kinds) k = {{0.0f, 0.0f}, 0.0f, -1.0f, -1.0f, 1};
}

SwipeRecognizer::~SwipeRecognizer() {
    for (DynArray12& t : tracks) t.release();
}

// Forgets samples and collected points but keeps the kinds, the limits and `now`. Sample ids start
// over, so the next finished track in a slot gets id 0.
void SwipeRecognizer::reset() {
    for (SwipeSample& s : samples) s = SwipeSample::none();
    for (DynArray12& t : tracks) {
        if (t.capacity < 0) t.capacity = 0;
        t.count = 0;
    }
}

void SwipeRecognizer::add_point(int32_t slot, float x, float y, float dt) {
    if (slot < 0 || slot >= kSwipeSlots) return;
    DynArray12& track = tracks[slot];
    const int32_t n = track.count;
    // The second point decides whether the movement is fast enough to be a swipe. From (0, 0) to
    // (3, 4) in 0.5 s is a length of 5 and a speed of 10.
    if (n == 1) {
        const SwipePoint& first = track.as<SwipePoint>(0);
        const float speed = length2(x - first.x, y - first.y) * (1.0f / dt);
        // Emptying the track does not lose the new point: the push at the end makes it the first
        // point of a fresh track.
        if (speed < min_start_speed) track.count = 0;
    } else if (n > 1) {
        const SwipePoint& last = track.as<SwipePoint>(n - 1);
        const SwipePoint& before = track.as<SwipePoint>(n - 2);
        const float ax = x - last.x, ay = y - last.y;
        const float bx = last.x - before.x, by = last.y - before.y;
        // A segment of zero length has no direction, so a resting contact does not break the
        // track. With the default limit of 45 degrees, a move of (1, 0) followed by (0, 1) turns
        // by 90 and restarts it.
        if (length2(ax, ay) > 0.0f && length2(bx, by) > 0.0f && angle_between(ax, ay, bx, by) > max_turn)
            track.count = 0;
    }
    track.push(SwipePoint{x, y, dt});
}

void SwipeRecognizer::finish_track(int32_t slot) {
    if (slot < 0 || slot >= kSwipeSlots) return;
    DynArray12& track = tracks[slot];
    SwipeSample s = SwipeSample::none();
    // The id counts the tracks finished in this slot, going from -1 to 0 on the first one, so a
    // reader can tell a new sample from an old one. It rises even when the track is too short to
    // give a velocity; such a sample keeps zero velocity, which match refuses.
    s.id = samples[slot].id + 1;
    s.time = now;
    const int32_t n = track.count;
    if (n >= 2) {
        const SwipePoint* p = &track.as<SwipePoint>(0);
        s.start = {p[0].x, p[0].y};
        s.end = {p[n - 1].x, p[n - 1].y};
        const bool have_view = g_view_width > 0.0f && g_view_height > 0.0f;
        const float w = have_view ? g_view_width : kSwipeViewFallback;
        const float h = have_view ? g_view_height : kSwipeViewFallback;

        // The velocity comes from the last part of the track only. Seven points give 3 recent
        // points and so 2 segments; two or three points would give 1, which is raised to 2 so that
        // at least one segment remains.
        int32_t recent = static_cast<int32_t>(static_cast<float>(n) * kSwipeRecentFraction);
        if (recent < 2) recent = 2;
        const int32_t m = recent - 1;  // segments in the recent window
        float path = 0.0f, sx = 0.0f, sy = 0.0f, t = 0.0f;
        for (int32_t k = n - m; k < n; ++k) {
            const float dx = p[k].x - p[k - 1].x, dy = p[k].y - p[k - 1].y;
            path += length2(dx, dy);
            sx += dx;
            sy += dy;
            t += p[k].dt;
        }
        // Without movement, or without elapsed time, the speed fields stay 0.
        if ((sx != 0.0f || sy != 0.0f) && t > 0.0f) {
            const float l = length2(sx, sy);
            // The speed uses the travelled path while the direction uses the net displacement.
            // Segments (3, 0) and (0, 4) lasting 0.5 each give a path of 7 and a speed of 7 along
            // (3, 4), so the velocity is (4.2, 5.6).
            const float speed = path / t;
            s.velocity = {speed * sx / l, speed * sy / l};
            s.screen_velocity = {s.velocity.x / w, s.velocity.y / h};
            float screen_path = 0.0f, total_dt = 0.0f;
            // The mean covers the whole track, unlike the velocity. It starts at point 1 because
            // point 0 has no segment leading to it, and its dt is left out for the same reason.
            for (int32_t k = 1; k < n; ++k) {
                const float dx = (p[k].x - p[k - 1].x) / w, dy = (p[k].y - p[k - 1].y) / h;
                screen_path += length2(dx, dy);
                total_dt += p[k].dt;
            }
            s.mean_screen_speed = total_dt > 0.0f ? screen_path / total_dt : 0.0f;
            float deviation = 0.0f, speed_sum = 0.0f;
            for (int32_t k = 1; k < n; ++k) {
                // A segment without elapsed time has no usable speed and would mean a division by
                // zero.
                if (!(p[k].dt > 0.0f)) continue;
                const float sk = length2(p[k].x - p[k - 1].x, p[k].y - p[k - 1].y) / p[k].dt;
                deviation += std::fabs(s.mean_screen_speed - sk);
                speed_sum += sk;
            }
            s.speed_variation = speed_sum > 0.0f ? deviation / speed_sum : 0.0f;
        }
    }
    samples[slot] = s;
    // The empty track also tells match that this contact has ended.
    track.count = 0;
}

// Tests the samples of slots 0 to contacts - 1 against the kind and averages them when every one
// passes. The result of a failed test is the empty sample with valid false. Nothing is consumed,
// so asking again with the same `now` and unchanged tracks gives the same answer.
SwipeMatch SwipeRecognizer::match(int32_t kind) const {
    SwipeMatch none{SwipeSample::none(), false};
    if (kind < 0 || kind >= kSwipeKindCount) return none;
    const SwipeKindConfig& k = kinds[kind];
    const int32_t c = k.contacts;
    // A script may configure any contact count; one outside 1 to 4 would read past the sample
    // slots, so such a kind simply does not match.
    if (c <= 0 || c > kSwipeSlots) return none;
    float earliest = samples[0].time, latest = samples[0].time;
    const bool any_direction = k.direction.x == 0.0f && k.direction.y == 0.0f;
    for (int32_t i = 0; i < c; ++i) {
        const SwipeSample& s = samples[i];
        earliest = std::fmin(earliest, s.time);
        latest = std::fmax(latest, s.time);
        // The spread between the first and last finish may not exceed the window: with 0.1,
        // samples at 1.00 and 1.05 belong together, while 1.00 and 1.20 do not.
        if (latest - earliest > time_window) return none;
        // Also keeps the precondition of angle_between, which divides by the vector's length.
        if (!(length2(s.velocity.x, s.velocity.y) > 0.0f)) return none;
        if (!any_direction &&
            angle_between(s.velocity.x, s.velocity.y, k.direction.x, k.direction.y) > k.max_angle)
            return none;
        const float speed_sq = s.screen_velocity.x * s.screen_velocity.x + s.screen_velocity.y * s.screen_velocity.y;
        // Both sides are squares, which spares a root. The negated form also refuses a NaN speed.
        if (!(speed_sq >= k.min_speed_sq && speed_sq <= k.max_speed_sq)) return none;
    }
    // Equality with `now` limits a match to the time step in which the last contact finished; once
    // `now` moves on, the old samples no longer report the gesture.
    if (tracks[c - 1].count != 0 || latest != now) return none;
    SwipeMatch result{SwipeSample::none(), true};
    SwipeSample& r = result.sample;
    r.start = samples[0].start;
    r.end = samples[0].end;
    for (int32_t i = 0; i < c; ++i) {
        const SwipeSample& s = samples[i];
        r.velocity.x += s.velocity.x;
        r.velocity.y += s.velocity.y;
        r.screen_velocity.x += s.screen_velocity.x;
        r.screen_velocity.y += s.screen_velocity.y;
        r.mean_screen_speed += s.mean_screen_speed;
        r.speed_variation += s.speed_variation;
    }
    // Velocities and speeds are averaged over the contacts, while start and end stay those of slot
    // 0. The id of the result remains -1.
    const float inv = 1.0f / static_cast<float>(c);
    r.velocity = {r.velocity.x * inv, r.velocity.y * inv};
    r.screen_velocity = {r.screen_velocity.x * inv, r.screen_velocity.y * inv};
    r.mean_screen_speed *= inv;
    r.speed_variation *= inv;
    r.time = latest;
    return result;
}

void SwipeRecognizer::configure_entry(lua_State* L) {
    // The positions are fixed as absolute indexes because the field reads below push further
    // values.
    const int key = lua_gettop(L) - 1;
    const int value = key + 1;
    int32_t kind = 0;
    g_swipe_kind_class.descriptor.to_native(L, &g_swipe_kind_class.descriptor, key, &kind);
    // This check must come before `kinds` is indexed, as the number comes from a script.
    if (kind < 0 || kind >= kSwipeKindCount) luaL_argerror(L, key, "swipe kind out of range");
    luaL_checktype(L, value, LUA_TTABLE);
    SwipeKindConfig& k = kinds[kind];

    lua_getfield(L, value, "direction");
    if (lua_isnil(L, -1)) {
        // A missing direction resets the kind to any direction, whereas the other missing fields
        // keep their earlier settings.
        k.direction = {0.0f, 0.0f};
    } else {
        // The vector is copied out before the pop, while the script value it was read from is
        // still on the stack.
        k.direction = *static_cast<Float2ValueA*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, lua_gettop(L), nullptr));
    }
    lua_pop(L, 1);
    auto read_number = [&](const char* name, float* out, bool squared) {
        lua_getfield(L, value, name);
        if (!lua_isnil(L, -1)) {
            // Speeds are stored squared to suit the comparison in match: a min_speed of 2 becomes
            // 4.
            const float v = static_cast<float>(luaL_checknumber(L, lua_gettop(L)));
            *out = squared ? v * v : v;
        }
        lua_pop(L, 1);
    };
    read_number("max_angle", &k.max_angle, false);
    read_number("min_speed", &k.min_speed_sq, true);
    read_number("max_speed", &k.max_speed_sq, true);
    lua_getfield(L, value, "contacts");
    if (!lua_isnil(L, -1)) k.contacts = lua_check_int32(L, lua_gettop(L));
    lua_pop(L, 1);
}

void SwipeRecognizer::configure(const LuaStackRef& ref) {
    lua_State* L = ref.state;
    const int table = lua_absindex_compat(L, ref.index);
    const int top = lua_gettop(L);
    // configure_entry reads the key and the value on top of the stack.
    lua_for_each_pair(L, table, [&](int key, int value) {
        // Copies are pushed so the key and value lie on top in the order configure_entry expects;
        // lua_for_each_pair drops them after the visit.
        lua_pushvalue(L, key);
        lua_pushvalue(L, value);
        configure_entry(L);
    });
    lua_settop(L, top);
}

// ---------------------------------------------------------------------------------------------
// Script classes.

namespace {

// A sample created without a source starts as the empty one with id -1, not as all zeros, since 0
// is the id of a real first sample.
void sample_default(uintptr_t, void* object) { *static_cast<SwipeSample*>(object) = SwipeSample::none(); }

// Scripts see these fields by name; `time` is not among them and serves only the matching.
void sample_members(LuaClassBuilder& b) {
    b.field("id", &SwipeSample::id)
        .add_value_field<g_float2_value_class>("start", offsetof(SwipeSample, start))
        .add_value_field<g_float2_value_class>("end", offsetof(SwipeSample, end))
        .add_value_field<g_float2_value_class>("velocity", offsetof(SwipeSample, velocity))
        .add_value_field<g_float2_value_class>("screen_velocity", offsetof(SwipeSample, screen_velocity))
        .field("mean_screen_speed", &SwipeSample::mean_screen_speed)
        .field("speed_variation", &SwipeSample::speed_variation);
}

SwipeRecognizer* recognizer_self(lua_State* L) { return lua_self<SwipeRecognizer>(L, g_swipe_recognizer_class); }

// sample(slot): the sample of contact slot 0 to 3, as a copy.
int recognizer_sample(lua_State* L) {
    SwipeRecognizer* r = recognizer_self(L);
    const lua_Integer slot = luaL_checkinteger(L, 2);
    if (slot < 0 || slot >= kSwipeSlots) luaL_argerror(L, 2, "slot out of range (0 to 3)");
    return g_swipe_sample_class.descriptor.push(L, &g_swipe_sample_class.descriptor, &r->samples[slot]);
}

int recognizer_configure(lua_State* L) {
    SwipeRecognizer* r = recognizer_self(L);
    // Index 2 is the first argument after the recognizer itself.
    r->configure(LuaStackRef{L, 2});
    return 0;
}

#define SWIPE_KIND_VALUE(value, name) {name, value},
// The list in the header supplies both names and numbers, and each number is an index into the
// recognizer's `kinds`. A new kind needs an entry there and a larger kSwipeKindCount, which the
// assertion below compares.
const LuaEnumValue kSwipeKinds[] = {SWIPE_KIND_LIST(SWIPE_KIND_VALUE)};
#undef SWIPE_KIND_VALUE
static_assert(sizeof kSwipeKinds / sizeof kSwipeKinds[0] == kSwipeKindCount);

const LuaMethod kRecognizerMethods[] = {{"sample", recognizer_sample}, {"configure", recognizer_configure}};

const LuaClassSpec kSwipeSampleSpec{.name = "SwipeSample", .bound = &g_swipe_sample_class,
                                    .storage = kLuaStorageObject, .alignment = 4,
                                    .to_native = lua_value_to_native<SwipeSample>,
                                    .push = lua_value_push<SwipeSample>, .init_default = sample_default,
                                    .value_size = sizeof(SwipeSample), .members = sample_members};
const LuaClassSpec kSwipeKindSpec{.name = "SwipeKind", .bound = &g_swipe_kind_class, .storage = kLuaStorageEnum,
                                  .alignment = 4, .enum_values = kSwipeKinds};
const LuaClassSpec kSwipeRecognizerSpec{.name = "SwipeRecognizer", .bound = &g_swipe_recognizer_class,
                                        .storage = kLuaStorageObject, .alignment = 8,
                                        .methods = kRecognizerMethods};

LUA_REGISTER_CLASS(kSwipeSampleSpec);
LUA_REGISTER_CLASS(kSwipeKindSpec);
LUA_REGISTER_CLASS(kSwipeRecognizerSpec);

}  // namespace
