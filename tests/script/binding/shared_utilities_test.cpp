// Small shared helpers of the binding core.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "script/binding/pose_record.h"
#include "script/binding/record_slots.h"
#include "script/binding/request_completion.h"
#include "script/binding/stack_helpers.h"
#include "script/binding/text_buffers.h"
#include "script/binding/updatable_object.h"
#include "script/binding/vector_helpers.h"
#include "tests/support/script_fixture.h"

TEST(SharedUtilities, VectorFunctions) {
    const Float4ValueA l = vec3_length_safe({3, 4, 12, 99});
    EXPECT_NEAR(l.x, 13.0f, 1e-5f);
    EXPECT_EQ(l.x, l.w);
    EXPECT_EQ(vec3_length_safe({1e-7f, 0, 0, 5}).y, 0.0f);  // squared length below the epsilon
    EXPECT_EQ(vec3_length_safe({0, 0, 0, 0}).x, 0.0f);
    const Float2ValueA n = vec2_normalize_or({3, -4}, {9, 9});
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.y, -0.8f);
    EXPECT_EQ(vec2_normalize_or({0, 0}, {9, 8}).y, 8);
    // A quarter turn about z takes x to y.
    const float h = std::sqrt(0.5f);
    const Float4ValueA v = quat_rotate_vec3({0, 0, h, h}, {1, 0, 0, 7});
    EXPECT_NEAR(v.x, 0, 1e-6f);
    EXPECT_NEAR(v.y, 1, 1e-6f);
    EXPECT_EQ(v.w, 7);
    const Float2ValueA d = dot3_pair({1, 2, 3, 100}, {4, 5, 6, 100}, {1, 0, 0, 0}, {-2, 9, 9, 9});
    EXPECT_EQ(d.x, 32);
    EXPECT_EQ(d.y, -2);
    const Int2 i = int2_from_i64x2((int64_t{1} << 32) + 5, -1);
    EXPECT_EQ(i.x, 5);
    EXPECT_EQ(i.y, -1);
    EXPECT_EQ(float4(1, 2, 3, 4).z, 3);
}

TEST(SharedUtilities, RecordsAndCallbacks) {
    Block160 a, b;
    Block160::init_default(&a);
    for (int k = 0; k < 9; ++k) a.vectors[k] = {float(k), 1, 2, 3};
    a.word = 0x1122334455667788ull;
    a.extra[0] = 7;
    a.extra[1] = 8;
    Block160::init_default(&b);
    EXPECT_EQ(b.word, 0u);
    Block160::copy(&b, a);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);

    unsigned char record[32];
    std::memset(record, 0xAB, sizeof record);
    clear_object(record);
    EXPECT_EQ(record[15], 0xAB);
    EXPECT_EQ(record[16] | record[17] | record[18] | record[19], 0);
    EXPECT_EQ(record[20], 0xAB);

    std::vector<int> order;
    int items[3] = {10, 20, 30};
    static std::vector<int>* s_order;
    s_order = &order;
    reverse_destroy(items, 3, sizeof(int), [](void* e) { s_order->push_back(*static_cast<int*>(e)); });
    EXPECT_EQ(order, (std::vector<int>{30, 20, 10}));
    const PointerPair pair = PointerPair::make(items);
    EXPECT_EQ(pair.word, 0u);
    EXPECT_EQ(pair.pointer, items);
    void* slot = items;
    EXPECT_EQ(zero_init_ptr(&slot), &slot);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(identity_ptr(items), static_cast<void*>(items));
    EXPECT_EQ(return_second_arg(1, 2), 2u);
}

namespace {
struct CallbackLog {
    int calls = 0;
    int32_t event = -1;
    void* user = nullptr;
};
CallbackLog g_log;
void log_callback(int32_t event, uint8_t, void*, void*, uintptr_t, uintptr_t, void* user) {
    ++g_log.calls;
    g_log.event = event;
    g_log.user = user;
}
}  // namespace

TEST(SharedUtilities, RequestCompletionAdapter) {
    int p = 0, q = 0, user = 0;
    RequestResult r{-5, nullptr, nullptr, nullptr, nullptr};
    request_completion_adapter(1, 0, &p, &q, 0, 0, &r);
    EXPECT_EQ(r.status, 256);
    EXPECT_EQ(r.first, &p);
    EXPECT_EQ(r.second, &q);
    request_completion_adapter(1, 41, &p, &q, 0, 0, &r);
    EXPECT_EQ(r.status, 42);
    request_completion_adapter(0, 0, nullptr, nullptr, 0, 0, &r);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.first, &p);
    r.callback = log_callback;
    r.user_data = &user;
    request_completion_adapter(7, 0, nullptr, nullptr, 0, 0, &r);
    EXPECT_EQ(r.status, 0);  // other events change nothing
    EXPECT_EQ(g_log.calls, 1);
    EXPECT_EQ(g_log.event, 7);
    EXPECT_EQ(g_log.user, &user);
    request_completion_adapter(1, 0, nullptr, nullptr, 0, 0, nullptr);  // no record: nothing
    EXPECT_EQ(g_log.calls, 1);
}

