/*
 * Runs script snippets against several small bound classes, then checks both what the script reads
 * and what the native objects recorded. The fixture supplies the Lua state and helpers that
 * evaluate an expression, expect an error or force a collection. Native objects owned by a test
 * are pushed as globals, and the tests drop those globals before the objects go away. Many checks
 * depend on a forced collection, because dropping a Lua reference alone releases nothing.
 */
#include "script/binding/modules/small_classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "game/state/jobs/job_system.h"
#include "game/state/jobs/job_system_script.h"
#include "geometry/random.h"
#include "script/binding/fatal_error.h"
#include "tests/support/script_fixture.h"

namespace {

// The counters are pointers into the service that made the call, so a test can read them without
// holding the call itself.
struct FakeCall : PendingCall {
    int* cancels;
    int* finishes;
    int remaining;
    FakeCall(int* c, int* f, int n) : cancels(c), finishes(f), remaining(n) {}
    // With remaining at 2, the first poll brings it to 1 and answers false, and the second brings
    // it to 0 and answers true.
    bool is_complete(float) override { return --remaining <= 0; }
    void finish() override { ++*finishes; }
    void cancel() override { ++*cancels; }
};

struct FakeService : PendingCallService {
    int starts = 0, cancels = 0, finishes = 0;
    std::string last_text;
    PendingCall* start(const InputSourceId&, const NameArg& text) override {
        ++starts;
        last_text = text.c_str();
        // The fake keeps no pointer to the call, so ownership goes to whoever asked for it.
        return new FakeCall(&cancels, &finishes, 2);
    }
};

class SmallClassesTest : public ScriptFixture {};

TEST_F(SmallClassesTest, PendingCallSlotRunsOneCallAtATime) {
    FakeService service;
    LuaBinding::push_object(L, &g_pending_call_service_class.descriptor, static_cast<PendingCallService*>(&service));
    lua_setglobal(L, "service");
    run("slot = PendingCallSlot(service)");
    EXPECT_TRUE(truth("slot:poll(0) and slot:idle()")) << "nothing pending";
    run("slot:start(InputSources.make(), 'first')");
    EXPECT_FALSE(truth("slot:idle()"));
    run("slot:start(InputSources.make(), 'second')");
    EXPECT_EQ(service.cancels, 1) << "a second start cancels the first call";
    EXPECT_EQ(service.last_text, "second");
    EXPECT_FALSE(truth("slot:poll(0.1)"));
    EXPECT_TRUE(truth("slot:poll(0.1)"));
    EXPECT_EQ(service.finishes, 1);
    EXPECT_TRUE(truth("slot:idle()"));
    // The second call finished and was never cancelled, so the count moves from 1 to 2 only
    // through this third call.
    run("slot:start(InputSources.make(), 'third'); slot = nil");
    collect();
    EXPECT_EQ(service.cancels, 2) << "a collected slot cancels its call";
    // The service lives on this test's stack, so the script must not keep a value for it after the
    // test returns.
    run("service = nil");
}

TEST_F(SmallClassesTest, TicketsClaimWorkersAndGiveThemBack) {
    JobSystem* system = JobSystem::create(2);
    ASSERT_NE(system, nullptr);
    LuaBinding::push_object(L, &g_job_system_class.descriptor, system);
    lua_setglobal(L, "jobs");
    run("a = ScriptJobTicket(); b = ScriptJobTicket()");
    EXPECT_EQ(number("a.worker_slot"), -1);
    EXPECT_EQ(number("a:claim(jobs)"), 1);
    EXPECT_EQ(number("b:claim(jobs)"), 2);
    // Waiting also gives the worker back, which is why the slot reads -1 again without an explicit
    // release.
    run("a:submit(jobs, 'first job'); a:wait(jobs)");
    EXPECT_EQ(number("a.worker_slot"), -1);
    // b never submits; collecting it frees its worker, so a new claim gets slot 2 again.
    run("b = nil");
    collect();
    run("c = ScriptJobTicket()");
    EXPECT_EQ(number("c:claim(jobs)"), 1) << "a's worker is free after its wait";
    EXPECT_EQ(number("ScriptJobTicket():claim(jobs)"), 2) << "b's worker came back when b was collected";
    // The unnamed ticket above still holds worker 2 until it is collected.
    collect();
    EXPECT_NE(run_error("ScriptJobTicket():submit(jobs, 'x')").find("claimed"), std::string::npos);

    ScriptJobTicket t1{-1, 0, nullptr, nullptr, nullptr}, t2 = t1, t3 = t1;
    // Dropping c frees worker 1, so both workers are available to the native tickets that follow.
    run("c = nil");
    collect();
    t1.claim(system);
    t2.claim(system);
    // Throwing from the hook brings control back to the test when the claim fails. The hook is
    // global, so it is cleared right after the check.
    g_fatal_error_hook = [](uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw std::runtime_error("fatal"); };
    EXPECT_THROW(t3.claim(system), std::runtime_error) << "every worker is busy";
    g_fatal_error_hook = nullptr;
    t1.release();
    t2.release();
    // Script tickets and the jobs value go before the system is destroyed, so that no later
    // collection meets a system that is gone.
    run("a = nil; jobs = nil");
    collect();
    JobSystem::destroy(system);
}

// Computes the expected generator step independently of the bound class. The product and sum wrap
// at 64 bits, then bits 2 to 32 become the result, so it lies between 0 and 2^31 - 1 and is never
// negative.
int32_t step(int32_t s) {
    const uint64_t x = static_cast<uint64_t>(static_cast<int64_t>(s)) * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(x) >> 2) & 0x7FFFFFFFu);
}

