// Adaptive orientation and in-circle tests (see exact_predicates.h). This file is compiled with
// contraction off (geometry/CMakeLists.txt): every error-free transformation below relies on each
// product and sum being rounded once, in the working precision.
#include "geometry/exact_predicates.h"

#include <cmath>

namespace {

// Error-free transformations: the rounded result and its exact rounding error.
template <typename Real>
inline void two_sum(Real a, Real b, Real& x, Real& y) {
    // bv is the part of b that reached x and av the part of a, so the two brackets are what each
    // operand lost and y is exact in whichever order the magnitudes come. In float, a = 16777216
    // and b = 1 give x = 16777216, bv = 0, and y = 0 + 1 = 1.
    x = a + b;
    const Real bv = x - a;
    const Real av = x - bv;
    y = (a - av) + (b - bv);
}

// Three operations instead of six. With |a| >= |b| the difference x - a is exact; with the
// operands swapped it may round, and y would no longer be the true error.
template <typename Real>
inline void fast_two_sum(Real a, Real b, Real& x, Real& y) {  // needs |a| >= |b|
    x = a + b;
    y = b - (x - a);
}

// The error of a difference x = a - b that has already been rounded. It is separate from two_diff
// so that the adaptive tests can recover the tails of their coordinate differences only when a
// cheaper stage has failed to decide.
template <typename Real>
inline Real two_diff_tail(Real a, Real b, Real x) {
    const Real bv = a - x;
    const Real av = x + bv;
    return (a - av) + (bv - b);
}

template <typename Real>
inline void two_diff(Real a, Real b, Real& x, Real& y) {
    x = a - b;
    y = two_diff_tail(a, b, x);
}

// Cuts a into hi + lo, each short enough that a product of two halves is exact. In float with
// splitter 4097, a = 4097 gives c = 16785408, big = 16781312, hi = 4096 and lo = 1. The product
// splitter * a must not overflow, which limits a to a little under the type's range.
template <typename Real>
inline void split(Real splitter, Real a, Real& hi, Real& lo) {
    const Real c = splitter * a;
    const Real big = c - a;
    hi = c - big;
    lo = a - hi;
}

// Takes the partial products away from the rounded x, largest first, so that each subtraction is
// exact. For 4097 * 4097 in float, x = 16785408; e1 = 8192, e2 = 4096, e3 = 0, and the tail is 1 -
// 0 = 1, which completes the true product 16785409.
template <typename Real>
inline Real two_product_tail(Real splitter, Real a, Real b, Real x) {
    Real ahi, alo, bhi, blo;
    split(splitter, a, ahi, alo);
    split(splitter, b, bhi, blo);
    const Real e1 = x - ahi * bhi;
    const Real e2 = e1 - alo * bhi;
    const Real e3 = e2 - ahi * blo;
    return alo * blo - e3;
}

template <typename Real>
inline void two_product(Real splitter, Real a, Real b, Real& x, Real& y) {
    x = a * b;
    y = two_product_tail(splitter, a, b, x);
}

// (a1 + a0) - b as three components.
template <typename Real>
inline void two_one_diff(Real a1, Real a0, Real b, Real& x2, Real& x1, Real& x0) {
    // The low component absorbs b first and its rounded result is carried into the high one, so
    // the error terms leave in increasing order of magnitude.
    Real i;
    two_diff(a0, b, i, x0);
    two_sum(a1, i, x2, x1);
}

// (a1 + a0) - (b1 + b0) as four components, x[0] smallest.
template <typename Real>
inline void two_two_diff(Real a1, Real a0, Real b1, Real b0, Real* x) {
    // Subtracts b0 and then b1, low before high, which leaves x ordered as the expansion routines
    // require. Components may be zero here; expansion_sum and expansion_scale drop them later.
    Real j, z;
    two_one_diff(a1, a0, b0, j, z, x[0]);
    two_one_diff(j, z, b1, x[3], x[2], x[1]);
}

// a.x b.y - b.x a.y exactly, as four components.
template <typename Real>
inline void cross_exact(Real splitter, Real ax, Real ay, Real bx, Real by, Real* out) {
    Real p1, p0, q1, q0;
    two_product(splitter, ax, by, p1, p0);
    two_product(splitter, bx, ay, q1, q0);
    two_two_diff(p1, p0, q1, q0, out);
}

// Compares magnitudes without taking absolute values: both comparisons agree when |f| > |e|. For e
// = 2, f = -3 both are false, so e goes first; for e = -3, f = 2 they differ, so f does. On equal
// magnitudes either order serves the merge.
template <typename Real>
inline bool takes_e(Real e, Real f) {  // the smaller magnitude goes first
    return (f > e) == (f > -e);
}

}  // namespace

