// The field-grid refresh kernel: which grid a side refreshes from which list, the interval rule,
// the empty list, a shared buffer and the size checks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/ai/field/field_kernels.h"
#include "game/types/services/match_context.h"
#include "script/binding/tick_time.h"
#include "vector/value_pair.h"

namespace {

// Drives FieldGrid::update on a pair of grids held in raw aligned buffers and compares the output
// bytes with field_grid_refresh applied directly to a copy of one grid. GridPairFixture builds the
// current pair, the entity lists and the position table; a test then sets the side number and the
// time, fills the lists and calls run. Expected bytes must be taken before a run that writes into
// the current buffer, since that run overwrites their source.
constexpr int32_t kW = 64, kH = 32, kLevels = 2;

struct alignas(16) Block {
    std::unique_ptr<uint8_t[]> raw;
    uint8_t* p;
    // The 16 spare bytes leave room for rounding the start up to a multiple of 16: an address
    // ending in 8 moves forward by 8, and the largest shift is 15, so n bytes still fit behind p.
    // The trailing parentheses zero the storage.
    explicit Block(size_t n) : raw(new uint8_t[n + 16]()) {
        p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw.get()) + 15) & ~uintptr_t{15});
    }
};

struct GridPairFixture {
    // Rounded up to a multiple of 16 so that the second grid of the pair is aligned like the
    // first. Members initialise in declaration order, so element must stay above pair_size, and
    // both above the blocks sized from them.
    int32_t element = static_cast<int32_t>((FieldGrid::record_size(kW, kH, kLevels) + 15) & ~size_t{15});
    int32_t pair_size = 16 + 2 * element;
    Block current{static_cast<size_t>(pair_size)}, result{static_cast<size_t>(pair_size)};
    Block lists{8 + 2 * sizeof(EntityList)};
    ComponentTable* positions = ComponentTable::create(4, 8, 32);
    MatchContext context{};
    int64_t time[2] = {0, 0};
    uint8_t second[16] = {};
    float stamp[2] = {0.6f, 0.0f};

    GridPairFixture() {
        auto* pair = reinterpret_cast<ValuePair*>(current.p);
        *pair = ValuePair{16, element};
        for (int k = 0; k < 2; ++k) {
            FieldGrid* g = FieldGrid::init(ValuePair::element_at(pair, k), kW, kH, kLevels);
            // The factor 37 is odd, so the pattern runs through all 256 byte values before it
            // repeats, and the k * 11 term makes the two grids differ in each cell. Mixing up the
            // grids therefore shows in a byte comparison.
            for (int32_t i = 0; i < g->byte_size(); ++i) g->cells()[i] = static_cast<uint8_t>((i * 37 + k * 11) & 0xff);
            g->last_update = 1000;
        }
        auto* lp = reinterpret_cast<ValuePair*>(lists.p);
        *lp = ValuePair{8, static_cast<int32_t>(sizeof(EntityList))};
        for (int k = 0; k < 2; ++k) *list(k) = EntityList::make();
        // A cleared context carries no side number; tests that want a refresh set one themselves.
        context.clear();
    }
    ~GridPairFixture() { ComponentTable::destroy(positions); }
    EntityList* list(int k) { return static_cast<EntityList*>(ValuePair::element_at(reinterpret_cast<ValuePair*>(lists.p), k)); }
    void place(uint8_t e, float x, float z) {
        auto* f = static_cast<float*>(positions->insert(e));
        f[0] = x, f[1] = z;
    }
    FieldGrid* grid(uint8_t* pair, int k) { return static_cast<FieldGrid*>(ValuePair::element_at(reinterpret_cast<ValuePair*>(pair), k)); }
    // The deltas misstate the size of the current pair and of the output, and bad_input names one
    // input whose size is raised by one. Only the stated sizes change, while the buffers keep
    // their real length. The position of each input in the array is what identifies it to the
    // kernel.
    void run(uint8_t* output, int32_t delta_in = 0, int32_t delta_out = 0, int bad_input = -1) {
        ComponentRef in[7] = {{sizeof context, &context},
                              {16, time},
                              {16, second},
                              {8, stamp},
                              {8 + 2 * static_cast<int64_t>(sizeof(EntityList)), lists.p},
                              {static_cast<int64_t>(positions->byte_size()), positions},
                              {pair_size + delta_in, current.p}};
        if (bad_input >= 0) in[bad_input].size += 1;
        ComponentRef out[1] = {{pair_size + delta_out, output}};
        FieldGrid::update(0.0f, nullptr, in, nullptr, out);
    }
    // The same refresh done directly on a copy of grid k of the current pair.
    std::vector<uint8_t> expected(int k, const std::vector<float>& xz, int64_t now) {
        // Works on a private copy, so the current pair stays as it was and can still be fed to the
        // kernel afterwards.
        Block copy{static_cast<size_t>(element)};
        std::memcpy(copy.p, grid(current.p, k), element);
        field_grid_refresh(*reinterpret_cast<FieldGrid*>(copy.p), xz.data(), static_cast<int32_t>(xz.size() / 2), stamp[0], now);
        return std::vector<uint8_t>(copy.p, copy.p + element);
    }
    std::vector<uint8_t> bytes(uint8_t* pair, int k) {
        auto* g = reinterpret_cast<uint8_t*>(grid(pair, k));
        return std::vector<uint8_t>(g, g + element);
    }
};

