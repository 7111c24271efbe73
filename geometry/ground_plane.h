#pragma once
// Ground-plane helpers on 2-vectors: spherical interpolation between unit directions and the
// test of whether a point blocks the way between two others.

// The unit 2-vector at fraction t of the way from unit a to unit b along the shorter arc (a half
// turn goes counterclockwise).
void slerp2d(float out[2], float t, const float a[2], const float b[2]);

// Non-zero when the exclusion point q lies within radius r of the segment from the reference
// point c to the candidate point p, so that q blocks p as seen from c. The scratch words are not
// used.
int proximity_test(const float p[2], const float c[2], const float q[2], float r, void* scratch_a = nullptr,
                   void* scratch_b = nullptr);