// For float the loop stops after 24 rounds with epsilon 2^-24 and splitter 4097; for double after
// 53 rounds with 2^-53 and 134217729.
template <typename Real>
PredicateConstants<Real> compute_predicate_constants() {
    // Halve epsilon until 1 + epsilon rounds to 1 (or stops changing); the splitter doubles every
    // second round, so it ends at 2^ceil(p/2) for a p-bit significand, then one is added.
    Real epsilon = 1, splitter = 1, check = 1, last;
    bool toggle = true;
    do {
        last = check;
        epsilon *= Real(0.5);
        if (toggle) splitter *= Real(2);
        toggle = !toggle;
        // The volatile store drops any extra precision held in a register; with it kept, the loop
        // would run on and epsilon would come out too small for Real.
        volatile Real sum = Real(1) + epsilon;  // rounded in the working precision
        check = sum;
    } while (check != Real(1) && check != last);
    splitter += Real(1);
    PredicateConstants<Real> k;
    k.epsilon = epsilon;
    k.splitter = splitter;
    // The small second-order terms cover the rounding made while evaluating the bounds themselves.
    // The a bounds serve the fast tests in the header, the b bounds the stage B estimates, and
    // orient_bound_c together with result_bound stage C of orient2d_adaptive.
    k.result_bound = (Real(3) + Real(8) * epsilon) * epsilon;
    k.orient_bound_a = (Real(3) + Real(16) * epsilon) * epsilon;
    k.orient_bound_b = (Real(2) + Real(12) * epsilon) * epsilon;
    k.orient_bound_c = (Real(9) + Real(64) * epsilon) * epsilon * epsilon;
    k.incircle_bound_a = (Real(10) + Real(96) * epsilon) * epsilon;
    k.incircle_bound_b = (Real(4) + Real(48) * epsilon) * epsilon;
    k.incircle_bound_c = (Real(44) + Real(576) * epsilon) * epsilon * epsilon;
    return k;
}

// Merges both inputs by increasing magnitude into a running sum q and emits each non-zero rounding
// error. Both inputs need at least one component, since e[0] and f[0] are read at once, and out
// must not overlap them, because it can be written ahead of what has been read. In float, {1} and
// {16777216} give {1, 16777216}.
template <typename Real>
int expansion_sum(int e_len, const Real* e, int f_len, const Real* f, Real* out) {
    int ei = 0, fi = 0, n = 0;
    Real q, qnew, hh;
    if (takes_e(e[0], f[0])) q = e[ei++];
    else q = f[fi++];
    if (ei < e_len && fi < f_len) {
        // The merge order makes this second component at least as large as q, so the short form is
        // allowed. From the next step on q is an accumulated sum that may exceed the incoming
        // component, hence two_sum.
        if (takes_e(e[ei], f[fi])) fast_two_sum(e[ei++], q, qnew, hh);
        else fast_two_sum(f[fi++], q, qnew, hh);
        q = qnew;
        if (hh != 0) out[n++] = hh;
        while (ei < e_len && fi < f_len) {
            if (takes_e(e[ei], f[fi])) two_sum(q, e[ei++], qnew, hh);
            else two_sum(q, f[fi++], qnew, hh);
            q = qnew;
            if (hh != 0) out[n++] = hh;
        }
    }
    while (ei < e_len) {
        two_sum(q, e[ei++], qnew, hh);
        q = qnew;
        if (hh != 0) out[n++] = hh;
    }
    while (fi < f_len) {
        two_sum(q, f[fi++], qnew, hh);
        q = qnew;
        if (hh != 0) out[n++] = hh;
    }
    // A zero is kept only when nothing else was emitted, so a caller can always read out[n - 1],
    // the largest component, whose sign is the sign of the whole value.
    if (q != 0 || n == 0) out[n++] = q;
    return n;
}

