// ScriptJobTicket: workers claimed, submitted, waited for and given back.
#include <gtest/gtest.h>

#include <stdexcept>

#include "game/state/jobs/job_system.h"
#include "game/state/jobs/job_system_script.h"
#include "script/binding/fatal_error.h"
#include "script/binding/modules/script_job_ticket.h"
#include "tests/support/script_fixture.h"

namespace {

class ScriptJobTicketTest : public ScriptFixture {};

TEST_F(ScriptJobTicketTest, TicketsClaimWorkersAndGiveThemBack) {
    JobSystem* system = JobSystem::create(2);
    ASSERT_NE(system, nullptr);
    LuaBinding::push_object(L, &g_job_system_class.descriptor, system);
    lua_setglobal(L, "jobs");
    run("a = ScriptJobTicket(); b = ScriptJobTicket()");
    EXPECT_EQ(number("a.worker_slot"), -1);
    EXPECT_EQ(number("a:claim(jobs)"), 1);
    EXPECT_EQ(number("b:claim(jobs)"), 2);
    run("a:submit(jobs, 'first job'); a:wait(jobs)");
    EXPECT_EQ(number("a.worker_slot"), -1);
    // b never submits; collecting it frees its worker, so a new claim gets slot 2 again.
    run("b = nil");
    collect();
    run("c = ScriptJobTicket()");
    EXPECT_EQ(number("c:claim(jobs)"), 1) << "a's worker is free after its wait";
    EXPECT_EQ(number("ScriptJobTicket():claim(jobs)"), 2) << "b's worker came back when b was collected";
    collect();
    EXPECT_NE(run_error("ScriptJobTicket():submit(jobs, 'x')").find("claimed"), std::string::npos);

    ScriptJobTicket t1{-1, 0, nullptr, nullptr, nullptr}, t2 = t1, t3 = t1;
    run("c = nil");
    collect();
    t1.claim(system);
    t2.claim(system);
    g_fatal_error_hook = [](uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw std::runtime_error("fatal"); };
    EXPECT_THROW(t3.claim(system), std::runtime_error) << "every worker is busy";
    g_fatal_error_hook = nullptr;
    t1.release();
    t2.release();
    run("a = nil; jobs = nil");
    collect();
    JobSystem::destroy(system);
}

}  // namespace
