// Sample window and its script class.
#include "game/types/sample_window.h"

#include <cstring>

#include "script/binding/lua_class.h"

namespace {
// Linear interpolation from (pk, pv) to (nk, nv): keys 2 and 4 with values 10 and 20 give 15 at x
// = 3. Equal keys return early because the division below would have a zero divisor.
float blend(float x, float pk, float pv, float nk, float nv) {
    if (nk == pk) return pv;
    return (x - pk) / (nk - pk) * (nv - pv) + pv;
}
}  // namespace

void SampleWindow::create() {
    std::memset(this, 0, sizeof(*this));
    capacity = kCapacity;
}

// Samples go in as they arrive, without sorting. Both lookups stop at the first key that crosses
// x, so callers must append in ascending key order.
void SampleWindow::append(float key, float second, bool second_flag, float first, bool first_flag) {
    if (count >= kCapacity) {
        count = kCapacity - 1;
        // The ranges overlap, hence memmove. Samples 1 to 299 move to 0 to 298, and the new one
        // takes index 299.
        std::memmove(&samples[0], &samples[1], sizeof(WindowSample) * (kCapacity - 1));
    }
    if (count < 0) count = 0;
    WindowSample& s = samples[count++];
    // The slot may still hold an older sample; zeroing it clears the padding bytes too.
    std::memset(&s, 0, sizeof(s));
    s.key = key;
    s.second = second;
    s.second_flag = second_flag;
    s.first = first;
    s.first_flag = first_flag;
}

// Walks forward to the first key at or above x. The flag gathers first_flag from samples before x;
// the sample that stops the walk is not counted. A side without a sample keeps the point (0, 0): a
// lone sample with key 10 and value 4 gives 2 at x = 5. An empty window gives 0 and false.
float SampleWindow::value_at(float x, bool* flag) const {
    float pk = 0, pv = 0, nk = 0, nv = 0;
    *flag = false;
    for (int32_t i = 0; i < count && i < kCapacity; ++i) {
        const WindowSample& s = samples[i];
        if (s.key >= x) {
            nk = s.key, nv = s.first;
            break;
        }
        pk = s.key, pv = s.first;
        if (s.first_flag) *flag = true;
    }
    return blend(x, pk, pv, nk, nv);
}

// Walks backward to the first key below x, so with ascending keys it brackets x with the same two
// samples as value_at. The flag differs: it gathers second_flag from samples at or after x, not
// from those before it.
float SampleWindow::second_value_at(float x, bool* flag) const {
    float pk = 0, pv = 0, nk = 0, nv = 0;
    *flag = false;
    for (int32_t i = (count < kCapacity ? count : kCapacity) - 1; i >= 0; --i) {
        const WindowSample& s = samples[i];
        if (s.key < x) {
            pk = s.key, pv = s.second;
            break;
        }
        nk = s.key, nv = s.second;
        if (s.second_flag) *flag = true;
    }
    return blend(x, pk, pv, nk, nv);
}

LuaBoundClass g_sample_window_class;

namespace {
SampleWindow* self_window(lua_State* L) { return lua_self<SampleWindow>(L, g_sample_window_class); }

int window_append(lua_State* L) {
    SampleWindow* w = self_window(L);
    // Scripts pass the second series before the first: key, second, its flag, first, its flag. A
    // bad number raises an error before append runs, leaving the window unchanged.
    const float key = float(luaL_checknumber(L, 2)), second = float(luaL_checknumber(L, 3));
    const bool second_flag = lua_toboolean(L, 4);
    const float first = float(luaL_checknumber(L, 5));
    w->append(key, second, second_flag, first, lua_toboolean(L, 6));
    return 0;
}
int window_check(lua_State* L) {
    self_window(L);
    return 0;
}
int window_value_at(lua_State* L) {
    const SampleWindow* w = self_window(L);
    bool flag = false;
    // The lookup runs while the argument is evaluated, so flag is already set when it is pushed as
    // the second result.
    lua_pushnumber(L, w->value_at(float(luaL_checknumber(L, 2)), &flag));
    lua_pushboolean(L, flag);
    return 2;
}
int window_second_value_at(lua_State* L) {
    const SampleWindow* w = self_window(L);
    bool flag = false;
    lua_pushnumber(L, w->second_value_at(float(luaL_checknumber(L, 2)), &flag));
    lua_pushboolean(L, flag);
    return 2;
}
int window_count(lua_State* L) {
    lua_pushinteger(L, self_window(L)->count);
    return 1;
}
int window_key(lua_State* L) {
    const SampleWindow* w = self_window(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // Script indices start at 1, the oldest sample, and end at count, the newest. luaL_argerror
    // does not return, so the read below stays within the filled samples.
    if (i < 1 || i > w->count) luaL_argerror(L, 2, "sample index out of range");
    lua_pushnumber(L, w->samples[i - 1].key);
    return 1;
}

void construct_window(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<SampleWindow*>(object)->create();
}
// Samples are stored inline, so there is no memory to release; dropping the count is enough to
// empty the window.
void destruct_window(LuaClassDescriptor*, void* object) { static_cast<SampleWindow*>(object)->count = 0; }

const LuaMethod kWindowMethods[] = {{"append", window_append},
                                    {"check", window_check},
                                    {"value_at", window_value_at},
                                    {"second_value_at", window_second_value_at},
                                    {"key_at", window_key}};
const LuaProperty kWindowProperties[] = {{"count", window_count, nullptr}};
const LuaClassSpec kSampleWindowSpec{.name = "SampleWindow",
                                     .bound = &g_sample_window_class,
                                     .storage = kLuaStorageObject,
                                     .alignment = 4,
                                     .size_of = lua_size_of<SampleWindow>,
                                     .construct = construct_window,
                                     .destruct = destruct_window,
                                     .methods = kWindowMethods,
                                     .properties = kWindowProperties,
                                     .size_method = true};
LUA_REGISTER_CLASS(kSampleWindowSpec);
}  // namespace
