// The size checks of five job kernels: an output one byte off ends the process; the right size,
// with every optional input absent (a required component table given), runs and returns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "game/ai/field/cell_scores.h"
#include "game/types/bounce_check.h"
#include "game/types/position_assessment.h"
#include "game/types/target_lists.h"

namespace {

using Kernel = void (*)(float, EntityContext*, const ComponentRef*, void*, ComponentRef*);

struct KernelCase {
    const char* name;
    Kernel kernel;
    int32_t output_size;  // the output record's size in bytes
    int32_t table_input;  // the input that must hold a component table; -1: none
};

const KernelCase kKernels[] = {
    {"bounce check", bounce_check_kernel, 5, -1},
    {"cost row", cost_row_kernel, 112, -1},
    {"side assignment", side_assignment_kernel, 16 + 2 * 112, -1},  // header aligned to 16, two lists
    {"position assessment", position_assessment_kernel, 32, -1},
    {"cell score", cell_score_kernel, 728, 1},
};

// Runs the kernel with an output of `size` bytes, then exits with 0.
void run_and_exit(const KernelCase& k, int32_t size) {
    alignas(16) static unsigned char output[1024];
    ComponentRef in[16] = {};
    ComponentTable* table = k.table_input >= 0 ? ComponentTable::create(8, 16, 4) : nullptr;
    if (table) in[k.table_input] = {static_cast<int64_t>(table->byte_size()), table};
    ComponentRef out[1] = {{size, output}};
    k.kernel(0.0f, nullptr, in, nullptr, out);
    if (table) ComponentTable::destroy(table);
    std::exit(0);
}

TEST(KernelSizeDeathTest, AnOutputOneByteOffEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const KernelCase& k : kKernels) {
        EXPECT_EXIT(run_and_exit(k, k.output_size), testing::ExitedWithCode(0), "") << k.name;
        EXPECT_DEATH(run_and_exit(k, k.output_size + 1), "") << k.name;
        EXPECT_DEATH(run_and_exit(k, k.output_size - 1), "") << k.name;
    }
}

}  // namespace
