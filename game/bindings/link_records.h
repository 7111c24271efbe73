#pragma once
// Small bound records: the 15-flag word of a pair of players, four counters and a switch, seven
// four-float vectors and the per-entity link settings the model link system reads, with the
// enumerations Enum2B, Enum25 and Enum3D.
#include <cstddef>
#include <cstdint>

struct LuaBoundClass;

struct PairFlags {
    uint16_t word;  // bit i is flag i, 0-14; bit 15 unused
    bool flag(int i) const { return (word >> i) & 1u; }
    void set_flag(int i, bool on) { word = static_cast<uint16_t>(on ? (word | (1u << i)) : (word & ~(1u << i))); }
};
static_assert(sizeof(PairFlags) == 2);

struct CountQuad {
    int32_t count_a, count_b, count_c, count_d;
    uint8_t ready;
};
static_assert(sizeof(CountQuad) == 20);

struct alignas(16) VectorSet7 {
    float vectors[7][4];
};
static_assert(sizeof(VectorSet7) == 112);

struct alignas(16) LinkSettings {
    uint8_t show;
    uint8_t state_when_hidden;  // not shown to scripts
    uint8_t keep;
    alignas(16) float jitter[4];
    uint8_t track_mode;  // Enum2B
    uint8_t style;       // Enum25
};
static_assert(sizeof(LinkSettings) == 48 && offsetof(LinkSettings, jitter) == 16 && offsetof(LinkSettings, track_mode) == 32);

extern LuaBoundClass g_pair_flags_class;
extern LuaBoundClass g_count_quad_class;
extern LuaBoundClass g_vector_set7_class;
extern LuaBoundClass g_link_settings_class;
extern LuaBoundClass g_enum2b_class;
extern LuaBoundClass g_enum25_class;
extern LuaBoundClass g_enum3d_class;
