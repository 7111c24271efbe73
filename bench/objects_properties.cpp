// Property sets with change notification and event raises on framework objects, against a plain
// virtual call as the floor.
#include <benchmark/benchmark.h>

#include "objects/core/fw_delegate.h"
#include "objects/core/fw_property.h"

namespace {

// Sets the cost of property sets, property reads and event raises beside that of one virtual call.
// Meter registers its two properties in a type factory, and FwValue then reaches them through the
// static handles which that factory fills in, so each property case calls Meter::type() before it
// uses a handle. A changed level runs a callback that bumps a global counter, while the event
// cases bind Listener objects through delegates.
struct Callee {
    virtual ~Callee() = default;
    virtual void call(int) = 0;
};
struct CountingCallee final : Callee {
    int n = 0;
    void call(int v) override { n += v; }
};

int g_notified = 0;

class Meter : public FwPropertyObject {
public:
    static FwProperty* s_level;
    static FwProperty* s_gain;
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "Bench.Meter", fw_type_factory_class, [](FwTypeInitContext* c) {
            c->set_base(FwPropertyObject::type());
            // type() is entered again here while its own setup callback is still running, so
            // fw_type_cached must already answer from s_type, or this would recurse without end.
            FwPropertyTable* table = FwPropertyTable::attach(c, Meter::type());
            const float zero = 0.0f;
            fw_declare_property(table, &s_level, "Level", fw_type_float_value(), new FwFloatTraits(), &zero,
                                [](FwObject*, const FwPropertyChangedArgs&) { ++g_notified; });
            const int32_t none = 0;
            fw_declare_property(table, &s_gain, "Gain", fw_type_int_value(), new FwIntTraits(), &none, nullptr);
        });
    }
    FwType* get_type() const override { return type(); }
};
FwProperty* Meter::s_level;
FwProperty* Meter::s_gain;

struct Listener {
    int n = 0;
    void on(int v) { n += v; }
};

void BM_VirtualCall(benchmark::State& state) {
    CountingCallee c;
    Callee* callee = &c;
    // Hides where the pointer came from. Otherwise the compiler could see the final class behind
    // it and turn the virtual call into a direct or inlined one.
    benchmark::DoNotOptimize(callee);
    int i = 0;
    for (auto _ : state) {
        callee->call(++i);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(c.n);
}
BENCHMARK(BM_VirtualCall);

void BM_PropertySetWithNotification(benchmark::State& state) {
    Meter::type();
    Meter* m = fw_new<Meter>();
    FwValue::set_int(m, Meter::s_gain, 3);  // a second local value in the store
    float v = 0.0f;
    for (auto _ : state) {
        // Runs 1, 2, 1, 2 and so on; the first 1 already differs from the declared default of 0.
        v = v == 1.0f ? 2.0f : 1.0f;
        FwValue::set_float(m, Meter::s_level, v);
    }
    benchmark::DoNotOptimize(g_notified);
    // Every set changed the value, so every set notified.
    state.counters["notified_per_set"] = static_cast<double>(g_notified) / static_cast<double>(state.iterations());
    // The library may call this function several times with growing iteration counts, so each run
    // must leave the count at zero for the next ratio.
    g_notified = 0;
    m->release();
}
BENCHMARK(BM_PropertySetWithNotification);

void BM_PropertySetUnchanged(benchmark::State& state) {
    Meter::type();
    Meter* m = fw_new<Meter>();
    FwValue::set_float(m, Meter::s_level, 2.0f);
    for (auto _ : state) FwValue::set_float(m, Meter::s_level, 2.0f);
    m->release();
}
BENCHMARK(BM_PropertySetUnchanged);

void BM_PropertyGet(benchmark::State& state) {
    Meter::type();
    Meter* m = fw_new<Meter>();
    FwValue::set_float(m, Meter::s_level, 2.0f);
    float sum = 0.0f;
    for (auto _ : state) sum += FwValue::get_float(m, Meter::s_level);
    benchmark::DoNotOptimize(sum);
    m->release();
}
BENCHMARK(BM_PropertyGet);

void BM_EventRaiseFourHandlers(benchmark::State& state) {
    Listener listeners[4];
    // Declared after the listeners, so it is destroyed before the objects its delegates point to.
    FwEvent<void(int)> event;
    for (Listener& l : listeners) event.add(FwDelegate<void(int)>::member<&Listener::on>(&l));
    int i = 0;
    for (auto _ : state) {
        event.raise(++i);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(listeners[3].n);
}
BENCHMARK(BM_EventRaiseFourHandlers);

void BM_EventRaiseOneHandler(benchmark::State& state) {
    Listener listener;
    FwEvent<void(int)> event;
    event.add(FwDelegate<void(int)>::member<&Listener::on>(&listener));
    int i = 0;
    for (auto _ : state) {
        event.raise(++i);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(listener.n);
}
BENCHMARK(BM_EventRaiseOneHandler);

}  // namespace

BENCHMARK_MAIN();
