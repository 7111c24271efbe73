// The field-grid refresh kernel on a pair of 64 x 32 grids with 2 levels: a run that only copies
// the pair (the interval has not passed) against a plain memcpy of the same pair, and a run that
// refreshes one grid stamping 11 entities.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "game/ai/field/field_kernels.h"
#include "game/types/services/match_context.h"
#include "geometry/random.h"
#include "script/binding/tick_time.h"
#include "vector/value_pair.h"

namespace {

constexpr int32_t kW = 64, kH = 32, kLevels = 2;

// Returns the first 16-byte boundary in a new zeroed block of n + 16 bytes. The block belongs to
// raw, so the returned pointer is good only until raw is reset or destroyed.
uint8_t* aligned(std::unique_ptr<uint8_t[]>& raw, size_t n) {
    raw.reset(new uint8_t[n + 16]());
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw.get()) + 15) & ~uintptr_t{15});
}

// The references in in and out hold addresses of this object's own members and blocks, so a
// fixture has to stay where it was built.
struct Fixture {
    // Rounded up to a multiple of 16 so that the second grid, one element after the first, is
    // aligned as well: a record of 100 bytes would take 112.
    int32_t element = static_cast<int32_t>((FieldGrid::record_size(kW, kH, kLevels) + 15) & ~size_t{15});
    int32_t pair_size = 16 + 2 * element;
    // Declared ahead of the pointers below, since members are initialised in this order: aligned()
    // stores each block in its owner, which must already be constructed.
    std::unique_ptr<uint8_t[]> raw_current, raw_result, raw_lists;
    uint8_t* current = aligned(raw_current, pair_size);
    uint8_t* result = aligned(raw_result, pair_size);
    uint8_t* lists = aligned(raw_lists, 8 + 2 * sizeof(EntityList));
    ComponentTable* positions = ComponentTable::create(4, 8, 32);
    MatchContext context{};
    int64_t time[2] = {0, 0};
    uint8_t second[16] = {};
    float stamp[2] = {0.7f, 0.0f};
    ComponentRef in[7];
    ComponentRef out[1];

    Fixture() {
        // The header places the grids at byte 16 and at byte 16 + element, which agrees with the
        // sum in pair_size. It is written before element_at is asked for either grid.
        auto* pair = reinterpret_cast<ValuePair*>(current);
        *pair = ValuePair{16, element};
        int32_t s = 23;
        for (int k = 0; k < 2; ++k) {
            FieldGrid* g = FieldGrid::init(ValuePair::element_at(pair, k), kW, kH, kLevels);
            for (int32_t i = 0; i < g->byte_size(); ++i) g->cells()[i] = static_cast<uint8_t>(lcg31_next_below(s, 256));
        }
        auto* lp = reinterpret_cast<ValuePair*>(lists);
        *lp = ValuePair{8, static_cast<int32_t>(sizeof(EntityList))};
        for (int k = 0; k < 2; ++k) *static_cast<EntityList*>(ValuePair::element_at(lp, k)) = EntityList::make();
        auto* own = static_cast<EntityList*>(ValuePair::element_at(lp, 0));
        // The 11 entities go into the first list alone; the second stays as make() left it. Each
        // position is two floats, the 8 bytes per element the table was created with.
        for (uint8_t e = 0; e < 11; ++e) {
            auto* f = static_cast<float*>(positions->insert(e));
            f[0] = lcg31_next_range(s, -30, 30);
            f[1] = lcg31_next_range(s, -15, 15);
            own->push(e);
        }
        context.clear();
        context.set_number(context_keys::kSideNumber, 1);
        // The kernel receives its inputs by position, each with its size in bytes, so the order
        // here is part of the call. Slot 6 is the pair to start from and out[0] the pair to write.
        in[0] = {sizeof context, &context};
        in[1] = {16, time};
        in[2] = {16, second};
        in[3] = {8, stamp};
        in[4] = {8 + 2 * static_cast<int64_t>(sizeof(EntityList)), lists};
        in[5] = {static_cast<int64_t>(positions->byte_size()), positions};
        in[6] = {pair_size, current};
        out[0] = {pair_size, result};
    }
    ~Fixture() { ComponentTable::destroy(positions); }
};

void BM_FieldGridUpdateCopyOnly(benchmark::State& state) {
    Fixture f;
    f.time[0] = 1;  // never past the interval
    for (auto _ : state) {
        FieldGrid::update(0.0f, nullptr, f.in, nullptr, f.out);
        benchmark::DoNotOptimize(f.result[f.pair_size - 1]);
        benchmark::ClobberMemory();
    }
}

void BM_GridPairMemcpy(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        std::memcpy(f.result, f.current, static_cast<size_t>(f.pair_size));
        // These two calls make the copied bytes count as used, so the compiler can't drop the
        // memcpy or move it out of the loop.
        benchmark::DoNotOptimize(f.result[f.pair_size - 1]);
        benchmark::ClobberMemory();
    }
}

void BM_FieldGridUpdateRefresh11(benchmark::State& state) {
    Fixture f;
    // The cast cuts the quotient to whole ticks and the added one carries the time past the
    // interval: a quotient of 6.4 gives 7, and so does an exact 6.
    const int64_t step = static_cast<int64_t>(kGridRefreshInterval / kSecondsPerTick) + 1;
    for (auto _ : state) {
        f.time[0] += step;
        FieldGrid::update(0.0f, nullptr, f.in, nullptr, f.out);
        benchmark::DoNotOptimize(f.result[f.pair_size - 1]);
        benchmark::ClobberMemory();
        // Swapping the data pointers is enough because both references have the size pair_size.
        // f.result keeps naming the same block, which is the output only in every other iteration.
        std::swap(f.in[6].data, f.out[0].data);  // the next run starts from this result
    }
}

BENCHMARK(BM_FieldGridUpdateCopyOnly);
BENCHMARK(BM_GridPairMemcpy);
BENCHMARK(BM_FieldGridUpdateRefresh11)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