// Each component of e yields a rounded product p1 and its tail p0. The tail joins the running sum
// first, being the smaller, and p1 then dominates that sum, as fast_two_sum needs. The first
// component emits at most one term, each later one two, and q the last: 2 e_len in total. With b =
// 0 the result is the single component 0.
template <typename Real>
int expansion_scale(const PredicateConstants<Real>& k, int e_len, const Real* e, Real b, Real* out) {
    Real q, hh, p1, p0, sum;
    int n = 0;
    two_product(k.splitter, e[0], b, q, hh);
    if (hh != 0) out[n++] = hh;
    for (int i = 1; i < e_len; ++i) {
        two_product(k.splitter, e[i], b, p1, p0);
        two_sum(q, p0, sum, hh);
        if (hh != 0) out[n++] = hh;
        fast_two_sum(p1, sum, q, hh);
        if (hh != 0) out[n++] = hh;
    }
    if (q != 0 || n == 0) out[n++] = q;
    return n;
}

template <typename Real>
Real expansion_estimate(int e_len, const Real* e) {
    Real q = e[0];
    for (int i = 1; i < e_len; ++i) q += e[i];
    return q;
}

// Reached when the fast test could not settle the sign. Each stage adds precision and returns as
// soon as |det| reaches its error bound, so the cost grows only for nearly collinear points. In
// float with detsum = 2, stage B decides once the estimate is at least about 2.4e-7 in magnitude.
template <typename Real>
Real orient2d_adaptive(const PredicateConstants<Real>& k, const Real* a, const Real* b, const Real* c, Real detsum) {
    const Real acx = a[0] - c[0], bcx = b[0] - c[0];
    const Real acy = a[1] - c[1], bcy = b[1] - c[1];

    // B: the determinant of the rounded differences, exactly.
    Real left, left_tail, right, right_tail, bexp[4];
    two_product(k.splitter, acx, bcy, left, left_tail);
    two_product(k.splitter, acy, bcx, right, right_tail);
    two_two_diff(left, left_tail, right, right_tail, bexp);
    Real det = expansion_estimate(4, bexp);
    Real bound = k.orient_bound_b * detsum;
    if (det >= bound || -det >= bound) return det;

    // The rounding errors of the four differences. If all are zero, bexp already holds the true
    // determinant and there is no correction to add.
    const Real acx_t = two_diff_tail(a[0], c[0], acx), bcx_t = two_diff_tail(b[0], c[0], bcx);
    const Real acy_t = two_diff_tail(a[1], c[1], acy), bcy_t = two_diff_tail(b[1], c[1], bcy);
    if (acx_t == 0 && acy_t == 0 && bcx_t == 0 && bcy_t == 0) return det;

    // C: first-order tail terms.
    bound = k.orient_bound_c * detsum + k.result_bound * std::fabs(det);
    // These are the products of one rounded difference with one tail. The tail-by-tail products
    // are left out and are covered by the bound.
    det += (acx * bcy_t + bcy * acx_t) - (acy * bcx_t + bcx * acy_t);
    if (det >= bound || -det >= bound) return det;

    // D: every remaining term, exactly.
    Real s1, s0, t1, t0, u[4], c1[8], c2[12], d[16];
    two_product(k.splitter, acx_t, bcy, s1, s0);
    two_product(k.splitter, acy_t, bcx, t1, t0);
    two_two_diff(s1, s0, t1, t0, u);
    // Three batches of four components are added in turn, so the buffers grow from 8 to 12 to 16:
    // tail times difference, difference times tail, then tail times tail.
    const int c1n = expansion_sum(4, bexp, 4, u, c1);
    two_product(k.splitter, acx, bcy_t, s1, s0);
    two_product(k.splitter, acy, bcx_t, t1, t0);
    two_two_diff(s1, s0, t1, t0, u);
    const int c2n = expansion_sum(c1n, c1, 4, u, c2);
    two_product(k.splitter, acx_t, bcy_t, s1, s0);
    two_product(k.splitter, acy_t, bcx_t, t1, t0);
    two_two_diff(s1, s0, t1, t0, u);
    const int dn = expansion_sum(c2n, c2, 4, u, d);
    return d[dn - 1];
}