TEST(SharedUtilities, TextBuffers) {
    char storage[8];
    ExternalTextBuffer e;
    storage[0] = 'x';
    e.init(storage, 8);
    EXPECT_EQ(storage[0], 0);
    EXPECT_EQ(e.capacity, 8);

    Utf16TextBuffer t;
    t.init();
    t.assign(u"over", 4);
    EXPECT_EQ(t.length, 4);
    EXPECT_EQ(t.capacity, 5);
    EXPECT_EQ(t.owned, 1);
    EXPECT_EQ(std::u16string(t.data), u"over");
    t.assign(u"ab", 2);
    EXPECT_EQ(t.capacity, 5);  // fits: the storage stays
    EXPECT_EQ(std::u16string(t.data), u"ab");
    t.assign(u"no\0ball", 7);
    EXPECT_EQ(t.length, 2);  // stopped at the 0 unit
    EXPECT_EQ(t.capacity, 8);
    t.release();
    char16_t inline_units[4];
    t.init(inline_units, 4);
    t.assign(u"wide", 4);  // does not fit the caller's storage: owned storage replaces it
    EXPECT_EQ(t.owned, 1);
    EXPECT_NE(t.data, inline_units);
    EXPECT_EQ(std::u16string(t.data), u"wide");
    t.release();
}

namespace {
int g_updates;
int g_deleted;
struct Counter : UpdatableObject {
    float total = 0;
    ~Counter() override { ++g_deleted; }
    bool update(float dt) override {
        ++g_updates;
        total += dt;
        return total < 1.0f;
    }
};
class Updatables : public ScriptFixture {};
}  // namespace

TEST_F(Updatables, UpdateAndDestroy) {
    auto* c = new Counter();
    g_updatable_object_class.descriptor.push(L, &g_updatable_object_class.descriptor, static_cast<UpdatableObject*>(c));
    lua_setglobal(L, "obj");
    EXPECT_TRUE(truth("obj:update(0.25)"));
    EXPECT_FLOAT_EQ(c->total, 0.25f);
    EXPECT_FALSE(truth("obj:update(0.75)"));
    EXPECT_EQ(g_updates, 2);
    g_deleted = 0;
    run("obj:destroy()");
    EXPECT_EQ(g_deleted, 1);
    run("obj:destroy()");  // already gone: nothing more
    EXPECT_EQ(g_deleted, 1);
    EXPECT_NE(run_error("obj:update(1)").find("destroyed"), std::string::npos);
    EXPECT_NE(run_error("UpdatableObject.update(5, 1)").find("UpdatableObject expected"), std::string::npos);
}

TEST_F(Updatables, ScriptStackHelpers) {
    lua_newtable(L);
    lua_pushinteger(L, 5);
    lua_set_field_raw(L, -2, "overs");
    EXPECT_EQ(lua_gettop(L), 1);
    lua_getfield(L, -1, "overs");
    EXPECT_EQ(lua_tointeger(L, -1), 5);
    lua_settop(L, 0);
    lua_pushstring(L, "yorker");
    const char* out = nullptr;
    size_t length = 0;
    EXPECT_EQ(LuaArg::check_string(L, 1, &out, &length), out);
    EXPECT_STREQ(out, "yorker");
    EXPECT_EQ(length, 6u);
    lua_settop(L, 0);
}

// Sums over the nine vectors only, lane by lane, the lane sums added first to last: with a large
// first lane the float roundings of that order give 16777240, where one running sum would give
// 16777216 and the exact sum is 16777243.
TEST(SharedUtilities, PoseDistanceSumsLanesThenAddsThemInOrder) {
    Block160 a, b;
    Block160::init_default(&a);
    Block160::init_default(&b);
    EXPECT_EQ(vec4x9_abs_diff_sum(a, b), 0.0f);
    for (int row = 0; row < 9; ++row) {
        a.vectors[row] = {0.0f, 1.5f, -2.0f, 0.25f};
        b.vectors[row] = {0.0f, 0.5f, -1.0f, -0.75f};  // |diff| = 0, 1, 1, 1
    }
    a.vectors[0].x = 16777216.0f;  // 2^24 in lane 0
    b.word = 99;                   // the words after the vectors are not compared
    b.extra[1] = 7;
    EXPECT_EQ(vec4x9_abs_diff_sum(a, b), 16777240.0f);
    EXPECT_EQ(vec4x9_abs_diff_sum(b, a), 16777240.0f);
    EXPECT_EQ(vec4x9_abs_diff_sum(a, a), 0.0f);
    // Small exact case: every lane of every row differs by 0.5, by either sign.
    for (int row = 0; row < 9; ++row) {
        a.vectors[row] = {1.0f, -1.0f, 2.0f, 0.0f};
        b.vectors[row] = {row % 2 ? 1.5f : 0.5f, -1.5f, 2.5f, -0.5f};
    }
    EXPECT_EQ(vec4x9_abs_diff_sum(a, b), 18.0f);
}
