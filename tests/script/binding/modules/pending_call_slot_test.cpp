// PendingCallSlot from scripts: one call at a time, cancelled when replaced or collected.
#include <gtest/gtest.h>

#include <string>

#include "script/binding/modules/pending_call_slot.h"
#include "tests/support/script_fixture.h"

namespace {

class PendingCallSlotTest : public ScriptFixture {};

struct FakeCall : PendingCall {
    int* cancels;
    int* finishes;
    int remaining;
    FakeCall(int* c, int* f, int n) : cancels(c), finishes(f), remaining(n) {}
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
        return new FakeCall(&cancels, &finishes, 2);
    }
};

TEST_F(PendingCallSlotTest, PendingCallSlotRunsOneCallAtATime) {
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
    run("slot:start(InputSources.make(), 'third'); slot = nil");
    collect();
    EXPECT_EQ(service.cancels, 2) << "a collected slot cancels its call";
    run("service = nil");
}

}  // namespace
