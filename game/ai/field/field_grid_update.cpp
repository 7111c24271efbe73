// The field-grid refresh kernel.
//
// Inputs: 0 the match context (1,540), 1 the time (16; a tick count first), 2 a 16-byte component
// checked for its size only, 3 the running entity's stamp value (8; a float first), 4 the pair of
// entity lists, 5 the position table (x, z first in each element), 6 the current grid pair.
// Output 0: the new grid pair.
#include <cstring>

#include "game/ai/field/field_kernels.h"
#include "game/state/jobs/job_record.h"
#include "game/types/services/match_context.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/tick_time.h"
#include "vector/value_pair.h"

namespace field_kernels {

void check_table(const ComponentRef& ref) {
    if (!ref.data) fatal_error("field grid: a required table is missing");
    kernel_check_size(ref, static_cast<int32_t>(ref.as<const ComponentTable>()->byte_size()));
}

void check_pair(const ComponentRef& ref) {
    if (!ref.data) return;
    kernel_check_size(ref, ValuePair::byte_size(ref.as<const ValuePair>()));
}

void copy_pair_output(const ComponentRef& current, const ComponentRef& output, int32_t element_size) {
    kernel_copy_output(current, output);
    const auto* pair = output.as<const ValuePair>();
    const int32_t size = ValuePair::byte_size(pair);
    if (output.size32() != size || (current.data && current.size32() != size) || pair->element_size != element_size)
        fatal_error("field grid: a value pair of the wrong size");
}

int32_t pair_list(const ComponentRef& ref, int32_t index, const uint8_t** entities) {
    *entities = nullptr;
    auto* pair = ref.as<ValuePair>();
    if (!pair || pair->element_size < 16) return 0;
    const auto* list = static_cast<const uint8_t*>(ValuePair::element_at(pair, index));
    int32_t n = 0;
    std::memcpy(&n, list, sizeof n);
    const int32_t room = pair->element_size - 16;
    if (n > room) n = room;
    if (n > kMaxEntities) n = kMaxEntities;
    if (n < 0) n = 0;
    *entities = list + 16;
    return n;
}

}  // namespace field_kernels

namespace {

// Seconds since a tick count, rounded to single precision; the difference wraps rather than
// overflowing for a damaged time.
float seconds_since(int64_t now, int64_t then) {
    const int64_t d = static_cast<int64_t>(static_cast<uint64_t>(now) - static_cast<uint64_t>(then));
    return static_cast<float>(static_cast<double>(d) * kSecondsPerTick);
}

}  // namespace

void FieldGrid::update(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], kMatchContextSize);
    kernel_check_size(in[1], kTimeComponentSize);
    kernel_check_size(in[2], kTimeComponentSize);
    kernel_check_size(in[3], kStampComponentSize);
    field_kernels::check_pair(in[4]);
    field_kernels::check_table(in[5]);

    if (!out[0].data) return;
    kernel_copy_output(in[6], out[0]);
    auto* grids = out[0].as<ValuePair>();
    const int32_t pair_size = ValuePair::byte_size(grids);
    if (out[0].size32() != pair_size || (in[6].data && in[6].size32() != pair_size)) fatal_error("field grid: the grid pair's size is wrong");

    const int32_t side = context_side(in[0].as<const MatchContext>(), field_keys::kActiveSide);
    if (side != 1 && side != 2) return;
    if (!in[1].data) return;  // no clock, nothing to schedule by
    int64_t now = 0;
    std::memcpy(&now, in[1].data, sizeof now);

    // A grid must fit its aligned element; anything else is a damaged pair.
    if (grids->alignment % 16 != 0 || grids->element_size < static_cast<int32_t>(sizeof(FieldGrid))) fatal_error("field grid: a damaged grid pair");
    auto* grid = static_cast<FieldGrid*>(ValuePair::element_at(grids, 2 - side));
    if (grid->width <= 0 || grid->height <= 0 || grid->width % 16 != 0 || grid->levels > 16 ||
        static_cast<int64_t>(record_size(grid->width, grid->height, static_cast<int32_t>(grid->levels))) >
            grids->element_size)
        fatal_error("field grid: a grid larger than its element");
    if (!(static_cast<double>(seconds_since(now, grid->last_update)) > kGridRefreshInterval)) return;

    float stamp = 0.0f;
    if (in[3].data) std::memcpy(&stamp, in[3].data, sizeof stamp);

    // Positions of the side's listed entities, in list order; entities without a position are
    // left out.
    float positions[2 * kMaxEntities];
    int32_t count = 0;
    const uint8_t* list = nullptr;
    const int32_t n = field_kernels::pair_list(in[4], side - 1, &list);
    const auto* table = in[5].as<ComponentTable>();
    for (int32_t i = 0; i < n; ++i) {
        const auto* e = static_cast<const uint8_t*>(table->element(list[i]));
        if (!e || table->stride < 8) continue;
        std::memcpy(positions + 2 * count, e, 2 * sizeof(float));
        ++count;
    }
    field_grid_refresh(*grid, positions, count, stamp, now);
}

const JobTypeDescriptor g_field_grid_update_job_type =
    make_job_type(&FieldGrid::update, hash_name32("field_grid_update"));
static const JobTypeRegistration s_field_grid_update_job(g_field_grid_update_job_type);
