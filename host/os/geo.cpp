// The user's nation id, held for the control face.
#include "host/os/geo.h"

#include <atomic>

namespace host {
namespace geo_hooks {
std::atomic<int32_t> g_nation_id{0};
}

int32_t user_geo_id(int32_t geo_class) {
    return geo_class == kGeoClassNation ? geo_hooks::g_nation_id.load(std::memory_order_relaxed) : 0;
}

}  // namespace host
