// The position sampler's sample window and row rebuild.
#include "game/types/slots/position_sampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "game/types/services/world_inputs.h"
#include "script/binding/polygons.h"
#include "script/binding/tick_time.h"

// Keeps a sliding window of timed samples and turns it into changes on a row indexed by position
// code. start empties the window and sets the time that ages are measured from, add_samples fills
// it, and update_row copies the pair's stored row, finds the code locations within an
// age-dependent radius of the samples and moves weight to at most four of them. update_row reads
// the window without consuming it, so locations, exclusions and start time must be set before it
// runs.
bool position_code_unscored(int32_t code) {
    return code == 8 || code == 9 || code == 12 || code == 13 || code == 30 || code == 37 || (code >= 51 && code <= 56);
}

void PositionSampler::construct() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    start_time = kSampleTimeUnset;
    samples.capacity = kCapacity;
}

void PositionSampler::start(void* src, int64_t time) {
    source = src;
    start_time = time;
    samples.count = 0;
}

// Clears the window and the row but leaves locations, extras and exclusions, so these need not be
// set again.
void PositionSampler::restart() {
    source = nullptr;
    start_time = kSampleTimeUnset;
    samples.count = 0;
    for (float& v : row) v = 0.0f;
}

namespace {

// The boundary's span and position: floats 44 and 46 of the field geometry.
void boundary_span(const Boundary224* shape, float* span, float* position) {
    *span = *position = 0.0f;
    if (!shape) return;
    std::memcpy(span, reinterpret_cast<const uint8_t*>(shape) + 44 * 4, 4);
    std::memcpy(position, reinterpret_cast<const uint8_t*>(shape) + 46 * 4, 4);
}

}  // namespace

bool PositionSampler::add_samples(const SampleList& list, const SampleBoundary& boundary) {
    // Taken once before the loop: new samples are compared with the newest one stored before this
    // call, not with each other, so a list must come oldest first for the window to stay in time
    // order.
    const int64_t last = samples.count > 0 ? samples.items[samples.count - 1].time : kSampleTimeUnset;
    const int32_t n = list.samples ? std::max(list.count, 0) : 0;
    for (int32_t i = 0; i < n; ++i) {
        const PositionSample& s = list.samples[i];
        if (s.time <= last) continue;
        if (samples.count >= kCapacity) {
            std::memmove(&samples.items[0], &samples.items[1], sizeof(PositionSample) * (kCapacity - 1));
            --samples.count;
        }
        PositionSample& dst = samples.items[samples.count++];
        dst = s;
        std::memset(dst.pad, 0, sizeof dst.pad);
    }
    if (samples.count == 0) return false;
    const PositionSample& newest = samples.items[samples.count - 1];
    // Bit 0 wins over the other bits: flags 3 gives false although bit 1 is set.
    if (newest.flags & 1u) return false;
    if (newest.flags & 6u) return true;
    if (!boundary.shape) return false;
    return boundary.shape->polygon.find_outside_edge(Point2{newest.x, newest.z}) != -1;
}

void PositionSampler::update_row(const SampleBoundary& boundary, PairStats& stats, PairKey pair, int32_t weight_set,
                                 const float* reach, int32_t n) {
    const FloatArray64* pair_row = stats.find_or_insert(pair);
    for (int32_t i = 0; i < 64; ++i) row[i] = pair_row ? pair_row->v[i] : 0.0f;

    float dist_rows[6][kCodes];
    for (auto& r : dist_rows)
        for (float& d : r) d = std::numeric_limits<float>::max();

    float m = 0.0f;
    for (int32_t i = 0; i < n; ++i) m = i == 0 ? reach[i] : std::max(m, reach[i]);
    float span = 0.0f;
    float position = 0.0f;
    boundary_span(boundary.shape, &span, &position);
    // A missing shape gives span and position 0, hence l 0, and then just the quick samples can
    // score.
    const float l = boundary.scale != 0.0f ? 2.0f * (span * kSpanFactor - position) / boundary.scale : 0.0f;

    for (int32_t si = 0; si < samples.count; ++si) {
        const PositionSample& s = samples.items[si];
        if (!(s.y <= m)) continue;
        const float age = static_cast<float>(static_cast<double>(s.time - start_time) * kSecondsPerTick);
        int32_t j;
        float r;
        if (s.flags & 1u) {
            if (!(age > kQuickAge)) continue;
            j = 5;
            // At age 0.3 the growth gives 1.8, so the minimum of 2 applies; at 0.5 the radius is
            // 3.
            r = std::max(age * kQuickGrowth, kQuickMinRadius);
        } else {
            // A sample before the start (a negative row) or a degenerate scale addresses no row.
            if (!(l > 0.0f)) continue;
            const float k = std::floor(age / l + kSpanFactor);
            if (!(k >= 0.0f)) continue;
            j = k >= 4.0f ? 4 : static_cast<int32_t>(k);
            r = std::min(age * kRowGrowth[j], kRowMaxRadius);
        }
        for (int32_t c = 0; c < kCodes; ++c) {
            const float dx = s.x - locations[c].x;
            const float dz = s.z - locations[c].y;
            const float d = std::sqrt(dx * dx + dz * dz);
            if (d < r) dist_rows[j][c] = std::min(dist_rows[j][c], d);
        }
    }

    const int32_t w = weight_set < 0 || weight_set >= kSampleWeightSets ? 0 : weight_set;
    int32_t count[kCodes] = {};
    float dist[kCodes] = {};
    float weight[kCodes] = {};
    for (int32_t j = 0; j < 6; ++j) {
        for (int32_t i = 0; i < kCodes; ++i) {
            // Rows without a hit still hold the largest float and drop out here, as do hits at 15
            // or more, though a radius can reach 20.
            if (position_code_unscored(i) || !(dist_rows[j][i] < kNearLimit)) continue;
            ++count[i];
            dist[i] += dist_rows[j][i];
            weight[i] += kSampleWeights[w][j];
        }
    }

    struct Record {
        int32_t code;
        float weight;
        float mean;
    };
    Record records[kCodes];
    int32_t nrec = 0;
    float total = 0.0f;
    for (int32_t i = 0; i < kCodes; ++i) {
        if (excluded[i] == 0 && dist[i] > 0.0f && count[i] >= 1)
            records[nrec++] = Record{i, weight[i], dist[i] / static_cast<float>(count[i])};
        total += row[i];
    }
    // More weight comes first, then the smaller mean distance; the stable sort leaves full ties in
    // code order.
    std::stable_sort(records, records + nrec, [](const Record& a, const Record& b) {
        if (a.weight != b.weight) return a.weight > b.weight;
        return a.mean < b.mean;
    });
    const int32_t best = std::min(nrec, 4);
    // The winners are marked before any share is taken, so no winner pays for another and
    // row[code] still has its copied value when its turn comes.
    bool taken[kCodes] = {};
    for (int32_t r = 0; r < best; ++r) taken[records[r].code] = true;
    for (int32_t r = 0; r < best; ++r) {
        const int32_t code = records[r].code;
        // With weight 1.8 in first place the gain is 0.72, but a row value of 9.8 leaves room for
        // 0.2 under the cap of 10.
        const float p = std::min(records[r].weight * kPlaceWeight[r], kRowCap - row[code]);
        // Three records and p 0.6 take 0.01 from each of the other 60 codes.
        const float share = total > kShareThreshold && nrec < 63 ? p / static_cast<float>(63 - nrec) : 0.0f;
        if (share != 0.0f)
            for (int32_t c = 0; c < kCodes; ++c)
                if (!taken[c]) row[c] -= share;
        row[code] += p;
    }
}