namespace {

// lift(p) x (q x r) for one row of the translated determinant, exactly: the 4-component minor
// scaled twice by each coordinate of p, summed.
template <typename Real>
int lifted_row(const PredicateConstants<Real>& k, const Real* minor, int minor_len, Real px, Real py, Real* out) {
    // Each scaling at most doubles the count: a minor of 12 components gives 24, then 48 per
    // coordinate, and out receives up to 96, eight times minor_len.
    Real x1[48], x2[96], y1[48], y2[96];
    const int x1n = expansion_scale(k, minor_len, minor, px, x1);
    const int x2n = expansion_scale(k, x1n, x1, px, x2);
    const int y1n = expansion_scale(k, minor_len, minor, py, y1);
    const int y2n = expansion_scale(k, y1n, y1, py, y2);
    return expansion_sum(x2n, x2, y2n, y2, out);
}

// The in-circle determinant of the raw coordinates, exactly: the 4 x 4 lifted determinant
// expanded along the lift column into four lifted 3 x 3 minors.
template <typename Real>
Real incircle_exact(const PredicateConstants<Real>& k, const Real* a, const Real* b, const Real* c, const Real* d) {
    Real ab[4], bc[4], cd[4], da[4], ac[4], bd[4];
    cross_exact(k.splitter, a[0], a[1], b[0], b[1], ab);
    cross_exact(k.splitter, b[0], b[1], c[0], c[1], bc);
    cross_exact(k.splitter, c[0], c[1], d[0], d[1], cd);
    cross_exact(k.splitter, d[0], d[1], a[0], a[1], da);
    cross_exact(k.splitter, a[0], a[1], c[0], c[1], ac);
    cross_exact(k.splitter, b[0], b[1], d[0], d[1], bd);

    Real t8[8], cda[12], dab[12], abc[12], bcd[12];
    int tn = expansion_sum(4, cd, 4, da, t8);
    const int cdan = expansion_sum(tn, t8, 4, ac, cda);
    tn = expansion_sum(4, da, 4, ab, t8);
    const int dabn = expansion_sum(tn, t8, 4, bd, dab);
    // The minors cda and dab above need ac and bd as computed, while abc and bcd need ca and db.
    // The flip must therefore stay between the two pairs. Negating every component keeps the
    // expansion's order.
    for (int i = 0; i < 4; ++i) {
        bd[i] = -bd[i];
        ac[i] = -ac[i];
    }
    tn = expansion_sum(4, ab, 4, bc, t8);
    const int abcn = expansion_sum(tn, t8, 4, ac, abc);
    tn = expansion_sum(4, bc, 4, cd, t8);
    const int bcdn = expansion_sum(tn, t8, 4, bd, bcd);

    Real adet[192], bdet[192], cdet[192], ddet[192];
    const int an = lifted_row(k, bcd, bcdn, a[0], a[1], adet);
    const int bn = lifted_row(k, cda, cdan, b[0], b[1], bdet);
    const int cn = lifted_row(k, dab, dabn, c[0], c[1], cdet);
    const int dn = lifted_row(k, abc, abcn, d[0], d[1], ddet);
    // Expansion along the lift column alternates in sign: plus a, minus b, plus c, minus d.
    for (int i = 0; i < bn; ++i) bdet[i] = -bdet[i];
    for (int i = 0; i < dn; ++i) ddet[i] = -ddet[i];

    Real abdet[384], cddet[384], det[768];
    const int abn = expansion_sum(an, adet, bn, bdet, abdet);
    const int cdn = expansion_sum(cn, cdet, dn, ddet, cddet);
    const int n = expansion_sum(abn, abdet, cdn, cddet, det);
    return det[n - 1];
}

}  // namespace

