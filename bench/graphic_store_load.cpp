// Loading a full graphic store (3,072 graphics of distinct names) from its saved blob and
// building the blob again, against a plain copy of the blob's bytes in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "vector/graphics/graphic_store.h"

namespace {

const std::vector<uint8_t>& full_blob() {
    static const std::vector<uint8_t> blob = [] {
        auto s = std::make_unique<GraphicStore>();
        for (int i = 0; i < GraphicStore::kCapacity; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "graphic %d", i);
            s->add(name);
        }
        ByteBuffer b;
        b.init();
        s->build_blob(b);
        std::vector<uint8_t> v(b.data, b.data + b.size);
        b.release();
        return v;
    }();
    return blob;
}

void BM_StoreLoadAndSave(benchmark::State& state) {
    const std::vector<uint8_t>& blob = full_blob();
    auto s = std::make_unique<GraphicStore>();
    for (auto _ : state) {
        s->load(blob.data(), static_cast<uint32_t>(blob.size()));
        ByteBuffer out;
        out.init();
        s->build_blob(out);
        benchmark::DoNotOptimize(out.data);
        out.release();
    }
    if (s->count != GraphicStore::kCapacity) state.SkipWithError("the store did not load every graphic");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(blob.size()));
}
BENCHMARK(BM_StoreLoadAndSave)->Unit(benchmark::kMillisecond);

// Baseline: one copy of the blob's bytes into a fresh buffer.
void BM_PlainBlobCopy(benchmark::State& state) {
    const std::vector<uint8_t>& blob = full_blob();
    for (auto _ : state) {
        auto* copy = static_cast<uint8_t*>(::operator new(blob.size()));
        std::memcpy(copy, blob.data(), blob.size());
        benchmark::DoNotOptimize(copy);
        ::operator delete(copy);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(blob.size()));
}
BENCHMARK(BM_PlainBlobCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
