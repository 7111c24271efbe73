// Flag sets through their script class, and the owning wrappers.
#include <gtest/gtest.h>

#include <cstring>

#include "script/modules/flag_set.h"
#include "tests/support/script_fixture.h"

namespace {

class FlagSetScriptTest : public ScriptFixture {};

TEST_F(FlagSetScriptTest, BitsWrapAndMasks) {
    run("f = FlagSet()");
    EXPECT_EQ(number("f:mask()"), 0);
    EXPECT_TRUE(truth("f:any(0)")) << "an empty mask is always true";
    run("f:set_bit(1, true)");
    EXPECT_TRUE(truth("f:test(33)")) << "bit 33 reads bit 1";
    EXPECT_TRUE(truth("f:any(2) and not f:any(4)"));
    run("f:set_bit(31, true) f:set_bit(5, true) f:set_bit(5, false)");
    // Bits 31 and 1 give 2147483648 + 2. The mask must reach Lua as an unsigned value, since a
    // signed 32-bit one would be negative. Bit 5, set and then cleared, adds nothing.
    EXPECT_EQ(number("f:mask()"), 2147483650.0);
    EXPECT_FALSE(truth("f:test(5)"));
    run("f:reset()");
    EXPECT_EQ(number("f:mask()"), 0);
    EXPECT_TRUE(truth("f:any(0)"));
    // A number is refused and not taken as true, although Lua itself treats 1 as true.
    EXPECT_NE(run_error("f:set_bit(1, 1)").find("boolean"), std::string::npos);
    EXPECT_TRUE(truth("FlagSetKind.bits ~= nil"));
}

TEST(FlagSetWrapper, ForwardsAndOwns) {
    BitFlagSet plain;
    // set returns the whole mask after the change: 1 << 5 = 32.
    EXPECT_EQ(plain.set(5, true), 32u);
    EXPECT_EQ(plain.set(5, false), 0u);

    // Each override returns something the test can recognise, and the destructor counts its calls,
    // so the checks show both forwarding and ownership.
    struct Counting : BitFlagSet {
        int* deleted;
        explicit Counting(int* d) : deleted(d) {}
        ~Counting() override { ++*deleted; }
        void* first_operation(void*, uintptr_t a, uintptr_t b) override { return &items[a * 10 + b]; }
        int32_t second_operation() const override { return 9; }
        uintptr_t further_operation(uintptr_t a) override { return a + 1; }
        int items[64] = {};
    };
    int deleted = 0;
    {
        // The inner block ends the wrapper's life before the count is checked; exactly one
        // deletion must have happened.
        OwningFlagSetWrapper w(new Counting(&deleted));
        EXPECT_EQ(w.set(3, true), 8u);
        EXPECT_TRUE(w.inner()->test(3));
        FlagSetView view;
        // The filler bytes make sure that a 0 or a 9 read below was written by make_view and not
        // left over.
        std::memset(&view, 0x5A, sizeof view);
        make_view(w, &view, 4, 2);
        // The arguments 4 and 2 select item 4 x 10 + 2 = 42.
        EXPECT_EQ(view.data, &static_cast<Counting*>(w.inner())->items[42]) << "through the wrapper to its inner set";
        EXPECT_EQ(view.count, 9);
        EXPECT_EQ(view.capacity, 9);
        EXPECT_EQ(view.reserved, 0);
        EXPECT_EQ(w.further_operation(6), 7u);
        w.reset();
        EXPECT_EQ(w.inner()->mask(), 0u);
    }
    EXPECT_EQ(deleted, 1);
    OwningFlagSetWrapper empty(nullptr);  // destroying it frees only the wrapper
    // Without an inner set, setting a bit is ignored and returns 0, but the empty mask still tests
    // as true.
    EXPECT_EQ(empty.set(1, true), 0u);
    EXPECT_TRUE(empty.any(0));
    FlagSetView none;
    make_view(empty, &none, 1, 2);
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.count, 0);
}

}  // namespace
