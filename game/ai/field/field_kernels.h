#pragma once
// The match AI's field kernels: the per-frame refresh of the two sides' coverage grids and the
// kernels that decide with them. None has callers in the engine: the job system runs them through
// the job types this module appends at start-up.
#include <cstdint>

#include "game/types/fieldgrid/field_grid.h"
#include "script/hosting/component_table.h"
#include "startup/registries.h"

// Seconds between two refreshes of one side's grid; a refresh happens only when strictly more
// time has passed since the grid's last one.
inline constexpr double kGridRefreshInterval = 0.25;

// Sizes of the kernels' fixed inputs.
inline constexpr int32_t kMatchContextSize = 1540;
inline constexpr int32_t kTimeComponentSize = 16;
inline constexpr int32_t kStampComponentSize = 8;

extern const JobTypeDescriptor g_field_grid_update_job_type;

namespace field_kernels {
// A component table input: required, and its size must be the one its header gives.
void check_table(const ComponentRef& ref);
// A value pair input, when present: its size must be the one its header gives.
void check_pair(const ComponentRef& ref);
}  // namespace field_kernels
