// Step table lookups against the worked thresholds -100, -20, 0, 20, 100, 32767.
#include <gtest/gtest.h>

#include <vector>

#include "game/data/step_table.h"

namespace {

class StepTableTest : public testing::Test {
protected:
    StepTable table;
    std::vector<NameHandle*> names;
    void make(std::initializer_list<int16_t> keys) {
        table.steps.init();
        for (int16_t k : keys) {
            StepEntry e{};
            e.key = k;
            // The names s0, s1 and so on differ per step, so the handle alone tells the position.
            // The reference from intern is kept in names and released in TearDown.
            e.name = StringPool::instance().intern(("s" + std::to_string(names.size())).c_str());
            names.push_back(e.name);
            ASSERT_TRUE(table.steps.push(e));
        }
    }
    void TearDown() override {
        for (NameHandle* n : names) name_release(n);
        table.steps.release();
    }
    // The chosen step as its position; the lookup's name must agree with the index.
    int32_t step_of(int32_t value) {
        // Going through uint16_t keeps the low 16 bits: 65586 becomes 50.
        const int16_t v = static_cast<int16_t>(static_cast<uint16_t>(value));
        NameHandle* n = table.lookup(v);
        const int32_t index = table.index_for(v);
        // index_for is one less than the step's position, so -1 stands for the first step.
        EXPECT_EQ(n, names[size_t(index + 1)]) << value;
        name_release(n);
        return index + 1;
    }
};

TEST_F(StepTableTest, WorkedExampleAndSixteenBitReduction) {
    make({-100, -20, 0, 20, 100, 32767});
    const struct {
        // A value of 0 or more takes the last key not above it: 50 takes key 20, step 3. A
        // negative one takes the nearest key at or above it: -5 takes key 0, step 2, and -50 takes
        // -20, step 1. Below the lowest key the result is still step 1, as for -32768.
        int32_t value, step;
    } cases[] = {{50, 3}, {20, 3}, {19, 2}, {0, 2}, {-5, 2}, {-20, 1}, {-50, 1}, {1000, 4}, {-32768, 1},
                 {65536 + 50, 3}, {40000, 1}};  // 40000 is -25536
    for (const auto& c : cases) EXPECT_EQ(step_of(c.value), c.step) << c.value;
}

TEST_F(StepTableTest, TwoStepsAlwaysChooseTheFirst) {
    make({-5, 5});
    for (int32_t v : {-30000, -5, 0, 5, 30000}) {
        EXPECT_EQ(step_of(v), 0) << v;
        EXPECT_EQ(table.index_for(static_cast<int16_t>(v)), -1);
    }
}

}  // namespace
