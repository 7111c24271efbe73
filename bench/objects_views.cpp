// A sorted view over 10,000 boxed integers: the cost of one incremental insertion (the source
// gains an item and the view places it by binary search) against rebuilding the view from
// scratch, in the same run. The baseline is a hand-written sorted insertion into a plain vector.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "objects/interaction/fw_views.h"

namespace {

constexpr int kItems = 10000;

class IntComparer final : public FwCollectionComparer {
public:
    int32_t compare(FwObject* a, FwObject* b) override {
        const int32_t x = static_cast<FwBoxedInt*>(a)->value, y = static_cast<FwBoxedInt*>(b)->value;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
};

class EvenFilter final : public FwCollectionFilter {
public:
    bool accepts(FwObject* item) override { return (static_cast<FwBoxedInt*>(item)->value & 1) == 0; }
};

// The filtered view rebuilds on every change of its source (filters only ask for rebuilds), so
// it watches a source of its own and the insertion figure is the sorted view's alone.
struct Fixture {
    explicit Fixture(bool with_filter) {
        fw_framework_start(nullptr);
        uint32_t x = 12345;
        for (int i = 0; i < kItems; ++i) {
            x = x * 1103515245u + 12345u;
            FwObject* box = fw_box_int(static_cast<int32_t>((x >> 8) % 100000));
            source->add(box);
            box->release();
        }
        if (with_filter) {
            FwValue::set_object(filtered.get(), g_fw_prop_filtered_filter, filter.get());
            FwValue::set_object(filtered.get(), g_fw_prop_filtered_source, source.get());
        } else {
            FwValue::set_object(sorted.get(), g_fw_prop_sorted_comparer, comparer.get());
            FwValue::set_object(sorted.get(), g_fw_prop_sorted_source, source.get());
        }
    }
    FwPtr<FwObservableCollection> source = FwPtr<FwObservableCollection>::adopt(fw_new<FwObservableCollection>());
    FwPtr<FwSortedView> sorted = FwPtr<FwSortedView>::adopt(fw_new<FwSortedView>());
    FwPtr<FwFilteredView> filtered = FwPtr<FwFilteredView>::adopt(fw_new<FwFilteredView>());
    FwPtr<IntComparer> comparer = FwPtr<IntComparer>::adopt(fw_new<IntComparer>());
    FwPtr<EvenFilter> filter = FwPtr<EvenFilter>::adopt(fw_new<EvenFilter>());
};

Fixture& fixture() {
    static Fixture f(false);
    return f;
}
Fixture& filtered_fixture() {
    static Fixture f(true);
    return f;
}

// One item into the source (placed incrementally by the sorted view), then out again so that
// every iteration sees 10,000 items.
void BM_SortedViewInsertAndRemove(benchmark::State& state) {
    Fixture& f = fixture();
    FwObject* box = fw_box_int(50000);
    for (auto _ : state) {
        f.source->add(box);
        f.source->remove_at(f.source->count() - 1);
    }
    box->release();
    state.counters["result"] = static_cast<double>(f.sorted->result()->count());
}
BENCHMARK(BM_SortedViewInsertAndRemove);

void BM_SortedViewRebuild(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) f.sorted->rebuild();
}
BENCHMARK(BM_SortedViewRebuild)->Unit(benchmark::kMicrosecond);

void BM_FilteredViewRebuild(benchmark::State& state) {
    Fixture& f = filtered_fixture();
    for (auto _ : state) f.filtered->rebuild();
}
BENCHMARK(BM_FilteredViewRebuild)->Unit(benchmark::kMicrosecond);

// Baseline: the same insertion and removal on a sorted vector of ints.
void BM_BaselineVectorInsertAndRemove(benchmark::State& state) {
    std::vector<int> v;
    uint32_t x = 12345;
    for (int i = 0; i < kItems; ++i) {
        x = x * 1103515245u + 12345u;
        v.push_back(static_cast<int>((x >> 8) % 100000));
    }
    std::sort(v.begin(), v.end());
    for (auto _ : state) {
        auto at = v.insert(std::upper_bound(v.begin(), v.end(), 50000), 50000);
        v.erase(at);
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_BaselineVectorInsertAndRemove);

}  // namespace

BENCHMARK_MAIN();
