#pragma once
// Three-dimensional gradient noise: a doubled permutation table, the quintic fade and twelve
// gradient directions picked by the low four bits of a lattice hash. Period 256 in each axis,
// 0 at every lattice point.
#include <cstdint>

float perlin_noise3(float x, float y, float z);
float perlin_grad3(int32_t hash, float x, float y, float z);
// The 512-entry table: a permutation of 0 to 255, then the same 256 entries again.
const int32_t* perlin_permutation();
