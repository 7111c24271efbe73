// Trial recordings, setups, worlds and their manager, with their script classes.
#include "game/sim/trial_world.h"

#include <cstring>
#include <new>

#include "script/binding/heap.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

// ---------------------------------------------------------------------------------------------
// Recordings

TrialRecording* TrialRecording::create() {
    void* block = engine_heap().allocate(sizeof(TrialRecording), 16);
    if (!block) return nullptr;
    auto* r = static_cast<TrialRecording*>(block);
    // The block is zeroed before the header is written. In the other order the mask would be wiped
    // to 0 and slot would send every sample to entry 0.
    std::memset(block, 0, sizeof(TrialRecording));
    r->init_header();
    return r;
}

void TrialRecording::destroy(TrialRecording* r) {
    if (r) engine_heap().free(r);
}

void TrialRecording::init_header() {
    capacity = kCapacity;
    // A mask works as a remainder only because the capacity is a power of two: index 300 & 255 is
    // slot 44.
    mask = kCapacity - 1;
    reserved_a = 0;
    first = 0;
    end = 0;
    // With first at 0, a last of -1 makes is_empty true and lets the first append take index 0.
    last = -1;
    reserved_b = 0;
    // Byte offsets are counted from the start of the recording, 56 for ticks up to 8248 for flags;
    // the header's static_asserts pin the array positions.
    tick_offset = static_cast<int32_t>(offsetof(TrialRecording, ticks));
    a_offset = static_cast<int32_t>(offsetof(TrialRecording, array_a));
    position_offset = static_cast<int32_t>(offsetof(TrialRecording, positions));
    height_offset = static_cast<int32_t>(offsetof(TrialRecording, heights));
    d_offset = static_cast<int32_t>(offsetof(TrialRecording, array_d));
    flag_offset = static_cast<int32_t>(offsetof(TrialRecording, flags));
    total_size = static_cast<int32_t>(sizeof(TrialRecording));
}

void TrialRecording::reset(float time_value) {
    // Copies the float's bits into the integer word; an assignment would convert the value and cut
    // off its fraction. Old samples stay in the arrays, but the reset indices put them out of
    // reach.
    std::memcpy(&reserved_a, &time_value, sizeof reserved_a);
    first = 0;
    end = 0;
    last = -1;
}

void TrialRecording::position_at(int32_t i, float out[4]) const {
    const int32_t s = slot(i);
    out[0] = positions[s][0];
    out[1] = heights[s];
    out[2] = positions[s][1];
    out[3] = 0.0f;
}

void TrialRecording::append(int64_t tick, float x, float y, float z, uint8_t flag) {
    // Indices keep counting up and only slot wraps them. Ticks must be appended in ascending
    // order, since first_at_or_after does a binary search over them and nothing here sorts or
    // checks.
    const int32_t i = last + 1;
    const int32_t s = slot(i);
    ticks[s] = tick;
    array_a[s] = 0;
    positions[s][0] = x;
    positions[s][1] = z;
    heights[s] = y;
    array_d[s] = 0;
    flags[s] = flag;
    // Index 256 has just overwritten slot 0, the place of sample 0. As 256 - 0 reaches the
    // capacity, first moves to 1, and the kept range 1 to 256 again holds 256 samples.
    last = i;
    end = i + 1;
    if (last - first >= capacity) first = last - capacity + 1;
}

