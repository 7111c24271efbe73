#pragma once
// The target order: a kind-3 order that refers to a second entity, the target, whose planned
// motion it samples at the start and the end of a time window.
#include <cstddef>
#include <cstdint>

#include "game/types/orders/entity_orders.h"
#include "script/modules/quantized_grid.h"

// Durations of target orders, in seconds.
inline constexpr ValueQuantizer g_order_duration_quantizer{0.0f, 10.0f, 0.1f, 0};
inline constexpr float kTargetOrderDefaultDuration = 1.0f;
inline constexpr int32_t kTargetOrderDefaultSpeedClass = 3;

struct alignas(16) TargetOrder : EntityOrder {
    EntityIndex target_entity = kNoEntity;
    uint64_t point_buckets[2] = {0, 0};
    uint64_t value_c_bucket = 0;
    uint8_t value_c_present = 0;
    int32_t speed_class = kTargetOrderDefaultSpeedClass;
    uint64_t duration_bucket = 0;
    uint8_t target_flag = 0;
    int64_t end_time = 0;
    float start_sample[2] = {0, 0};
    float end_sample[2] = {0, 0};
    float end_velocity[2] = {0, 0};

    TargetOrder(EntityIndex actor, void* world, EntityIndex target, const float point[2], int64_t now);

    // Serialises every field but the end time, the samples and the end velocity, then the order
    // part.
    void visit(Visitor* visitor) override;
    // End time = start + the duration; the target's positions at start and end and its velocity
    // at the end, from the target's plan in `plans` (a table of motion plan records). A target
    // without a plan element leaves the window unresolved (false).
    bool resolve_window(const ComponentTable* plans, const void* context, int64_t start);
};

extern LuaBoundClass g_target_order_class;
