// Collision queries through the world's layered box trees against a plain loop that tests every
// object's box, over the same seeded scene of 250 objects in 22 layers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "geometry/collision_world.h"
#include "geometry/random.h"

namespace {

// Counts candidate pairs for 64 query boxes in two ways, each timed by its own benchmark. One
// drives the world with its box-against-box contact routine swapped for a counter, so the figure
// holds the search and not the contact maths. The other scans a flat copy of the bounds and masks.
// Both read one scene built on first use and report pairs_per_pass, which lets the two counts be
// compared.
int64_t g_pairs = 0;
// Matches the routine table's signature so it can stand in an entry; it adds to the count and
// writes no contacts.
void count_pair(CollisionObject*, const Mat4&, const Mat4&, CollisionObject*, const Mat4&, ArenaScope*,
                ContactCandidateList*) {
    ++g_pairs;
}

// The box to search is min and max; the object supplies the layer and mask, and its own transform
// is never set to match.
struct Query {
    std::unique_ptr<CollisionBox> object;
    Float4 min, max;
};

struct Scene {
    std::vector<std::unique_ptr<CollisionBox>> objects;  // outlive the world, which is torn down first
    CollisionWorld world;
    std::vector<Query> queries;
    // The plain loop's own copy of every object's box, layer and mask.
    struct Flat {
        float min[3], max[3];
        int32_t layer;
        uint32_t mask;
    };
    std::vector<Flat> flat;

    Scene() {
        int32_t s = 12345;
        for (int i = 0; i < 250; ++i) {
            auto b = std::make_unique<CollisionBox>(Float4{1, 1, 1, 0});
            const float h = lcg31_next_range(s, 0.5f, 4.0f);
            b->half = {h, h, h, 0};
            b->local = Mat4::translation(lcg31_next_range(s, -200, 200), lcg31_next_range(s, -200, 200),
                                         lcg31_next_range(s, -10, 10));
            // Layers are dealt in turn: with 22 of them, 250 objects put 12 in each of layers 0 to
            // 7 and 11 in the rest.
            b->layer = i % kCollisionLayerCount;
            b->layer_mask = static_cast<uint32_t>(lcg31_next_bits23(s));
            // The world gets a raw pointer. Moving the unique_ptr into objects below leaves the
            // box at the same address, so the pointer stays good.
            world.add_object(b.get());
            Float4 mn, mx;
            b->world_bounds(b->local, &mn, &mx);
            flat.push_back({{mn.x, mn.y, mn.z}, {mx.x, mx.y, mx.z}, b->layer, b->layer_mask});
            objects.push_back(std::move(b));
        }
        for (int q = 0; q < 64; ++q) {
            Query query;
            query.object = std::make_unique<CollisionBox>(Float4{1, 1, 1, 0});
            query.object->layer = q % kCollisionLayerCount;
            // A query object wants a few layers (the ball: the pitch, the stumps, the bat, a fielder).
            uint32_t mask = 0;
            while (__builtin_popcount(mask) < 4) mask |= 1u << lcg31_next_below(s, kCollisionLayerCount);
            // A repeated draw sets no new bit, so the loop above ends only with four distinct
            // layers in the mask.
            query.object->layer_mask = mask;
            const Float4 c{lcg31_next_range(s, -200, 200), lcg31_next_range(s, -200, 200), 0, 0};
            const float h = lcg31_next_range(s, 2, 12);
            query.min = c - Float4{h, h, h, 0};
            query.max = c + Float4{h, h, h, 0};
            queries.push_back(std::move(query));
        }
    }
};

Scene& scene() {
    // Built once, on the first call, which both benchmarks make before their timed loops.
    static Scene s;
    return s;
}

void BM_CollidePairsTrees(benchmark::State& state) {
    Scene& sc = scene();
    // The table is flattened by row and column; scene and query objects are all boxes, so this one
    // entry covers their pairs.
    const int index = kCollisionBox * kCollisionShapeTypeCount + kCollisionBox;
    CollisionPairRoutine saved = g_collision_pair_routines[index];
    g_collision_pair_routines[index] = count_pair;
    ContactSink sink;
    // The library may call this function several times with different iteration counts, so the
    // global total must restart with each call.
    g_pairs = 0;
    for (auto _ : state) {
        for (Query& q : sc.queries)
            sc.world.collide_pairs(q.object.get(), q.min, q.max, nullptr, Mat4::identity(), Mat4::identity(), nullptr,
                                   &sink);
        benchmark::DoNotOptimize(g_pairs);
    }
    // The table is global, so the real routine goes back before anything else uses it.
    g_collision_pair_routines[index] = saved;
    state.counters["pairs_per_pass"] = static_cast<double>(g_pairs) / static_cast<double>(state.iterations());
}
// The minimum over repetitions is the steadiest figure on a shared machine.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_CollidePairsTrees)->ComputeStatistics("min", fastest);

void BM_CollidePairsEveryBox(benchmark::State& state) {
    Scene& sc = scene();
    int64_t pairs = 0;
    for (auto _ : state) {
        for (const Query& q : sc.queries) {
            const uint32_t mask = q.object->layer_mask;
            const int32_t layer = q.object->layer;
            for (const Scene::Flat& f : sc.flat) {
                // Strict comparisons keep boxes that merely touch: a maximum of 5 against a
                // minimum of 5 passes.
                if (f.min[0] > q.max.x || q.min.x > f.max[0] || f.min[1] > q.max.y || q.min.y > f.max[1] ||
                    f.min[2] > q.max.z || q.min.z > f.max[2])
                    continue;
                if (((mask >> f.layer) & 1) && (((f.mask >> layer) & 1) || ((mask >> f.layer) & 1))) ++pairs;
            }
        }
        benchmark::DoNotOptimize(pairs);
    }
    state.counters["pairs_per_pass"] = static_cast<double>(pairs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CollidePairsEveryBox)->ComputeStatistics("min", fastest);

}  // namespace

BENCHMARK_MAIN();