int32_t TrialRecording::first_at_or_after(int64_t tick, int32_t from, int32_t to) const {
    // The search range excludes hi, so to + 1 can come out as "none". For ticks 10, 20, 30 at
    // indices 0 to 2, tick 25 raises lo to 2 and then lowers hi to 2, giving index 2; tick 31
    // gives 3.
    int32_t lo = from, hi = to + 1;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (tick_at(mid) < tick) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

bool TrialRecording::search_tick_from(int64_t tick, int64_t* found) const {
    if (is_empty()) return false;
    // The binary search skips the samples that are too early, then a linear walk looks for the
    // event flag. If every sample is earlier, i starts at last + 1 and the loop does not run;
    // found is then left untouched.
    for (int32_t i = first_at_or_after(tick, first, last); i <= last; ++i)
        if (flags[slot(i)] & kRecordingEventFlag) {
            *found = tick_at(i);
            return true;
        }
    return false;
}

bool TrialRecording::search_from(int64_t tick, float out[4]) const {
    if (is_empty()) return false;
    // This is the same walk as in search_tick_from, so both report the same sample for the same
    // tick.
    for (int32_t i = first_at_or_after(tick, first, last); i <= last; ++i)
        if (flags[slot(i)] & kRecordingEventFlag) {
            position_at(i, out);
            return true;
        }
    return false;
}

bool TrialRecording::window_search(int32_t from, int32_t to, const float wa[4], const float wb[4], float out[4]) const {
    // Clamping keeps the scan on samples still in the ring. A range wholly outside it, or an empty
    // recording, ends with from above to and returns false.
    if (from < first) from = first;
    if (to > last) to = last;
    // Sorting each axis lets the two corners come in either order. Only components 0 and 2 are
    // used, so height plays no part in the test.
    const float x0 = wa[0] < wb[0] ? wa[0] : wb[0], x1 = wa[0] < wb[0] ? wb[0] : wa[0];
    const float z0 = wa[2] < wb[2] ? wa[2] : wb[2], z1 = wa[2] < wb[2] ? wb[2] : wa[2];
    for (int32_t i = from; i <= to; ++i) {
        const int32_t s = slot(i);
        const float x = positions[s][0], z = positions[s][1];
        if (x >= x0 && x <= x1 && z >= z0 && z <= z1) {
            position_at(i, out);
            return true;
        }
    }
    return false;
}

bool TrialRecording::value_at(int64_t tick, float out[4]) const {
    if (is_empty()) return false;
    const int32_t i = first_at_or_after(tick, first, last);
    if (i > last) {
        position_at(last, out);
        return true;
    }
    // The first sample has no kept predecessor, so this case must return before i - 1 is read
    // below. It also holds the first position for earlier ticks.
    if (i == first || tick_at(i) == tick) {
        position_at(i, out);
        return true;
    }
    float a[4], b[4];
    position_at(i - 1, a);
    position_at(i, b);
    const int64_t t0 = tick_at(i - 1), t1 = tick_at(i);
    // Here t0 < tick < t1 holds, so the divisor is not zero. The differences are taken as integers
    // first, which keeps precision for large ticks. With ticks 100 and 110, tick 104 gives 0.4,
    // and x going from 2 to 7 becomes 4.
    const float f = static_cast<float>(static_cast<double>(tick - t0) / static_cast<double>(t1 - t0));
    for (int k = 0; k < 4; ++k) out[k] = a[k] + (b[k] - a[k]) * f;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Setups, worlds and the manager

bool TrialSetup::add(int64_t tick_offset, float x, float y, float z, uint8_t flag) {
    if (count < 0 || count >= kCapacity) return false;
    samples[count++] = {tick_offset, x, y, z, flag};
    return true;
}

TrialWorld::TrialWorld(int32_t value, uint8_t flag, NameHandle* name) : value_(value), flag_(flag), name_(name) {
    grid_.construct();
    std::memset(spare_, 0, sizeof spare_);
}

TrialWorld::~TrialWorld() {
    // The manager holds a plain pointer to this world and would go on advancing it after
    // destruction.
    if (manager_) manager_->remove(this);
    // The constructor stored the handle without adding a reference, so the world gives up the one
    // it was handed.
    name_release(name_);
    name_ = nullptr;
}

void TrialWorld::start(const TrialSetup& setup, const void*, TrialRecording* recording, const QuantizedGrid* grid,
                       int32_t mode) {
    setup_ = setup;
    // advance uses this count as its bound on samples, so a count out of range is treated as an
    // empty setup.
    if (setup_.count < 0 || setup_.count > TrialSetup::kCapacity) setup_.count = 0;
    recording_ = recording;
    // Without a grid the world keeps the one it already has, from construction or an earlier
    // start.
    if (grid) grid_.copy(*grid);
    mode_ = mode;
    next_sample_ = 0;
    // The end tick begins at the start tick, so until set_end_tick raises it, advance writes only
    // samples with an offset of 0 or less. A value set before start is lost.
    end_tick_ = setup.start_tick;
}

void TrialWorld::advance(int64_t now) {
    if (!recording_) return;
    // With start 1000, end 1060 and offsets 0, 30 and 90, a now of 1045 writes two samples. A now
    // of 2000 is cut to 1060, so the third, at 1090, stays unwritten.
    const int64_t until = now < end_tick_ ? now : end_tick_;
    while (next_sample_ < setup_.count) {
        const TrialSetup::Sample& s = setup_.samples[next_sample_];
        const int64_t tick = setup_.start_tick + s.tick_offset;
        // Stops at the first sample not yet due, so the setup must list its samples in time order:
        // an early one placed behind a late one waits for it. next_sample_ keeps the place between
        // calls, so no sample is written twice.
        if (tick > until) break;
        recording_->append(tick, s.x, s.y, s.z, s.flag);
        ++next_sample_;
    }
}

TrialWorldManager::~TrialWorldManager() {
    // Clearing the back pointers keeps the destructor of a world that lives longer from calling
    // remove on a manager that is gone.
    for (int32_t i = 0; i < count; ++i)
        if (worlds[i]) worlds[i]->manager_ = nullptr;
    count = 0;
}

bool TrialWorldManager::add(TrialWorld* world) {
    if (!world || world->manager_ || count >= kCapacity) return false;
    worlds[count++] = world;
    world->manager_ = this;
    return true;
}

void TrialWorldManager::remove(TrialWorld* world) {
    if (!world || world->manager_ != this) return;
    for (int32_t i = 0; i < count; ++i)
        if (worlds[i] == world) {
            // Closes the gap and keeps the order of the rest: removing index 1 of 4 moves 4 - 1 -
            // 1 = 2 pointers.
            std::memmove(&worlds[i], &worlds[i + 1], sizeof(TrialWorld*) * static_cast<size_t>(count - i - 1));
            worlds[--count] = nullptr;
            break;
        }
    world->manager_ = nullptr;
}

bool TrialWorldManager::contains(const TrialWorld* world) const {
    for (int32_t i = 0; i < count; ++i)
        if (worlds[i] == world) return true;
    return false;
}

void TrialWorldManager::advance(int64_t now) {
    for (int32_t i = 0; i < count; ++i) worlds[i]->advance(now);
}

// ---------------------------------------------------------------------------------------------
// Script classes

LuaBoundClass g_trial_recording_class;
LuaBoundClass g_trial_setup_class;
LuaBoundClass g_trial_world_manager_class;

namespace {

TrialRecording* recording_self(lua_State* L) { return lua_self<TrialRecording>(L, g_trial_recording_class); }

int recording_count(lua_State* L) {
    const TrialRecording* r = recording_self(L);
    lua_pushinteger(L, r->is_empty() ? 0 : r->last - r->first + 1);
    return 1;
}
// sample(i): tick, x, y, z, flag of the i-th kept sample (1-based); nil outside.
int recording_sample(lua_State* L) {
    const TrialRecording* r = recording_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    const int64_t n = r->is_empty() ? 0 : int64_t{r->last} - r->first + 1;
    if (i < 1 || i > n) {
        lua_pushnil(L);
        return 1;
    }
    // Script index 1 is the oldest kept sample, not the first ever written: after 300 appends
    // first is 44, so sample(1) reads index 44.
    const int32_t index = r->first + static_cast<int32_t>(i - 1);
    float p[4];
    r->position_at(index, p);
    const Int64Value tick{r->tick_at(index)};
    // The tick goes out as a 64-bit value object, not as a Lua number. With x, y, z and the flag
    // that makes five results; the constant fourth component of p is left out.
    g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, &tick);
    for (int k = 0; k < 3; ++k) lua_pushnumber(L, p[k]);
    lua_pushinteger(L, r->flags[r->slot(index)]);
    return 5;
}
// append(tick, x, y, z, event): a sample written by hand (tools and tests).
int recording_append(lua_State* L) {
    TrialRecording* r = recording_self(L);
    const int64_t tick = lua_check_int64(L, 2);
    const float x = static_cast<float>(luaL_checknumber(L, 3));
    const float y = static_cast<float>(luaL_checknumber(L, 4));
    const float z = static_cast<float>(luaL_checknumber(L, 5));
    // Lua counts everything except nil and false as true, so a missing argument means no event,
    // while the number 0 means one.
    r->append(tick, x, y, z, lua_toboolean(L, 6) ? kRecordingEventFlag : 0);
    return 0;
}
constexpr LuaMethod kRecordingMethods[] = {
    {"sample", recording_sample}, {"append", recording_append}};
constexpr LuaProperty kRecordingProperties[] = {{"count", recording_count, nullptr}};
void recording_members(LuaClassBuilder& b) {
    b.field_readonly("first", &TrialRecording::first)
        .field_readonly("last", &TrialRecording::last)
        .field_readonly("end_index", &TrialRecording::end);
}
// Recordings are owned by the engine objects that allocate them; scripts only see them.
const LuaClassSpec kRecordingSpec{.name = "TrialRecording",
                                  .bound = &g_trial_recording_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 16,
                                  .methods = kRecordingMethods,
                                  .properties = kRecordingProperties,
                                  .members = recording_members};
LUA_REGISTER_CLASS(kRecordingSpec);

TrialSetup* setup_self(lua_State* L) { return lua_self<TrialSetup>(L, g_trial_setup_class); }
// add(tick offset, x, y, z, [event]): true when stored.
int setup_add(lua_State* L) {
    TrialSetup* s = setup_self(L);
    const int64_t offset = lua_check_int64(L, 2);
    const float x = static_cast<float>(luaL_checknumber(L, 3));
    const float y = static_cast<float>(luaL_checknumber(L, 4));
    const float z = static_cast<float>(luaL_checknumber(L, 5));
    lua_pushboolean(L, s->add(offset, x, y, z, lua_toboolean(L, 6) ? kRecordingEventFlag : 0));
    return 1;
}
int setup_count(lua_State* L) {
    lua_pushinteger(L, setup_self(L)->count);
    return 1;
}
constexpr LuaMethod kSetupMethods[] = {{"add", setup_add}};
constexpr LuaProperty kSetupProperties[] = {{"count", setup_count, nullptr}};
void setup_members(LuaClassBuilder& b) {
    // start copies the whole setup, so scripts must set the start tick before it; later changes do
    // not reach a running world.
    b.add_value_field<g_int64_value_class>("start_tick", offsetof(TrialSetup, start_tick));
}
const LuaClassSpec kSetupSpec{.name = "TrialSetup",
                              .bound = &g_trial_setup_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<TrialSetup>,
                              .construct = lua_construct_default<TrialSetup>,
                              .destruct = lua_destruct<TrialSetup>,
                              .methods = kSetupMethods,
                              .properties = kSetupProperties,
                              .members = setup_members};
LUA_REGISTER_CLASS(kSetupSpec);

TrialWorldManager* manager_self(lua_State* L) { return lua_self<TrialWorldManager>(L, g_trial_world_manager_class); }
int manager_advance(lua_State* L) {
    manager_self(L)->advance(lua_check_int64(L, 2));
    return 0;
}
int manager_count(lua_State* L) {
    lua_pushinteger(L, manager_self(L)->count);
    return 1;
}
// Scripts can advance the worlds and count them, but adding and removing are not bound here and
// stay with native code.
constexpr LuaMethod kManagerMethods[] = {{"advance", manager_advance}};
constexpr LuaProperty kManagerProperties[] = {{"count", manager_count, nullptr}};
const LuaClassSpec kManagerSpec{.name = "TrialWorldManager",
                                .bound = &g_trial_world_manager_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .size_of = lua_size_of<TrialWorldManager>,
                                .construct = lua_construct_default<TrialWorldManager>,
                                .destruct = lua_destruct<TrialWorldManager>,
                                .methods = kManagerMethods,
                                .properties = kManagerProperties};
LUA_REGISTER_CLASS(kManagerSpec);

}  // namespace
