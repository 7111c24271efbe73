#pragma once
// The option record of the placement-set builders and a small record of two modes and six flags.
#include <cstddef>
#include <cstdint>

#include "script/binding/transforms.h"
#include "script/modules/float_range.h"

struct PlacementOptions {
    int64_t time;
    int32_t origin_mode;  // 0 to 4: how the builders compute a set's origin
    Transform2D origin;
    uint8_t has_origin;
    FloatRange weight_range;
    uint8_t has_weight_range;
    uint8_t side;
    bool third_pass;

    void init() {
        time = 0;
        origin_mode = 0;
        origin = Transform2D::identity();
        has_origin = 0;
        weight_range = {0.0f, 0.0f};
        has_weight_range = 0;
        side = 0;
        third_pass = false;
    }
    // The origin only when flagged (else the identity), the range only when flagged (else zero).
    static void copy(PlacementOptions& destination, const PlacementOptions& source);
};
static_assert(offsetof(PlacementOptions, origin_mode) == 8 && offsetof(PlacementOptions, origin) == 12 &&
              offsetof(PlacementOptions, has_origin) == 28 && offsetof(PlacementOptions, weight_range) == 32 &&
              offsetof(PlacementOptions, has_weight_range) == 40 && offsetof(PlacementOptions, third_pass) == 42);
static_assert(sizeof(PlacementOptions) == 48);

constexpr int32_t kModeFlagsPrimaryCount = 6;
constexpr int32_t kModeFlagsSecondaryCount = 4;

struct ModeFlags {
    int32_t primary;
    int32_t secondary;
    bool flag_a, flag_b, flag_c, latched, flag_d, flag_e;
};
static_assert(sizeof(ModeFlags) == 16);

// The tick that never comes.
void tick_max(int64_t* out);

struct LuaBoundClass;
extern LuaBoundClass g_placement_options_class;
extern LuaBoundClass g_mode_flags_class;
