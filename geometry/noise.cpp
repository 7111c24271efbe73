// Gradient noise and the NoiseLibrary script class that carries it.
#include "geometry/noise.h"

#include <array>
#include <cmath>

#include "geometry/random.h"
#include "script/binding/saturating_cast.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_noise_library_class;

namespace {

// A fixed permutation of 0 to 255: a Fisher-Yates shuffle driven by the program's generator from
// a fixed seed, built at compile time; the second half repeats the first.
constexpr std::array<int32_t, 512> make_permutation() {
    std::array<int32_t, 512> p{};
    for (int32_t i = 0; i < 256; ++i) p[i] = i;
    int32_t state = 0x5EED;
    for (int32_t i = 255; i > 0; --i) {
        state = lcg31_step(state);
        const int32_t j = state % (i + 1);
        const int32_t t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
    for (int32_t i = 0; i < 256; ++i) p[256 + i] = p[i];
    return p;
}
constexpr std::array<int32_t, 512> kPermutation = make_permutation();

// Floor by truncation, one less for negative values with a fraction.
float lattice_floor(float v) {
    const float t = std::trunc(v);
    return (v < 0.0f && t != v) ? t - 1.0f : t;
}
int32_t lattice_cell(float fl) {
    // The cell is the floor modulo 256 as a byte; beyond the 32-bit range the value wraps as
    // the conversion of its remainder; NaN and the infinities (whose remainder is NaN) give cell 0.
    return static_cast<int32_t>(static_cast<uint8_t>(saturating_cast<int64_t>(std::fmod(fl, 256.0f))));
}
float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
float lerp(float t, float a, float b) { return a + t * (b - a); }

}  // namespace

const int32_t* perlin_permutation() { return kPermutation.data(); }

float perlin_grad3(int32_t hash, float x, float y, float z) {
    switch (hash & 15) {
        case 0: case 12: return x + y;
        case 1: case 14: return y - x;
        case 2: return x - y;
        case 3: return -x - y;
        case 4: return x + z;
        case 5: return z - x;
        case 6: return x - z;
        case 7: return -x - z;
        case 8: return y + z;
        case 9: case 13: return z - y;
        case 10: return y - z;
        default: return -y - z;  // 11 and 15
    }
}

float perlin_noise3(float x, float y, float z) {
    const int32_t* p = kPermutation.data();
    const float fx = lattice_floor(x), fy = lattice_floor(y), fz = lattice_floor(z);
    const int32_t X = lattice_cell(fx), Y = lattice_cell(fy), Z = lattice_cell(fz);
    x -= fx;
    y -= fy;
    z -= fz;
    const int32_t A = p[X] + Y, AA = p[A] + Z, AB = p[A + 1] + Z;
    const int32_t B = p[X + 1] + Y, BA = p[B] + Z, BB = p[B + 1] + Z;
    const float u = fade(x), v = fade(y), w = fade(z);
    return lerp(w,
                lerp(v, lerp(u, perlin_grad3(p[AA], x, y, z), perlin_grad3(p[BA], x - 1, y, z)),
                     lerp(u, perlin_grad3(p[AB], x, y - 1, z), perlin_grad3(p[BB], x - 1, y - 1, z))),
                lerp(v, lerp(u, perlin_grad3(p[AA + 1], x, y, z - 1), perlin_grad3(p[BA + 1], x - 1, y, z - 1)),
                     lerp(u, perlin_grad3(p[AB + 1], x, y - 1, z - 1), perlin_grad3(p[BB + 1], x - 1, y - 1, z - 1))));
}

namespace {

int script_noise(lua_State* L) {
    const float x = static_cast<float>(luaL_checknumber(L, 1));
    const float y = static_cast<float>(luaL_checknumber(L, 2));
    const float z = static_cast<float>(luaL_checknumber(L, 3));
    lua_pushnumber(L, perlin_noise3(x, y, z));
    return 1;
}
const LuaMethod kNoiseFunctions[] = {{"noise", script_noise}};

// A class without instances that carries the function; its values are one byte.
const LuaClassSpec kNoiseLibrarySpec{.name = "NoiseLibrary", .bound = &g_noise_library_class,
                                     .storage = kLuaStorageValue, .alignment = 1, .to_native = value1_to_native,
                                     .push = value1_push, .trivial = true, .methods = kNoiseFunctions};
LUA_REGISTER_CLASS(kNoiseLibrarySpec);

}  // namespace
