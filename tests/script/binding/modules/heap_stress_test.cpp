/*
 * Starts the heap stress workers from a pattern of five comma-separated values and checks that
 * they run, stop and give back their blocks. The fifth value is the worker count. A start is
 * refused while workers run or when the pattern is malformed.
 */
#include "script/binding/modules/heap_stress.h"

#include <gtest/gtest.h>

#include "host/thread/thread.h"
#include "script/binding/heap.h"
#include "tests/support/script_fixture.h"

namespace {

class HeapStressScript : public ScriptFixture {};

TEST_F(HeapStressScript, WorkersRunUntilStopped) {
    run("t = HeapStressTest()");
    EXPECT_TRUE(truth("t:start({pattern = '20,15,4,0.25,3'})"));
    EXPECT_EQ(number("t.workers"), 3);
    EXPECT_TRUE(truth("t.running"));
    EXPECT_FALSE(truth("t:start({pattern = '1,1,1,0,1'})")) << "workers already run";
    host::sleep_ms(30);
    run("t:stop()");
    EXPECT_FALSE(truth("t.running")) << "stop clears running";
    EXPECT_EQ(number("t.workers"), 0);
    run("t = nil");
    collect();
}

TEST(HeapStress, EveryBlockGoesBack) {
    HeapStressTest t;
    // Taken after t is built and before the start, so the difference is what the run itself
    // allocates.
    const int64_t live_before = engine_heap().live_blocks();
    ASSERT_TRUE(t.start("50,20,8,0.5,4"));
    host::sleep_ms(40);
    EXPECT_GT(engine_heap().live_blocks(), live_before) << "the workers hold blocks while they run";
    t.stop();
    EXPECT_EQ(engine_heap().live_blocks(), live_before);
}

TEST_F(HeapStressScript, MalformedPatternsStartNothing) {
    run("t = HeapStressTest()");
    // In order: too few values, no numbers, too many workers, a negative value.
    for (const char* p : {"1,2,3", "a,b,c,d,e", "1,1,1,0,999", "-1,1,1,0,1"})
        EXPECT_FALSE(truth(std::string("t:start({pattern = '") + p + "'})")) << p;
    EXPECT_EQ(number("t.workers"), 0);
    EXPECT_NE(run_error("t:start({})").find("pattern"), std::string::npos);
    // A collected test with running workers stops them first.
    EXPECT_TRUE(truth("t:start({pattern = '5,5,1,0,2'})"));
    run("t = nil");
    collect();
}

}  // namespace
