// One field-grid refresh (decay, blur, 22 stamps, pyramid) of a 256 x 128 grid with 3 levels:
// the lane filters against the scalar reference filters.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "game/types/fieldgrid/field_grid.h"
#include "geometry/random.h"

namespace {

struct Fixture {
    // The 16 spare bytes let the constructor move the start of the grid up to a 16-byte boundary,
    // by at most 15 bytes, without its end leaving the block.
    std::unique_ptr<uint8_t[]> raw{new uint8_t[FieldGrid::record_size(256, 128, 3) + 16]};
    FieldGrid* grid;
    std::vector<float> positions;
    Fixture() {
        // Rounds the address up to a multiple of 16: one ending in 0x08 moves on 8 bytes, one
        // ending in 0x00 stays. The block is still freed through raw, not through grid.
        void* p = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw.get()) + 15) & ~uintptr_t{15});
        grid = FieldGrid::init(p, 256, 128, 3);
        int32_t s = 17;
        for (int32_t i = 0; i < grid->byte_size(); ++i) grid->cells()[i] = static_cast<uint8_t>(lcg31_next_below(s, 256));
        // Pushes 22 pairs, so 44 floats; run passes the same 22 as the entity count.
        for (int i = 0; i < 22; ++i) {
            positions.push_back(lcg31_next_range(s, -250, 250));
            positions.push_back(lcg31_next_range(s, -120, 120));
        }
    }
};

void run(benchmark::State& state, bool lanes) {
    Fixture f;
    int64_t now = 0;
    for (auto _ : state) {
        // The time grows by one per iteration and the same grid goes in again.
        field_grid_refresh(*f.grid, f.positions.data(), 22, 0.7f, ++now, lanes);
        benchmark::DoNotOptimize(f.grid->cells()[0]);
    }
}

void BM_FieldGridRefreshLanes(benchmark::State& state) { run(state, true); }
void BM_FieldGridRefreshScalar(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_FieldGridRefreshLanes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FieldGridRefreshScalar)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
