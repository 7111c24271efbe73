// ScriptJobTicket: workers claimed, submitted, waited for and given back.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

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
    // Every worker held by a claim that has not submitted: no claim is given, nothing is taken.
    EXPECT_EQ(t3.claim(system), 0) << "every worker is held";
    EXPECT_EQ(t3.worker_slot, -1);
    const std::string refused = run_error("ScriptJobTicket():claim(jobs)");
    EXPECT_NE(refused.find("ScriptJobTicket: every worker of the job system (2) is held by a claim that has not "
                           "submitted"),
              std::string::npos)
        << refused;
    t1.release();
    t2.release();
    run("a = nil; jobs = nil");
    collect();
    JobSystem::destroy(system);
}

// The job system's module installs what tickets need of it; without that a ticket claims nothing:
// the script method raises an error naming the missing operations, reported once.
TEST_F(ScriptJobTicketTest, WithoutTheJobSystemsOperationsAClaimIsAnError) {
    ASSERT_EQ(g_job_ticket_operations.check_system, &lua_check_job_system);
    JobSystem* system = JobSystem::create(1);
    ASSERT_NE(system, nullptr);
    LuaBinding::push_object(L, &g_job_system_class.descriptor, system);
    lua_setglobal(L, "jobs");
    const JobTicketOperations installed = g_job_ticket_operations;
    g_job_ticket_operations = JobTicketOperations{};
    testing::internal::CaptureStderr();
    const std::string first = run_error("ScriptJobTicket():claim(jobs)");
    const std::string second = run_error("ScriptJobTicket():claim(jobs)");
    ScriptJobTicket direct{-1, 0, nullptr, nullptr, nullptr};
    EXPECT_EQ(direct.claim(system), -1);
    const std::string reported = testing::internal::GetCapturedStderr();
    g_job_ticket_operations = installed;
    EXPECT_NE(first.find("the job system's operations are not installed"), std::string::npos) << first;
    EXPECT_EQ(second, first);
    const std::string line = "ScriptJobTicket: the engine operation 'job ticket operations' is not installed";
    ASSERT_NE(reported.find(line), std::string::npos) << reported;
    EXPECT_EQ(reported.find(line, reported.find(line) + 1), std::string::npos) << reported;
    direct.release();  // holds nothing
    EXPECT_EQ(number("ScriptJobTicket():claim(jobs)"), 1) << "the worker was never taken";
    run("jobs = nil");
    collect();
    JobSystem::destroy(system);
}

}  // namespace
