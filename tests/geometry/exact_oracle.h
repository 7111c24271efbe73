#pragma once
// Exact rational signs of the orientation and in-circle determinants, for checking the adaptive
// predicates and the triangulations built on them. Every float and double converts to a
// rational exactly.
#include <gmpxx.h>

template <typename Real>
int exact_orient_sign(const Real* a, const Real* b, const Real* c) {
    const mpq_class ax(a[0]), ay(a[1]), bx(b[0]), by(b[1]), cx(c[0]), cy(c[1]);
    const mpq_class det = (ax - cx) * (by - cy) - (ay - cy) * (bx - cx);
    return sgn(det);
}

template <typename Real>
int exact_incircle_sign(const Real* a, const Real* b, const Real* c, const Real* d) {
    const mpq_class dx(d[0]), dy(d[1]);
    const mpq_class adx = mpq_class(a[0]) - dx, ady = mpq_class(a[1]) - dy;
    const mpq_class bdx = mpq_class(b[0]) - dx, bdy = mpq_class(b[1]) - dy;
    const mpq_class cdx = mpq_class(c[0]) - dx, cdy = mpq_class(c[1]) - dy;
    const mpq_class det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
                          (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
                          (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
    return sgn(det);
}
