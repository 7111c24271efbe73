#include "host/core/ref_counted.h"

namespace host {

namespace {
std::atomic<int64_t> g_live_host_objects{0};
}

RefCounted::RefCounted() { g_live_host_objects.fetch_add(1, std::memory_order_relaxed); }

RefCounted::~RefCounted() { g_live_host_objects.fetch_sub(1, std::memory_order_relaxed); }

uint32_t RefCounted::release() {
    const int32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return static_cast<uint32_t>(left < 0 ? 0 : left);
}

int64_t RefCounted::live_objects() { return g_live_host_objects.load(std::memory_order_relaxed); }

}  // namespace host