// With side 1 the kernel reads list 0 and refreshes grid 1; with side 2 it reads list 1 and
// refreshes grid 0. Hence the indices side - 1 for the own list and 2 - side for the grid that
// changes.
TEST(FieldGridUpdate, SideRefreshesTheOtherSidesGridFromItsOwnList) {
    for (int side : {1, 2}) {
        SCOPED_TRACE(side);
        GridPairFixture f;
        f.place(3, 10.0f, -4.0f);
        f.place(5, -20.0f, 7.0f);
        f.place(9, 1.0f, 1.0f);
        f.list(side - 1)->push(3);
        f.list(side - 1)->push(7);  // no position: left out
        f.list(side - 1)->push(5);
        // Entity 9 has a position but sits in the other side's list, so reading the wrong list
        // would alter the refreshed grid.
        f.list(2 - side)->push(9);
        f.context.set_number(context_keys::kSideNumber, side);
        f.time[0] = 1000 + 5000;
        // The points follow the list order, 3 then 5, with 7 skipped. The time 6000 is the
        // fixture's last_update of 1000 plus 5000 ticks.
        const auto want = f.expected(2 - side, {10.0f, -4.0f, -20.0f, 7.0f}, 6000);
        const auto untouched = f.bytes(f.current.p, side - 1);
        f.run(f.result.p);
        EXPECT_EQ(f.bytes(f.result.p, 2 - side), want);
        EXPECT_EQ(f.grid(f.result.p, 2 - side)->last_update, 6000);
        EXPECT_EQ(f.bytes(f.result.p, side - 1), untouched);
    }
}

TEST(FieldGridUpdate, RefreshOnlyOnceMoreThanTheIntervalHasPassed) {
    // Adding 0.5 before the truncating cast rounds to the nearest tick, so a quotient just below a
    // whole number does not lose one. The cases then probe both sides of the limit: exactly the
    // interval keeps the grid, one tick more refreshes it. The negative case puts the clock before
    // last_update, which must count as not due rather than wrap to a huge elapsed time.
    const int64_t interval_ticks = static_cast<int64_t>(kGridRefreshInterval / kSecondsPerTick + 0.5);
    struct Case {
        int64_t elapsed;
        bool refresh;
    } cases[] = {{0, false}, {interval_ticks, false}, {interval_ticks + 1, true}, {-interval_ticks * 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        GridPairFixture f;
        f.context.set_number(context_keys::kSideNumber, 1);
        f.time[0] = 1000 + c.elapsed;
        const auto before = std::vector<uint8_t>(f.current.p, f.current.p + f.pair_size);
        f.run(f.result.p);
        const auto after = std::vector<uint8_t>(f.result.p, f.result.p + f.pair_size);
        if (c.refresh) {
            // An empty list still decays, blurs, rebuilds the pyramid and stores the time.
            EXPECT_EQ(f.bytes(f.result.p, 1), f.expected(1, {}, f.time[0]));
            EXPECT_NE(f.bytes(f.result.p, 1), f.bytes(f.current.p, 1));
        } else {
            // Compares the whole pair, header and both grids, so even a changed time stamp would
            // show.
            EXPECT_EQ(after, before);
        }
    }
}

TEST(FieldGridUpdate, NoSideLeavesTheCopyAndSharedBufferGivesTheSameResult) {
    GridPairFixture f;
    // 89000 ticks after last_update is well past the interval, so only the absent side number can
    // hold the refresh back.
    f.time[0] = 90000;
    const auto before = std::vector<uint8_t>(f.current.p, f.current.p + f.pair_size);
    f.run(f.result.p);
    EXPECT_EQ(std::vector<uint8_t>(f.result.p, f.result.p + f.pair_size), before);

    f.place(4, 3.0f, 3.0f);
    f.list(1)->push(4);
    f.context.set_number(context_keys::kSideNumber, 2);
    f.run(f.result.p);
    const auto separate = std::vector<uint8_t>(f.result.p, f.result.p + f.pair_size);
    // Must come after the separate run, because it replaces the input that run needed. Equal bytes
    // show that the kernel copes with its output aliasing its input.
    f.run(f.current.p);  // output and current value in one buffer
    EXPECT_EQ(std::vector<uint8_t>(f.current.p, f.current.p + f.pair_size), separate);
    EXPECT_NE(separate, before);
}

TEST(FieldGridUpdateDeath, SizeOffByOneIsFatal) {
    // Inputs 0 to 5 are covered here through bad_input; input 6, the current pair, follows through
    // delta_in, and the output through delta_out. The fixture is built inside the death statement,
    // so it lives in the child process. The empty pattern accepts whatever the child prints.
    for (int input = 0; input < 6; ++input) {
        SCOPED_TRACE(input);
        EXPECT_DEATH(
            {
                GridPairFixture f;
                f.run(f.result.p, 0, 0, input);
            },
            "");
    }
    EXPECT_DEATH(
        {
            GridPairFixture f;
            f.run(f.result.p, 1, 0);
        },
        "");
    EXPECT_DEATH(
        {
            GridPairFixture f;
            f.run(f.result.p, 0, -1);
        },
        "");
}

TEST(FieldGridUpdate, KernelIsAJobType) {
    bool found = false;
    // Compares addresses, so an equal copy of the job type in the list would not count.
    for (int32_t i = 0; i < g_job_type_list.count; ++i) found |= g_job_type_list.entries[i] == &g_field_grid_update_job_type;
    EXPECT_TRUE(found);
}

}  // namespace