TEST_F(SmallClassesTest, NormalDistribution2D) {
    // The first pair of arguments belongs to y and the second to x. With both deviations 0 the
    // sample equals the means, whatever the generator draws, so v is (-2, 3).
    run("g = Lcg31(1234); n = NormalDistribution2D(3, 0, -2, 0); v = n:sample(g)");
    EXPECT_EQ(number("v.x"), -2);
    EXPECT_EQ(number("v.y"), 3);
    int32_t s = 1234;
    for (int i = 0; i < 4; ++i) s = step(s);
    lua_getglobal(L, "g");
    EXPECT_EQ(static_cast<Lcg31*>(LuaBinding::to_native(L, &g_lcg31_class.descriptor, -1, nullptr))->state, s)
        << "four steps, the last one stored";
    lua_pop(L, 1);
    run("u = NormalDistribution2D(0, 1, 0, 1)");
    // At the mean the unit density is 1 / (2 pi), about 0.1592; one deviation away it is
    // multiplied by exp(-0.5), giving about 0.0965.
    EXPECT_NEAR(number("u:density(Float2ValueA(0, 0))"), 1.0 / (2 * M_PI), 1e-6);
    EXPECT_NEAR(number("u:density(Float2ValueA(1, 0))"), std::exp(-0.5) / (2 * M_PI), 1e-6);
    EXPECT_EQ(number("n.y.x"), 3) << "the (mean, deviation) pair of y";
    // Samples of a unit distribution have about zero mean and unit spread.
    run("sx, sxx = 0, 0 for i = 1, 4000 do local p = u:sample(g) sx = sx + p.x sxx = sxx + p.x * p.x end");
    // The bounds leave room for sampling error: over 4000 samples the mean strays by about 0.016
    // and the mean square by about 0.022, so both limits are more than four times the usual error.
    EXPECT_NEAR(number("sx / 4000"), 0.0, 0.08);
    EXPECT_NEAR(number("sxx / 4000"), 1.0, 0.1);
}

TEST_F(SmallClassesTest, NamesTripletsEnumerations) {
    Name held("watched", 7);
    const int32_t before = held.get()->count.load();
    push_script_name(L, held.get());
    lua_setglobal(L, "name");
    EXPECT_EQ(text("name"), "watched");
    EXPECT_EQ(text("name:text()"), "watched");
    EXPECT_EQ(held.get()->count.load(), before + 1);
    run("name = nil");
    collect();
    EXPECT_EQ(held.get()->count.load(), before) << "the collected value gives its reference back";

    Triplet2 t{3, {1, 2}, {3, 4}, {5, 6}};
    g_triplet2_class.descriptor.push(L, &g_triplet2_class.descriptor, &t);
    lua_setglobal(L, "t");
    EXPECT_TRUE(truth("t.kind == TripletKind.Third"));
    EXPECT_EQ(number("t.c.y"), 6);
    EXPECT_TRUE(truth("OptionEnum3.None == OptionEnum3.Off"));
    EXPECT_TRUE(truth("OptionEnum3.None ~= OptionEnum3.On"));
    // Each table is indexed with 0 and then with what that gave; both lookups must end in the same
    // text.
    EXPECT_EQ(text("TripletKind[TripletKind[0]]"), text("SwipeKind[SwipeKind[0]]")) << "value 0 shares its name";

    int dummy = 0;
    LuaBinding::push_object(L, &g_inactive_service_class.descriptor, &dummy);
    lua_setglobal(L, "idle");
    run("idle:report(5); idle:invite(InputSources.make(), 'x', true, 7); idle:forget(InputSources.make())");
    // A plain number is refused where a source id is expected, and the error names the wanted
    // type.
    EXPECT_NE(run_error("idle:forget(5)").find("InputSourceId"), std::string::npos);
    run("idle = nil");
}

}  // namespace