// Has no first-order stage: if the estimate from the rounded differences is undecided and a
// difference was inexact, it goes straight to the full determinant. A permanent of 0 also arrives
// here, because the fast test compares strictly; the bound is then 0 and a determinant of 0 is
// returned at stage B.
template <typename Real>
Real incircle_adaptive(const PredicateConstants<Real>& k, const Real* a, const Real* b, const Real* c, const Real* d,
                       Real permanent) {
    const Real adx = a[0] - d[0], bdx = b[0] - d[0], cdx = c[0] - d[0];
    const Real ady = a[1] - d[1], bdy = b[1] - d[1], cdy = c[1] - d[1];

    // B: the determinant of the rounded differences, exactly.
    Real bc[4], ca[4], ab[4];
    // The cyclic order bc, ca, ab gives all three rows a plus sign, so they are summed without the
    // negations that incircle_exact needs.
    cross_exact(k.splitter, bdx, bdy, cdx, cdy, bc);
    cross_exact(k.splitter, cdx, cdy, adx, ady, ca);
    cross_exact(k.splitter, adx, ady, bdx, bdy, ab);
    Real adet[64], bdet[64], cdet[64], abdet[128], fin[192];
    const int an = lifted_row(k, bc, 4, adx, ady, adet);
    const int bn = lifted_row(k, ca, 4, bdx, bdy, bdet);
    const int cn = lifted_row(k, ab, 4, cdx, cdy, cdet);
    const int abn = expansion_sum(an, adet, bn, bdet, abdet);
    const int fn = expansion_sum(abn, abdet, cn, cdet, fin);
    const Real det = expansion_estimate(fn, fin);
    const Real bound = k.incircle_bound_b * permanent;
    if (det >= bound || -det >= bound) return det;

    // The differences were exact: stage B was the exact determinant.
    if (two_diff_tail(a[0], d[0], adx) == 0 && two_diff_tail(a[1], d[1], ady) == 0 &&
        two_diff_tail(b[0], d[0], bdx) == 0 && two_diff_tail(b[1], d[1], bdy) == 0 &&
        two_diff_tail(c[0], d[0], cdx) == 0 && two_diff_tail(c[1], d[1], cdy) == 0)
        return fin[fn - 1];

    // Otherwise the exact determinant of the raw coordinates.
    return incircle_exact(k, a, b, c, d);
}


// The template bodies are defined in this source file, so files that include only the header link
// against the instantiations made here. A further Real type needs its own line below.
#define INSTANTIATE_PREDICATES(Real)                                                                            \
    template PredicateConstants<Real> compute_predicate_constants<Real>();                                      \
    template Real orient2d_adaptive<Real>(const PredicateConstants<Real>&, const Real*, const Real*,            \
                                          const Real*, Real);                                                    \
    template Real incircle_adaptive<Real>(const PredicateConstants<Real>&, const Real*, const Real*,            \
                                          const Real*, const Real*, Real);                                       \
    template int expansion_sum<Real>(int, const Real*, int, const Real*, Real*);                                \
    template int expansion_scale<Real>(const PredicateConstants<Real>&, int, const Real*, Real, Real*);         \
    template Real expansion_estimate<Real>(int, const Real*);

INSTANTIATE_PREDICATES(float)
INSTANTIATE_PREDICATES(double)
