#pragma once
// k-means clustering of 3-D points: centres seeded k-means++ style from the program's generator
// with a fixed seed (the same points always give the same clusters), then Lloyd passes until few
// points change cluster.
#include <cstdint>

#include "script/binding/float4.h"
#include "script/binding/dyn_array.h"

constexpr int32_t kKMeansSeed = static_cast<int32_t>(0xCAFEBABEu);
constexpr float kKMeansSentinel = 3.0e38f;

struct alignas(16) KMeansPoint {
    Float4 position;  // the fourth lane takes part in the sums but not in distances
    int32_t cluster;
};
struct alignas(16) KMeansCentre {
    Float4 position;
    int32_t members;  // after clustering: the centre's own index
};
static_assert(sizeof(KMeansPoint) == 32 && sizeof(KMeansCentre) == 32);

struct KMeansClusters {
    uintptr_t leading;
    DynArray<sizeof(KMeansPoint)> points;
    DynArray<sizeof(KMeansCentre)> centres;

    void init();
    void release();
    bool add_point(const Float4& p);
    KMeansPoint& point(int32_t i) const { return points.as<KMeansPoint>(i); }
    KMeansCentre& centre(int32_t i) const { return centres.as<KMeansCentre>(i); }
};

// Up to k initial centres, every point assigned to its nearest.
void kmeans_seed(KMeansClusters& clusters, int32_t k, int32_t& state);
// Fills centres 0 to k - 1 and each point's cluster; returns the largest distance from a point to
// its nearest centre in the last pass. No points or k below 1: 0 and no centres.
float kmeans_cluster(KMeansClusters& clusters, int32_t k);
