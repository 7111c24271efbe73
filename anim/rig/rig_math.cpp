/*
 * Computes log2 and 2^x lane by lane from float bit patterns and short polynomials, inverts 3x3
 * matrices through cross products, matches unit axes to codes and normalises four lanes. The
 * routines keep no state and work only on the arrays passed in. The logarithm and the power chain:
 * a logarithm times a positive w, passed to the power, gives x^w, and 0 travels through -inf back
 * to 0.
 */
#include "anim/rig/rig_math.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "script/binding/vector_math.h"

void vec4_log_approx(float out[4], const float in[4]) {
    for (int k = 0; k < 4; ++k) {
        const float x = in[k];
        if (std::isnan(x) || x < 0.0f) {
            out[k] = std::numeric_limits<float>::quiet_NaN();
            continue;
        }
        if (x == 0.0f) {
            out[k] = -std::numeric_limits<float>::infinity();
            continue;
        }
        if (std::isinf(x)) {
            out[k] = x;
            continue;
        }
        uint32_t bits;
        std::memcpy(&bits, &x, 4);
        int32_t e;
        if ((bits & 0x7F800000u) == 0) {  // subnormal: scale up by 2^23 first
            const float y = x * 8388608.0f;
            std::memcpy(&bits, &y, 4);
            e = static_cast<int32_t>((bits >> 23) & 0xFF) - 126 - 23;
        } else {
            // The bias is 126, not 127, because m is taken in [0.5, 1): 6 gives field 129, e = 3
            // and m = 0.75.
            e = static_cast<int32_t>((bits >> 23) & 0xFF) - 126;
        }
        bits = (bits & 0x807FFFFFu) | 0x3F000000u;  // m in [0.5, 1)
        float m;
        std::memcpy(&m, &bits, 4);
        // Recentres m on 1, which keeps h small: 8 goes from e = 4, m = 0.5 to e = 3, m = 1 and
        // yields 3.
        if (m < 0.70710678f) {
            m += m;
            e -= 1;
        }
        const float g = m - 1.0f;
        const float h = g * reciprocal_refined(m + 1.0f, 2);
        // ln m = 2 atanh(h) = 2 (h + h^3/3 + h^5/5 + ...), |h| < 0.172.
        const float h2 = h * h;
        const float series =
            h * (2.0f + h2 * (2.0f / 3.0f + h2 * (2.0f / 5.0f + h2 * (2.0f / 7.0f + h2 * (2.0f / 9.0f)))));
        out[k] = static_cast<float>(e) + series * 1.44269504f;
    }
}

void vec4_exp2_approx(float out[4], const float in[4]) {
    for (int k = 0; k < 4; ++k) {
        const float x = in[k];
        if (std::isnan(x)) {
            out[k] = x;
            continue;
        }
        if (x < -126.0f) {
            out[k] = 0.0f;
            continue;
        }
        if (x > 127.99f) {
            out[k] = std::numeric_limits<float>::max();
            continue;
        }
        // Truncating after a signed half rounds to nearest: 2.5 gives n = 3, h = 0.347, then 0.707
        // * 8 = 5.66. The checks above also keep infinities and NaN out of the integer cast.
        const float n = static_cast<float>(static_cast<int32_t>(x >= 0.0f ? x + 0.5f : x - 0.5f));
        const float h = (n - x) * 0.69314718f;  // 2^(x - n) = e^-h, |h| <= ln2 / 2
        float p = 1.0f / 5040.0f;
        p = p * -h + 1.0f / 720.0f;
        p = p * -h + 1.0f / 120.0f;
        p = p * -h + 1.0f / 24.0f;
        p = p * -h + 1.0f / 6.0f;
        p = p * -h + 0.5f;
        p = p * -h + 1.0f;
        p = p * -h + 1.0f;
        uint32_t bits = static_cast<uint32_t>(static_cast<int32_t>(n) + 127) << 23;
        float two_n;
        std::memcpy(&two_n, &bits, 4);
        out[k] = p * two_n;
    }
}

void mat3_inverse_rows(float out[3][4], const float in[3][4]) {
    float bc[3], ca[3], ab[3];
    vec3_cross(bc, in[1], in[2]);
    vec3_cross(ca, in[2], in[0]);
    vec3_cross(ab, in[0], in[1]);
    // The cross products are the unscaled columns of the inverse: a diagonal of 2, 4, 5 gives bc =
    // (20, 0, 0), det = 40 and out[0][0] = 0.5.
    const float det = vec3_dot(in[0], bc);
    const float inv = det != 0.0f ? reciprocal_refined(det, 2) : 0.0f;
    for (int i = 0; i < 3; ++i) {
        out[i][0] = bc[i] * inv;
        out[i][1] = ca[i] * inv;
        out[i][2] = ab[i] * inv;
        out[i][3] = 0.0f;
    }
}

namespace {

struct AxisEntry {
    float v[3];
    uint16_t code;
};
constexpr AxisEntry kAxisTable[6] = {
    {{1, 0, 0}, 0x0100}, {{0, 1, 0}, 0x0101}, {{0, 0, 1}, 0x0102},
    {{-1, 0, 0}, 0xFF00}, {{0, -1, 0}, 0xFF01}, {{0, 0, -1}, 0xFF02},
};

}  // namespace

uint16_t rig_axis_code(const float v[4]) {
    for (const AxisEntry& e : kAxisTable)
        if (v[0] == e.v[0] && v[1] == e.v[1] && v[2] == e.v[2]) return e.code;
    return kRigAxisNone;
}

void vec4_normalize(float v[4]) {
    const float sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3];
    // The negated test also returns on a NaN sum, and on lanes so small that their squares
    // underflow to 0.
    if (!(sq > 0.0f)) return;
    const float r = rsqrt_newton(sq, 2);
    for (int k = 0; k < 4; ++k) v[k] *= r;
}
