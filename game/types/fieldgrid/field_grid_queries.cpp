// Field grid queries of the match AI: ray sums, sector averages, position scores, and the three
// direction choosers.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/ai/direction_records.h"
#include "game/types/fieldgrid/field_grid.h"
#include "geometry/random.h"

using namespace field_grid;

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;

// The atan2 of cross and dot product gives the angle from h to v in -180 .. 180 degrees, with the
// same sign as turn: from (1, 0) to (0, 1) is 90. The lengths cancel, so neither vector has to be
// normalised.
float signed_angle(const float* h, const float* v) {
    return std::atan2(h[0] * v[1] - h[1] * v[0], h[0] * v[0] + h[1] * v[1]) * kRadToDeg;
}

// A float cell coordinate that lies inside 0 .. n - 1 once truncated (checked before truncation).
bool inside(float f, int32_t n) { return f >= 0.0f && f < static_cast<float>(n); }

bool is_special_kind(uint8_t kind) {
    switch (kind) {
        case 9: case 13: case 30: case 37: case 38: case 51: case 52: case 53: case 54: case 55: case 56:
            return true;
        default:
            return false;
    }
}

// Sets the flag together with the direction. turn keeps the length of its input, so the direction
// is as long as the heading.
void choose(DirectionRequest* request, const float* heading, float angle) {
    turn(heading, angle, request->direction);
    request->direction_set = 1;
}
}  // namespace

void field_grid::turn(const float* v, float degrees, float* out) {
    const float a = degrees * kDegToRad;
    const float c = std::cos(a), s = std::sin(a);
    // Both inputs are copied before out is written, so v and out may be the same array.
    const float x = v[0], z = v[1];
    out[0] = x * c - z * s;
    out[1] = x * s + z * c;
}

// Steps from cell to cell along the ray and adds up cell value times distance covered in that
// cell. The second point of the ray gives the direction alone: the walk ends at the edge of the
// grid or at kRayMaxLength, not at that point.
float FieldGrid::ray_sum(const float* ray) const {
    const float x0 = ray[0], z0 = ray[1];
    const float dx = ray[2] - x0, dz = ray[3] - z0;
    const float len = std::sqrt(dx * dx + dz * dz);
    // levels serves as the cell size and as a divisor below, so zero has to leave here; the
    // negated test also catches a NaN length.
    if (!(len > 0.0f) || levels == 0) return 0.0f;
    const float ux = dx * kFieldValueMax / len, uz = dz * kFieldValueMax / len;
    const int32_t step_x = ux < 0.0f ? -1 : 1, step_z = uz < 0.0f ? -1 : 1;
    const float cell = static_cast<float>(levels);
    const float hx = static_cast<float>(width) * cell * kFieldValueHalf;
    const float hz = static_cast<float>(height) * cell * kFieldValueHalf;
    const float fx = (x0 + hx) / cell, fz = (z0 + hz) / cell;
    if (!inside(fx, width) || !inside(fz, height)) return 0.0f;
    int32_t col = static_cast<int32_t>(fx), row = static_cast<int32_t>(fz);
    // The next border is the far side of the cell when moving up and the near side when moving
    // down: from 5.25 it is 6 or 5.
    int32_t next_x = step_x > 0 ? col + 1 : col, next_z = step_z > 0 ? row + 1 : row;
    float dt_x = kBigDistance, t_x = kBigDistance, dt_z = kBigDistance, t_z = kBigDistance;
    if (ux != 0.0f) {
        // Distances along the ray in cells, positive for either direction because step and ux
        // share their sign. With ux = 0.5 and fx = 5.25, borders are 2 apart and the first comes
        // after 0.75 / 0.5 = 1.5.
        dt_x = static_cast<float>(step_x) / ux;
        t_x = (static_cast<float>(next_x) - fx) / ux;
    }
    if (uz != 0.0f) {
        dt_z = static_cast<float>(step_z) / uz;
        t_z = (static_cast<float>(next_z) - fz) / uz;
    }
    float px = x0, pz = z0, sum = 0.0f, travelled = 0.0f;
    const int64_t max_steps = int64_t{width} * height;
    for (int64_t i = 0; i < max_steps; ++i) {
        // Read before the step, since the segment measured below lies in the cell being left.
        const float v = static_cast<float>(base(col, row));
        float xb, zb;
        if (t_x < t_z) {
            xb = static_cast<float>(next_x) * cell - hx;
            // Worked out from the start of the ray and not from the previous crossing, so rounding
            // errors do not build up.
            zb = z0 - (x0 - xb) * uz / ux;
            t_x += dt_x;
            col += step_x;
            next_x += step_x;
        } else {
            zb = static_cast<float>(next_z) * cell - hz;
            xb = x0 - (z0 - zb) * ux / uz;
            t_z += dt_z;
            row += step_z;
            next_z += step_z;
        }
        // Both exits come before the addition, so the segment that leaves the grid or passes
        // kRayMaxLength adds nothing.
        if (col < 0 || col >= width || row < 0 || row >= height) break;
        const float d = std::sqrt((xb - px) * (xb - px) + (zb - pz) * (zb - pz));
        travelled += d;
        if (travelled > kRayMaxLength) break;
        sum += d * v;
        px = xb;
        pz = zb;
    }
    return sum;
}

