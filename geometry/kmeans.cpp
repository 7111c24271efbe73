/*
 * Groups points into k clusters by their distance in x, y and z. Callers init a KMeansClusters,
 * add points and run kmeans_cluster, which has kmeans_seed pick starting centres and then
 * alternates averaging and reassignment on the same two arrays. One generator state runs from the
 * seeding on into the passes, so adding or removing a draw changes the later ones.
 */
#include "geometry/kmeans.h"

#include <cmath>

#include "geometry/random.h"
#include "script/binding/heap.h"

namespace {

float distance2(const Float4& a, const Float4& b) {
    const Float4 d = a - b;
    return dot3(d, d);
}

// Index of the nearest of the first n centres (the first on ties), or -1 when none beats the
// sentinel; its squared distance in *best.
int32_t nearest_centre(const KMeansClusters& c, int32_t n, const Float4& p, float* best) {
    int32_t index = -1;
    float b = kKMeansSentinel;
    for (int32_t j = 0; j < n; ++j) {
        const float d = distance2(c.centre(j).position, p);
        if (d < b) {
            b = d;
            index = j;
        }
    }
    *best = b;
    return index;
}

}  // namespace

void KMeansClusters::init() {
    leading = 0;
    points.init(-1);
    centres.init(-1);
}

void KMeansClusters::release() {
    points.release();
    centres.release();
}

bool KMeansClusters::add_point(const Float4& p) {
    KMeansPoint record{};
    record.position = p;
    return points.push(record);
}

void kmeans_seed(KMeansClusters& c, int32_t k, int32_t& state) {
    const int32_t n = c.points.count;
    c.centres.count = 0;
    if (n <= 0 || k < 1) return;
    // One weight per point. If the allocation fails, the centre count stays 0, which tells
    // kmeans_cluster to give up.
    float* w = static_cast<float*>(engine_heap().allocate(sizeof(float) * static_cast<size_t>(n), 16));
    if (!w) return;
    auto add_centre = [&](int32_t i) {
        KMeansCentre centre{};
        centre.position = c.point(i).position;
        centre.members = c.point(i).cluster;
        c.centres.push(centre);
    };
    add_centre(lcg31_next_below(state, n));
    for (int32_t round = 1; round < k; ++round) {
        float sum = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            float best;
            nearest_centre(c, c.centres.count, c.point(i).position, &best);
            // The weight is the distance itself, not its square. With weights 0, 1, 3 and a draw
            // of 0.5, target starts at 2 and goes 2, 1, -2, so the third point is chosen.
            w[i] = std::sqrt(best);
            sum += w[i];
        }
        float target = sum * lcg31_next_unit(state);
        for (int32_t i = 0; i < n; ++i) {
            target -= w[i];
            if (target <= 0.0f) {
                add_centre(i);
                break;
            }
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        float best;
        const int32_t j = nearest_centre(c, c.centres.count, c.point(i).position, &best);
        if (j >= 0) c.point(i).cluster = j;
    }
    engine_heap().free(w);
}

float kmeans_cluster(KMeansClusters& c, int32_t k) {
    const int32_t n = c.points.count;
    c.centres.count = 0;
    if (n <= 0 || k < 1) return 0.0f;
    if (!c.centres.reserve(k)) return 0.0f;
    int32_t state = kKMeansSeed;
    kmeans_seed(c, k, state);
    const int32_t seeded = c.centres.count;
    if (seeded == 0) return 0.0f;  // no scratch memory for the seeding
    c.centres.count = k;
    // Integer division: 5000 points tolerate 4 changes, while fewer than 1024 points run until a
    // pass changes nothing.
    const int32_t threshold = n / 1024;
    float largest = 0.0f;
    int32_t changed = 0;
    do {
        for (int32_t j = 0; j < k; ++j) {
            c.centre(j).position = {0, 0, 0, 0};
            c.centre(j).members = 0;
        }
        for (int32_t i = 0; i < n; ++i) {
            KMeansCentre& centre = c.centre(c.point(i).cluster);
            centre.position = centre.position + c.point(i).position;
            ++centre.members;
        }
        // A centre that lost its points restarts at a randomly drawn point, which also avoids
        // dividing by zero.
        for (int32_t j = 0; j < k; ++j) {
            KMeansCentre& centre = c.centre(j);
            if (centre.members != 0) centre.position = centre.position * (1.0f / static_cast<float>(centre.members));
            else centre.position = c.point(lcg31_next_below(state, n)).position;
        }
        changed = 0;
        largest = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            float best;
            // Only the seeded centres are searched, since seeding can yield fewer than k.
            const int32_t j = nearest_centre(c, seeded, c.point(i).position, &best);
            // A point with no centre inside the sentinel, such as one with a NaN coordinate, keeps
            // its earlier cluster.
            if (j < 0) continue;
            if (j != c.point(i).cluster) {
                ++changed;
                c.point(i).cluster = j;
            }
            largest = std::fmax(largest, std::sqrt(best));
        }
    } while (changed > threshold);
    // The member counts are overwritten here, so they cannot be read after clustering.
    for (int32_t j = 0; j < k; ++j) c.centre(j).members = j;
    return largest;
}
