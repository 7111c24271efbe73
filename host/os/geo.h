#pragma once
// The user's geographic nation id (the nation class of the location service). Linux has no such
// service: the id is 0 (unknown) unless a test sets it through host/testing/geo_control.h.
#include <cstdint>

namespace host {

constexpr int32_t kGeoClassNation = 16;

// The id of the user's location in the given class; 0 when unknown.
int32_t user_geo_id(int32_t geo_class);

}  // namespace host