int32_t FieldGrid::sector_average(const float* origin, const float* heading, bool mirror, int32_t start,
                                  int32_t end) const {
    // A sector whose start exceeds its end runs through zero: 350 .. 10 becomes -10 .. 10.
    // Mirroring then negates both ends, giving 10 .. -10 and a negative step.
    int32_t a0 = start <= end ? start : start - 360;
    int32_t a1 = end;
    if (mirror) {
        a0 = -a0;
        a1 = -end;
    }
    const float step = static_cast<float>(a1 - a0) * kSectorStepFactor;
    float base_dir[2];
    turn(heading, static_cast<float>(a0), base_dir);
    float total = 0.0f, t = 0.0f;
    for (int i = 0; i < 12; ++i, t += step) {
        float dir[2];
        turn(base_dir, t, dir);
        const float ray[4] = {origin[0] + dir[0] * kSectorInnerRadius, origin[1] + dir[1] * kSectorInnerRadius,
                              origin[0] + dir[0] * kSectorOuterRadius, origin[1] + dir[1] * kSectorOuterRadius};
        total += ray_sum(ray);
    }
    // The total loses its fraction before the integer division, so 125.9 gives 125 / 12 = 10.
    return static_cast<int32_t>(total) / 12;
}

void FieldGrid::score_positions(const float* origin, const float* heading, bool mirror, int32_t column,
                                const SectorTable& table, uint8_t kind, bool second_set, int32_t* out) const {
    *out = 0;
    const int set = second_set ? 1 : 0;
    // The result is already 0 at this point, so an unknown column or kind scores nothing.
    if (column < 0 || column >= kSectorColumns || kind >= kSectorWeightKinds) return;
    const int32_t count = std::clamp(table.row_count[set], 0, kSectorRows);
    const float weight = table.weights[kind * kSectorColumns + column];
    int32_t score = 0;
    for (int32_t r = 0; r < count; ++r) {
        const SectorEntry& e = table.entries[set][r * kSectorColumns + column];
        if (e.start == -1) continue;
        // Each product is truncated before it is added: two averages of 10 with weight 0.25 give 2
        // + 2 = 4, not 5.
        score += static_cast<int32_t>(static_cast<float>(sector_average(origin, heading, mirror, e.start, e.end)) * weight);
    }
    *out = score;
}

