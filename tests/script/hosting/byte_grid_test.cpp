/*
 * Checks a byte grid that is loaded from a file and read by key from script, a search for the band
 * that holds a value in a row of floats, and a kernel that hands its work to two callbacks. The
 * grid tests go through an in-memory file system registered as a service. The kernel must check
 * its input sizes, then clear its output, and only then delegate, and only for an entity in its
 * first input. The callbacks and the fatal error hook are globals, so the tests that install them
 * also replace them before they end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/services/service_registry.h"
#include "script/binding/fatal_error.h"
#include "script/hosting/byte_grid.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/script_fixture.h"

namespace {

// Byte i holds i + 1, so an expected value gives away its position: row * 6 + column + 1.
std::vector<uint8_t> grid_file() {
    std::vector<uint8_t> bytes(120);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    return bytes;
}

class ByteGridTest : public ScriptFixture {
protected:
    MemoryFileSystem files;
    ServiceRegistry services;
    void SetUp() override {
        ScriptFixture::SetUp();
        services.set(kDataFileSystemName, &files);
        LuaBinding::push_object(L, &g_service_registry_class.descriptor, &services);
        lua_setglobal(L, "services");
    }
};

TEST_F(ByteGridTest, LoadsRowsByKeyAndSumsAllSixBytes) {
    std::vector<uint8_t> bytes = grid_file();
    // This is key 39, column 5, which would otherwise hold 120. The total for that row below
    // therefore ends in 0.
    bytes[6 * 19 + 5] = 0;  // last row, sixth byte zero
    files.files[kByteGridPath] = bytes;
    run("g = ByteGrid20x6() ok = g:load(services)");
    EXPECT_TRUE(truth("ok"));
    EXPECT_EQ(number("g:instance_size()"), 120);
    // Row r holds key r + 20; bytes run 1, 2, 3 ... in file order.
    EXPECT_EQ(number("g:value(20, ByteGridColumn.Column0)"), 1);
    // Key 21 is row 1, so column 2 is byte 6 + 2 = 8, which holds 9.
    EXPECT_EQ(number("g:value(21, ByteGridColumn.Column2)"), 9);
    EXPECT_EQ(number("g:value(39, 4)"), 119);
    EXPECT_EQ(number("g:value(24.6, 0)"), 31) << "24.6 rounds to key 25";
    EXPECT_EQ(number("g:total(20, 0)"), 1 + 2 + 3 + 4 + 5 + 6);
    EXPECT_EQ(number("g:total(39, 0)"), 115 + 116 + 117 + 118 + 119 + 0);
    // Rounding comes before the range check: 39.6 becomes 40, one past the last key, and gives
    // nil.
    EXPECT_TRUE(truth("g:value(19, 0) == nil and g:value(40, 0) == nil and g:total(39.6, 0) == nil"));
    EXPECT_TRUE(truth("g:value(0/0, 0) == nil"));
    // A key out of range answers nil, but a column out of range raises an error that names the
    // column.
    EXPECT_NE(run_error("g:value(20, 6)").find("column"), std::string::npos);
}

TEST_F(ByteGridTest, MissingOrShortFileLeavesTheGridUnchanged) {
    auto grid = std::make_unique<ByteGrid20x6>();
    // The fill pattern makes even a partial write by a failed load visible.
    std::memset(grid->bytes, 0x5A, sizeof grid->bytes);
    EXPECT_FALSE(grid->load(&files));
    std::vector<uint8_t> short_file = grid_file();
    // One byte less than the 120 the grid needs.
    short_file.resize(119);
    files.files[kByteGridPath] = short_file;
    EXPECT_FALSE(grid->load(&files));
    for (const auto& row : grid->bytes)
        for (uint8_t b : row) ASSERT_EQ(b, 0x5A);
    EXPECT_FALSE(grid->load(nullptr));
}

TEST(BandIndex, FirstBandHoldingTheValueHalfOpen) {
    std::vector<float> table(27 + 3 * 10, 99.0f);  // 108 bytes of other fields, then rows of 10
    float* row1 = table.data() + 27 + 10;
    // Four pairs of lower and upper bound: [0, 1), [1, 2), [0.5, 3) and [10, 20). Bands 0 and 1
    // overlap band 2 on purpose, so 0.5 must answer 0 and 1.0 must answer 1. The answer 4 means no
    // band.
    const float bands[8] = {0.0f, 1.0f, 1.0f, 2.0f, 0.5f, 3.0f, 10.0f, 20.0f};
    std::memcpy(row1, bands, sizeof bands);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float x;
        int32_t band;
    } cases[] = {{0.0f, 0}, {0.5f, 0}, {1.0f, 1}, {1.99f, 1}, {2.0f, 2}, {2.99f, 2},
                 {3.0f, 4}, {-1.0f, 4}, {10.0f, 3}, {20.0f, 4}, {nan, 4}};
    for (const auto& c : cases) EXPECT_EQ(band_index_in_row(c.x, table.data(), 1), c.band) << c.x;
    // A band from 99 to 99 is empty, because the upper bound is excluded.
    EXPECT_EQ(band_index_in_row(0.0f, table.data(), 0), 4) << "row 0 is all 99s";
}

TEST(BandIndex, OnlyTheProfilesTwoRowsAreReadAndANaNBoundHoldsNothing) {
    std::vector<float> table(27 + 3 * 10, 99.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Band 0 would hold 1.0 if its upper bound were ignored. Comparisons with NaN are false, so
    // the search moves on to [0, 5).
    const float row0[8] = {0.0f, nan, 0.0f, 5.0f, 99.0f, 99.0f, 99.0f, 99.0f};
    std::memcpy(table.data() + 27, row0, sizeof row0);
    // Every band in this row holds 1.0, so reading it would answer 0. The answer 4 shows that the
    // row index is refused.
    const float row2[8] = {0.0f, 10.0f, 0.0f, 10.0f, 0.0f, 10.0f, 0.0f, 10.0f};
    std::memcpy(table.data() + 27 + 20, row2, sizeof row2);
    EXPECT_EQ(band_index_in_row(1.0f, table.data(), 0), 1) << "a band whose upper bound is NaN holds no value";
    // A movement profile is 192 bytes: a third row would lie past its end.
    EXPECT_EQ(band_index_in_row(1.0f, table.data(), 2), 4);
    EXPECT_EQ(band_index_in_row(1.0f, table.data(), -1), 4);
}

// Owns one buffer per kernel input, each of the expected size and filled with its own index. The
// references in "in" and "out" point into this object's buffers and state, so a copy would still
// refer to the original.
struct KernelInputs {
    std::vector<std::vector<uint8_t>> data;
    ComponentRef in[kDelegatingKernelInputs];
    DelegatingKernelState state;
    ComponentRef out[1];
    KernelInputs() : data(kDelegatingKernelInputs) {
        for (int32_t i = 0; i < kDelegatingKernelInputs; ++i) {
            data[i].assign(static_cast<size_t>(kDelegatingKernelSizes[i]), static_cast<uint8_t>(i));
            in[i] = {static_cast<int64_t>(data[i].size()), data[i].data()};
        }
        auto* set = reinterpret_cast<ComponentTable*>(data[0].data());
        // Input 0 is read as a component table. With each slot byte set to kNoEntity, no entity is
        // a member until add_entity gives it a slot.
        std::memset(set->slot_of_entity, kNoEntity, sizeof set->slot_of_entity);
        // A non-zero fill lets the tests see whether the kernel has cleared the state.
        std::memset(&state, 0xCC, sizeof state);
        out[0] = {sizeof state, &state};
    }
    void add_entity(EntityIndex e) { reinterpret_cast<ComponentTable*>(data[0].data())->slot_of_entity[e] = 0; }
};

std::vector<const void*> g_prepared, g_ran;
// Marks byte 0, while record_run marks byte 1. Both marks are still there afterwards only if the
// clearing comes before the two calls.
void record_prepare(const void* const in[8], DelegatingKernelState* out) {
    g_prepared.assign(in, in + 8);
    out->bytes[0] = 1;
}
void record_run(const void* const in[10], DelegatingKernelState* out) {
    g_ran.assign(in, in + 10);
    out->bytes[1] = 2;
}

TEST(DelegatingKernel, ClearsTheOutputAndDelegatesOnlyForMembers) {
    g_delegate_prepare = record_prepare;
    g_delegate_run = record_run;
    KernelInputs k;
    EntityContext job{};
    // The job's argument is the entity index that is looked up in input 0.
    job.argument = 7;
    delegating_kernel(0.0f, &job, k.in, nullptr, k.out);
    for (uint8_t b : k.state.bytes) ASSERT_EQ(b, 0) << "cleared even for a non-member";
    EXPECT_TRUE(g_prepared.empty() && g_ran.empty());

    k.add_entity(7);
    delegating_kernel(0.0f, &job, k.in, nullptr, k.out);
    EXPECT_EQ(k.state.bytes[0], 1);
    EXPECT_EQ(k.state.bytes[1], 2);
    // These are the positions each callback receives, in order. The run list adds 2 and 4, and
    // inputs 0, 6, 9 and 13 go to neither.
    const int prepare_inputs[] = {1, 3, 5, 7, 8, 10, 11, 12};
    const int run_inputs[] = {1, 2, 3, 4, 5, 7, 8, 10, 11, 12};
    ASSERT_EQ(g_prepared.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g_prepared[i], k.data[prepare_inputs[i]].data()) << i;
    ASSERT_EQ(g_ran.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(g_ran[i], k.data[run_inputs[i]].data()) << i;

    // A negative argument is no entity: never a member.
    g_prepared.clear();
    job.argument = -1;
    delegating_kernel(0.0f, &job, k.in, nullptr, k.out);
    EXPECT_TRUE(g_prepared.empty());
    // The recorders are replaced with callbacks that do nothing, so a later kernel call still has
    // something to call.
    g_delegate_prepare = [](const void* const[8], DelegatingKernelState*) {};
    g_delegate_run = [](const void* const[10], DelegatingKernelState*) {};
}

TEST(DelegatingKernelDeath, SizeMismatchIsFatalBeforeTheOutputIsCleared) {
    const int32_t expected[] = {144, 9, 20, 244, 16, 56, 16, 18, 600, 448, 16, 1540, 1, 192};
    for (int32_t i = 0; i < kDelegatingKernelInputs; ++i) EXPECT_EQ(kDelegatingKernelSizes[i], expected[i]) << i;
    KernelInputs k;
    // One byte short of the 448 expected for input 9.
    k.in[9].size = 447;
    struct Fatal {};
    // Throwing from the hook leaves the kernel at the point of the error, so the test can go on
    // and look at the output.
    g_fatal_error_hook = [](uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw Fatal(); };
    EntityContext job{};
    bool fatal = false;
    try {
        delegating_kernel(0.0f, &job, k.in, nullptr, k.out);
    } catch (const Fatal&) {
        fatal = true;
    }
    g_fatal_error_hook = nullptr;
    EXPECT_TRUE(fatal);
    EXPECT_EQ(k.state.bytes[0], 0xCC) << "the output is not touched before the sizes are checked";
}

TEST_F(ByteGridTest, ModeFunctionsAnswerNeutrally) {
    EXPECT_EQ(number("DelegatingKernel.mode_weight(KernelMode.Mode19, 1)"), 0.0);
    EXPECT_FALSE(truth("DelegatingKernel.mode_allows(KernelMode.Mode3, ByteGridColumn.Column5)"));
    // Mode19 is the last mode accepted here, and 20 raises an error that names the mode.
    EXPECT_NE(run_error("DelegatingKernel.mode_weight(20, 1)").find("mode"), std::string::npos);
}

}  // namespace
