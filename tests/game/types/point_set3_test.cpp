// PointSet3: layout, defaults, read-only members, reset, and its module's job type.
#include "game/types/point_set3.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/state/jobs/job_record.h"
#include "tests/support/script_fixture.h"

namespace {

// Checks a 48-byte record from three angles: raw bytes against its fields, its kernel's output
// against zero, and its script class against defaults, assignment and reset. The script tests go
// through fetch, which returns the native object behind a Lua global, so a test can write fields
// that scripts may only read and then compare both views of the same memory.
TEST(PointSet3Layout, FieldsAtTheirOffsets) {
    // Written byte by byte at the expected offsets, read back through the fields.
    alignas(8) unsigned char bytes[48] = {};
    const float f0 = 1.5f, v = 2.5f, s1 = 3.5f, t1 = 4.5f;
    const int64_t ticks = -7;
    const uint64_t key = 0x0102030405060708ull;
    std::memcpy(bytes + 0, &f0, 4);
    std::memcpy(bytes + 8, &v, 4);
    std::memcpy(bytes + 16, &s1, 4);
    std::memcpy(bytes + 24, &t1, 4);
    std::memcpy(bytes + 32, &ticks, 8);
    std::memcpy(bytes + 40, &key, 8);
    PointSet3 p;
    static_assert(sizeof p == sizeof bytes);
    std::memcpy(&p, bytes, sizeof bytes);
    EXPECT_EQ(p.first_point[0], 1.5f);
    EXPECT_EQ(p.value, 2.5f);
    EXPECT_EQ(p.second_point[1], 3.5f);
    EXPECT_EQ(p.third_point[1], 4.5f);
    EXPECT_EQ(p.time, -7);
    EXPECT_EQ(p.key.bits, key);
}

TEST(PointSet3Layout, JobTypeAppendedOnceWithItsKernel) {
    // Counting the matches instead of stopping at the first makes a double registration fail as
    // well as a missing one.
    int found = 0;
    for (int32_t i = 0; i < g_job_type_list.count; ++i)
        if (g_job_type_list.entries[i] == &g_point_set3_job_type) ++found;
    EXPECT_EQ(found, 1);
    EXPECT_EQ(job_type_kernel(g_point_set3_job_type), &point_set3_kernel);

    PointSet3 p;
    // The record starts out non-zero, so a field the kernel failed to write would show up in the
    // comparisons below.
    std::memset(&p, 0x5A, sizeof p);
    ComponentRef out{sizeof p, &p};
    point_set3_kernel(0.0f, nullptr, nullptr, nullptr, &out);
    // Every field 0 (the 4 padding bytes before the time are not part of the state).
    const unsigned char zero[48] = {};
    EXPECT_EQ(std::memcmp(&p, zero, 28), 0);
    EXPECT_EQ(std::memcmp(&p.time, zero, 16), 0);
}

class PointSet3Script : public ScriptFixture {
protected:
    // The global still refers to the object after the pop, so the pointer stays usable while the
    // script keeps that global.
    PointSet3* fetch(const char* global) {
        lua_getglobal(L, global);
        auto* p = static_cast<PointSet3*>(LuaBinding::to_native(L, &g_point_set3_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return p;
    }
};

TEST_F(PointSet3Script, DefaultsAndReadOnlyMembers) {
    run("p = PointSet3()");
    EXPECT_EQ(number("p.value"), 0);
    EXPECT_EQ(number("p.first_point.x + p.second_point.y + p.third_point.x"), 0);
    EXPECT_EQ(number("p.time:to_number()"), 0);
    EXPECT_EQ(number("p.key:bits()"), 0);
    EXPECT_TRUE(truth("p.instance_size == nil"));
    // Each member is assigned its own current value, so the type is right and only the write
    // itself can raise the error.
    for (const char* m : {"first_point", "value", "second_point", "third_point", "time", "key"})
        EXPECT_FALSE(run_error(std::string("p.") + m + " = p." + m).empty()) << m;
    EXPECT_EQ(number("p.value"), 0);
}

TEST_F(PointSet3Script, ResetChangesNothingAndChecksItsArgument) {
    run("p = PointSet3()");
    PointSet3* p = fetch("p");
    ASSERT_NE(p, nullptr);
    p->first_point[0] = 1;
    p->first_point[1] = 2;
    p->value = 3;
    p->second_point[0] = 4;
    p->third_point[1] = 6;
    p->time = 77;
    p->key.bits = 99;
    const PointSet3 before = *p;
    run("p:reset()");
    EXPECT_EQ(std::memcmp(p, &before, sizeof before), 0);
    EXPECT_EQ(number("p.value"), 3);
    EXPECT_EQ(number("p.first_point.y"), 2);
    EXPECT_EQ(number("p.third_point.y"), 6);
    EXPECT_EQ(number("p.time:to_number()"), 77);
    EXPECT_EQ(number("p.key:bits()"), 99);
    // The first argument is no object at all, the second an object of another class; both must
    // raise an error.
    EXPECT_FALSE(run_error("PointSet3.reset(5)").empty());
    EXPECT_FALSE(run_error("PointSet3.reset(FlagValue())").empty());
}

}  // namespace
