#pragma once
#include <cmath>
// Adaptive-precision orientation and in-circle tests for the triangulator, in single and double
// precision. A fast determinant with a forward error bound decides most calls; when it is too
// close to zero the determinant is refined with floating-point expansions (non-overlapping
// components ordered by increasing magnitude, whose exact sum is the value) until its sign is
// certain. Signs are exact for any finite input that neither overflows nor underflows.
//
// Exactness needs strict round-to-nearest arithmetic of the working precision: every file that
// calls these is compiled without contraction into fused multiply-adds (the target's default has
// no fused instruction; the geometry module turns contraction off outright), and nothing here
// uses wider intermediates.
#include <cstdint>

// The constants of one precision: the unit roundoff, the splitter that cuts a real into two
// half-length parts for exact products, and the error bounds of the stages. Computed at the
// start of every triangulator call into that call's state.
template <typename Real>
struct PredicateConstants {
    Real epsilon;
    Real splitter;
    Real result_bound;
    Real orient_bound_a, orient_bound_b, orient_bound_c;
    Real incircle_bound_a, incircle_bound_b, incircle_bound_c;
};

template <typename Real>
PredicateConstants<Real> compute_predicate_constants();

// Positive when a, b, c turn counterclockwise, negative clockwise, zero when collinear; about
// twice the signed area. With `exact` false the plain determinant is returned as it rounds.
template <typename Real>
inline Real orient2d(const PredicateConstants<Real>& k, bool exact, const Real* a, const Real* b, const Real* c);

// For a, b, c counterclockwise: positive when d lies inside their circumcircle, negative
// outside, zero on it.
template <typename Real>
inline Real incircle(const PredicateConstants<Real>& k, bool exact, const Real* a, const Real* b, const Real* c,
                     const Real* d);

// Refinement stages, entered with the permanent (sum of the terms' magnitudes) of the fast test.
template <typename Real>
Real orient2d_adaptive(const PredicateConstants<Real>& k, const Real* a, const Real* b, const Real* c,
                       Real detsum);
template <typename Real>
Real incircle_adaptive(const PredicateConstants<Real>& k, const Real* a, const Real* b, const Real* c,
                       const Real* d, Real permanent);

// The fast tests are inline: nearly every call ends at the floating-point filter.
template <typename Real>
inline Real orient2d(const PredicateConstants<Real>& k, bool exact, const Real* a, const Real* b, const Real* c) {
    const Real left = (a[0] - c[0]) * (b[1] - c[1]);
    const Real right = (a[1] - c[1]) * (b[0] - c[0]);
    const Real det = left - right;
    if (!exact) return det;
    Real detsum;
    if (left > 0) {
        if (right <= 0) return det;
        detsum = left + right;
    } else if (left < 0) {
        if (right >= 0) return det;
        detsum = -left - right;
    } else {
        return det;
    }
    const Real bound = k.orient_bound_a * detsum;
    if (det >= bound || -det >= bound) return det;
    return orient2d_adaptive(k, a, b, c, detsum);
}

template <typename Real>
inline Real incircle(const PredicateConstants<Real>& k, bool exact, const Real* a, const Real* b, const Real* c,
                     const Real* d) {
    const Real adx = a[0] - d[0], bdx = b[0] - d[0], cdx = c[0] - d[0];
    const Real ady = a[1] - d[1], bdy = b[1] - d[1], cdy = c[1] - d[1];
    const Real bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const Real cdxady = cdx * ady, adxcdy = adx * cdy;
    const Real adxbdy = adx * bdy, bdxady = bdx * ady;
    const Real alift = adx * adx + ady * ady;
    const Real blift = bdx * bdx + bdy * bdy;
    const Real clift = cdx * cdx + cdy * cdy;
    const Real det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
    if (!exact) return det;
    const Real permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                           (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                           (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
    const Real bound = k.incircle_bound_a * permanent;
    if (det > bound || -det > bound) return det;
    return incircle_adaptive(k, a, b, c, d, permanent);
}

// Expansion arithmetic with zero elimination. `out` must hold e_len + f_len (sum) or 2 e_len
// (scale) components. Each returns the component count of the result (at least 1).
template <typename Real>
int expansion_sum(int e_len, const Real* e, int f_len, const Real* f, Real* out);
template <typename Real>
int expansion_scale(const PredicateConstants<Real>& k, int e_len, const Real* e, Real b, Real* out);
// The plain sum of the components: an approximation of the value.
template <typename Real>
Real expansion_estimate(int e_len, const Real* e);

using PredicateConstantsF32 = PredicateConstants<float>;
using PredicateConstantsF64 = PredicateConstants<double>;

inline float orient2d_f32(const PredicateConstantsF32& k, bool exact, const float* a, const float* b, const float* c) {
    return orient2d<float>(k, exact, a, b, c);
}
inline double orient2d_f64(const PredicateConstantsF64& k, bool exact, const double* a, const double* b,
                           const double* c) {
    return orient2d<double>(k, exact, a, b, c);
}
inline float incircle_f32(const PredicateConstantsF32& k, bool exact, const float* a, const float* b, const float* c,
                          const float* d) {
    return incircle<float>(k, exact, a, b, c, d);
}
inline double incircle_f64(const PredicateConstantsF64& k, bool exact, const double* a, const double* b,
                           const double* c, const double* d) {
    return incircle<double>(k, exact, a, b, c, d);
}
