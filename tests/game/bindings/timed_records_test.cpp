// Mode flag records, Enum65 value maps and timed state records.
#include "game/bindings/timed_records.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "tests/support/script_fixture.h"

namespace {

class TimedRecordScript : public ScriptFixture {};

TEST_F(TimedRecordScript, ModeChangesRememberWhetherTheModeWasOne) {
    run("m = ModeFlagRecord()");
    EXPECT_TRUE(truth("m.mode == Enum3C.ModeNone and m.flag == false and not m:first() and not m:second()"));
    // The flag describes the mode being left: going from ModeOne to ModeTwo sets it, and the next
    // change, from ModeTwo, clears it.
    run("m.mode = Enum3C.ModeOne m.mode = Enum3C.ModeTwo");
    EXPECT_TRUE(truth("m.flag"));
    run("m.mode = Enum3C.ModeNone");
    EXPECT_FALSE(truth("m.flag"));
    // The two marks exclude each other here: setting the second drops the first.
    run("m:set_first() m:set_second()");
    EXPECT_TRUE(truth("not m:first() and m:second()"));
    // `reset` clears the flag and the marks but keeps the mode.
    run("m.mode = Enum3C.ModeTwo m.flag = 1 m:reset()");
    EXPECT_TRUE(truth("m.mode == Enum3C.ModeTwo and not m.flag and not m:second()"));
    EXPECT_EQ(number("m:" + std::string(kLuaClassSizeKey) + "()"), 12);
}

TEST_F(TimedRecordScript, Enum65MapStoresQuantisedPairs) {
    run("a = Enum65ValueMap()");
    EXPECT_TRUE(truth("a:lookup(0) == nil and a:lookup(63) == nil"));
    // The second call uses the same key and must replace the first pair.
    run("a:set_value(5, Float2ValueA(1.1, -2.6)) a:set_value(5, Float2ValueA(3.3, 4.4))");
    EXPECT_NEAR(number("a:lookup(5).x"), 3.3, 0.125 + 1e-6);  // within the quantiser's half step
    EXPECT_NEAR(number("a:lookup(5).y"), 4.4, 0.125 + 1e-6);
    // Buckets are 0.25 apart: 3.3 / 0.25 = 13.2 rounds to 13, which reads back as 3.25.
    EXPECT_EQ(number("a:lookup(5).x"), 3.25);  // the bucket's value, not the value stored
    run("for k = 0, 63 do a:set_value(k, Float2ValueA(k, 0)) end");
    EXPECT_EQ(number("a:lookup(63).x"), 63);
    // The empty key holds no value: setting it is the argument's error, and nothing is stored.
    EXPECT_NE(run_error("a:set_value(64, Float2ValueA(9, 9))").find("Enum65 value from 0 to 63 expected"), std::string::npos);
    EXPECT_TRUE(truth("a:lookup(64) == nil"));
    EXPECT_FALSE(run_error("a:set_value(65, Float2ValueA(0, 0))").empty());
    // The copy has its own storage, so writing key 1 in `b` leaves 1 in `a`, and resetting `a`
    // later leaves `b` filled.
    run("b = Enum65ValueMap() b:copy(a) b:set_value(1, Float2ValueA(50, 50))");
    EXPECT_EQ(number("a:lookup(1).x"), 1);
    EXPECT_EQ(number("b:lookup(1).x"), 50);
    run("a:reset()");
    EXPECT_TRUE(truth("a:lookup(1) == nil and b:lookup(2).x == 2"));
    run("a:set_value(7, Float2ValueA(1, 1))");
    EXPECT_EQ(number("a:lookup(7).x"), 1);
    // 85 slots of 24 bytes take 2040, which leaves 24 for the other fields.
    EXPECT_EQ(number("a:" + std::string(kLuaClassSizeKey) + "()"), 2064);
}

TEST(Enum65Map, LayoutAfterConstruction) {
    Enum65ValueMap m;
    Enum65ValueMap::construct(&m);
    EXPECT_EQ(m.capacity, 85);
    EXPECT_EQ(m.limit, 64);
    EXPECT_EQ(m.count, 0);
    EXPECT_EQ(m.entry_size, 24);
    // Key 64 marks a free slot, which is why only 0 to 63 can be stored.
    EXPECT_EQ(m.slots[84].key, 64);
    const float v[2] = {1, 2};
    for (uint8_t k = 0; k < 64; ++k) Enum65ValueMap::set(&m, k, v);
    EXPECT_EQ(m.count, 64);
    Enum65ValueMap::set(&m, 10, v);  // a full map takes overwrites
    EXPECT_EQ(m.count, 64);
}

TEST(TimedState, DefaultsAndPhaseReports) {
    TimedState120 r;
    TimedState120::init_default(&r);
    EXPECT_EQ(r.times[5], static_cast<int64_t>(0xC000000000000000ull));
    EXPECT_EQ(r.timing.start, -1);
    EXPECT_EQ(r.timeout, FLT_MAX);
    TimedKind k{};
    // A start of -1 means the record has not begun, so neither phase reports.
    EXPECT_FALSE(TimedState120::ended_phase(&r, 100, &k));
    EXPECT_FALSE(TimedState120::running_phase(&r, 100, &k));

    r.timing.start = 1000;
    EXPECT_TRUE(TimedState120::ended_phase(&r, 5000, &k));  // the default end counts as set
    EXPECT_FALSE(TimedState120::running_phase(&r, 5000, &k));
    // An end of -1 means still running, which moves the record from the ended phase to the running
    // one.
    r.timing.end = -1;
    // Flag index and kind differ: indices 0, 1, 2 and 3 report kinds 1, 3, 2 and 4.
    r.timing.kinds[2] = 1;
    EXPECT_FALSE(TimedState120::running_phase(&r, 999, &k));  // before the start
    ASSERT_TRUE(TimedState120::running_phase(&r, 3500, &k));
    EXPECT_EQ(k.kind, 2);
    EXPECT_FLOAT_EQ(k.seconds, 2.5f);

    r.timing.end = 4000;
    r.timing.kinds[1] = 1;  // the second flag wins over the third
    // The timeout is in seconds after the end, so the ended phase reports at 4900 but no longer at
    // 5001.
    r.timeout = 1.0f;
    ASSERT_TRUE(TimedState120::ended_phase(&r, 4900, &k));
    EXPECT_EQ(k.kind, 3);
    // An ended phase reports its full length, 4000 - 1000, whatever the current time.
    EXPECT_FLOAT_EQ(k.seconds, 3.0f);
    EXPECT_FALSE(TimedState120::ended_phase(&r, 5001, &k));  // expired
    r.timing.kinds[0] = 1;
    TimedState120::ended_phase(&r, 4000, &k);
    EXPECT_EQ(k.kind, 1);
    r.slot = 7, r.values[1] = 2.0f, r.pairs[1][0] = 5.0f;
    // The argument becomes the new timeout.
    TimedState120::reset(&r, 9.0f);
    EXPECT_EQ(r.slot, 0);
    EXPECT_EQ(r.values[1], 0.0f);
    EXPECT_EQ(r.pairs[1][0], 5.0f);  // the second and third pairs stay
    EXPECT_EQ(r.timing.end, 4000);   // and so does the timing block
    EXPECT_EQ(r.timeout, 9.0f);
}

TEST_F(TimedRecordScript, PhaseMethodsReturnNothingOrKindAndSeconds) {
    run("t = TimedState120()");
    // Counts the returned values, because a returned nil would look the same as nothing in a plain
    // read.
    EXPECT_EQ(number("select('#', t:running_phase(10))"), 0);
    EXPECT_EQ(number("t:" + std::string(kLuaClassSizeKey) + "()"), 120);
    run("return t", 1);
    // The pointer goes into the Lua object's own memory. It stays valid after the pop because the
    // global `t` still holds the object.
    auto* r = static_cast<TimedState120*>(LuaBinding::to_native(L, &g_timed_state120_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    r->timing.start = 0;
    r->timing.end = -1;
    r->timing.kinds[3] = 1;
    run("k, s = t:running_phase(1500)");
    EXPECT_EQ(number("k.kind"), 4);
    EXPECT_FLOAT_EQ(static_cast<float>(number("s")), 1.5f);
    EXPECT_EQ(number("t.timing.start"), 0);
    // The copy takes the timing block along, so `u` reports a running phase too, while its slot is
    // separate from that of `t`.
    run("u = TimedState120() u:copy(t) u.slot = 3");
    EXPECT_EQ(number("select('#', u:running_phase(1500))"), 2);
    EXPECT_EQ(number("t.slot"), 0);
}

}  // namespace