void sector_angle_range(const DirectionRequest& request, const float* heading, float* lo, float* hi) {
    float a1 = signed_angle(heading, request.sector_range_a);
    float a2 = signed_angle(heading, request.sector_range_b);
    const float span = std::fabs(signed_angle(request.sector_range_a, request.sector_range_b)) + kAngleTolerance;
    // The two angles lie further apart than the sector is wide when it straddles 180 degrees. For
    // a 20 degree sector with ends at 170 and -170, the negative end becomes 190 and the range is
    // 170 .. 190, so hi may exceed 180.
    if (std::fabs(a1 - a2) > span) {
        if (a1 < 0.0f) a1 += 360.0f;
        else if (a2 < 0.0f) a2 += 360.0f;
    }
    *lo = std::min(a1, a2);
    *hi = std::max(a1, a2);
}

void pick_direction_uniform(const FieldGrid*, DirectionRequest* request, uint8_t, const float* heading,
                            AngleEntryList*, int32_t* random_state, const uint8_t*, uint8_t) {
    float lo, hi;
    sector_angle_range(*request, heading, &lo, &hi);
    const float u = lcg31_next_unit(*random_state);
    choose(request, heading, std::clamp(lo + u * (hi - lo), lo, hi));
}

// Looks for the nearest entry inside the sector, or the farthest when far is set, and aims close
// to it. If no entry qualifies, the choice passes to pick_direction_in_gap.
void pick_direction_by_distance(const FieldGrid* grid, DirectionRequest* request, uint8_t flag,
                                const float* heading, AngleEntryList* list, int32_t* random_state,
                                const uint8_t* info, uint8_t extra) {
    float lo, hi;
    sector_angle_range(*request, heading, &lo, &hi);
    const bool far = info[1] == 3 && info[3] != 0;
    float best = far ? 0.0f : kBigDistance;
    bool taken = false;
    for (int32_t i = 0; i < list->count; ++i) {
        const AngleEntry& e = list->entries[i];
        if (info[1] != 3 && is_special_kind(e.kind) && request->code == 0) continue;
        if (!(lo <= e.angle && e.angle <= hi)) continue;
        // The comparisons are strict, so of two entries at equal distance the earlier one stays
        // chosen.
        if (far ? !(e.distance > best) : !(e.distance < best)) continue;
        // Drawn once for each entry that improves on the best so far, so the order of the list
        // affects how far the random state advances.
        const float u = lcg31_next_unit(*random_state);
        const float angle = std::max(std::min(u * kDirectionSpread + e.angle - kDirectionSpreadOffset, hi), lo);
        choose(request, heading, angle);
        best = e.distance;
        taken = true;
    }
    if (!taken) pick_direction_in_gap(grid, request, flag, heading, list, random_state, info, extra);
}

void pick_direction_in_gap(const FieldGrid* grid, DirectionRequest* request, uint8_t flag, const float* heading,
                           AngleEntryList* list, int32_t* random_state, const uint8_t* info, uint8_t extra) {
    float lo, hi;
    sector_angle_range(*request, heading, &lo, &hi);
    const int32_t count = std::max(list->count, 0);
    // Sorts the caller's list in place, so its entries stay in angle order after the call.
    std::sort(list->entries, list->entries + count,
              [](const AngleEntry& a, const AngleEntry& b) { return a.angle < b.angle; });
    std::vector<float> mids;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t j = i + 1 < count ? i + 1 : 0;
        const float mid = (list->entries[i].angle + list->entries[j].angle) * kFieldValueHalf;
        if (lo <= mid && mid <= hi) mids.push_back(mid);
    }
    // With fewer than two midpoints in the sector, the uniform choice below takes over and the
    // random state has not been touched yet.
    if (mids.size() >= 2) {
        const int32_t s1 = lcg31_advance(*random_state);
        const float mid = mids[static_cast<size_t>(s1) % mids.size()];
        const float u2 = lcg31_next_unit(*random_state);
        // The clamp keeps the spread around the midpoint from leaving the sector.
        choose(request, heading, std::max(std::min(u2 * kDirectionSpread + mid - kDirectionSpreadOffset, hi), lo));
        return;
    }
    pick_direction_uniform(grid, request, flag, heading, list, random_state, info, extra);
}
