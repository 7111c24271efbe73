// The list of eight value pairs as scripts see it.
#include "game/sim/plan/value_pair16.h"

#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

class ValuePairListScript : public ScriptFixture {};

TEST_F(ValuePairListScript, FreshListYieldsEightUnsetPairs) {
    // The explicit construct() call has to come before the reads: the checks below rely on it for
    // the count, the capacity and the -1 values.
    ValuePair16List8 list;
    list.construct();
    EXPECT_EQ(list.count, 8);
    EXPECT_EQ(list.capacity, 8);
    // Index 7 is the last of the eight, so this shows the fill reaches the end of the list.
    EXPECT_EQ(list.items[7].second, -1);
    run("l = ValuePair16List8() assert(l:instance_size() == 144) n = 0 ok = true "
        "for i, p in l:iterate() do n = n + 1 ok = ok and p.first:to_number() == -1 and p.second:to_number() == -1 end");
    // The count matters because ok starts true and would stay true if the loop visited nothing.
    EXPECT_EQ(number("n"), 8);
    run("assert(ok)");
}

}  // namespace

#include <cstring>
#include <memory>

#include "game/sim/plan/key_record.h"

namespace {

TEST(KeyRecord, InitBuildsTheStampedHeaderAtByteSixteen) {
    auto c = std::make_unique<Component864>();
    // Filling with 0x5A first lets the checks tell bytes that init writes, zeros included, from
    // bytes it leaves alone.
    std::memset(static_cast<void*>(c.get()), 0x5A, sizeof *c);
    Component864::init(c.get());
    const uint8_t* p = reinterpret_cast<const uint8_t*>(c.get());
    // This is 0xC001BABE widened to eight bytes, lowest byte first.
    const uint8_t magic[8] = {0xBE, 0xBA, 0x01, 0xC0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(p + 16, magic, 8), 0);
    EXPECT_EQ(p[16 + 8], 0);  // the header byte
    int64_t v;
    std::memcpy(&v, p, 8);
    EXPECT_EQ(v, 0);
    std::memcpy(&v, p + 848, 8);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(p[832], 0x5A);      // the pair is left as it was
    EXPECT_EQ(p[16 + 200], 0x5A);  // so is the state past the header
}

using KeyRecordScript = ScriptFixture;

TEST_F(KeyRecordScript, MembersReadAndWrite) {
    EXPECT_EQ(number("Component864():instance_size()"), 864);
    // The value is 3221338814, above the signed 32-bit range but exact in a double, so a
    // sign-extended read would fail here.
    EXPECT_EQ(number("Component864():magic()"), static_cast<double>(0xC001BABEu));
    run("r = Component864() r.key = 77 r.extra_time = -1");
    EXPECT_EQ(number("r.key:to_number()"), 77);
    EXPECT_EQ(number("r.extra_time:to_number()"), -1);
}

}  // namespace
