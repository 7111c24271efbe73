/*
 * Projects the sphere's centre onto segment a-b, compares the squared distance to that nearest
 * point with the summed radii, and works out the normal and surface point only once contact is
 * certain.
 */
#include "geometry/capsule_contact.h"

#include <cmath>

bool capsule_sphere_contact(const float centre[4], float radius, const float a[4], const float b[4],
                            float segment_radius, float closest[4], float surface[4], float normal[4]) {
    float ab[3], ac[3];
    for (int k = 0; k < 3; ++k) ab[k] = b[k] - a[k], ac[k] = centre[k] - a[k];
    const float len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    // For a segment from (0,0,0) to (4,0,0) and a centre at (1,2,0), t = 4/16 = 0.25. A
    // zero-length segment takes t = 0, so the capsule acts as a sphere around a.
    float t = len2 > 0.0f ? (ac[0] * ab[0] + ac[1] * ab[1] + ac[2] * ab[2]) / len2 : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    float d[3];
    for (int k = 0; k < 3; ++k) {
        closest[k] = a[k] + ab[k] * t;
        d[k] = centre[k] - closest[k];
    }
    closest[3] = 0.0f;
    const float reach = radius + segment_radius;
    const float dist2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Strict, so a distance of exactly reach is no contact. On false, closest has been written but
    // surface and normal have not.
    if (!(dist2 < reach * reach)) return false;
    if (dist2 > 0.0f) {
        const float inv = 1.0f / std::sqrt(dist2);
        for (int k = 0; k < 3; ++k) normal[k] = d[k] * inv;
    } else {
        // On the segment: any perpendicular will do; take the one nearest +y (+x for a y segment).
        float ref[3] = {0, 1, 0};
        // A segment within 45 degrees of the y axis would leave little of +y after the projection
        // below, so +x replaces it.
        if (len2 > 0.0f && std::fabs(ab[1]) * std::fabs(ab[1]) > 0.5f * len2) ref[0] = 1, ref[1] = 0;
        const float along = len2 > 0.0f ? (ref[0] * ab[0] + ref[1] * ab[1] + ref[2] * ab[2]) / len2 : 0.0f;
        float n[3];
        for (int k = 0; k < 3; ++k) n[k] = ref[k] - ab[k] * along;
        const float inv = 1.0f / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int k = 0; k < 3; ++k) normal[k] = n[k] * inv;
    }
    normal[3] = 0.0f;
    for (int k = 0; k < 3; ++k) surface[k] = closest[k] + normal[k] * segment_radius;
    surface[3] = 0.0f;
    return true;
}
