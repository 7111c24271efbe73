#pragma once
// What the scene loader asks of the render system, found in the ServiceRegistry under
// `service_names::kRenderDeviceService`: the device's deferred work, its passes and pending
// materials, and the views' pending objects. Every operation has a neutral default (the idle form
// that start-up registers answers with them).
#include <cstdint>

namespace service_names {
inline constexpr const char* kRenderDeviceService = "render_device";
}  // namespace service_names

struct LoadingRenderPass {
    int32_t state = 0;  // 1: must be begun again
};
// An object a view holds until the loader flags it.
struct PendingViewObject {
    int32_t flag = 0;
    virtual ~PendingViewObject() = default;
    // Marks this object and its parent chain dirty.
    virtual void mark_chain_dirty() {}
};
struct LoadingRenderDevice {
    virtual ~LoadingRenderDevice() = default;
    // Runs the deferred jobs that are due; true when none remains.
    virtual bool run_deferred() { return true; }
    virtual void begin_pass(LoadingRenderPass*, void*) {}
    // Destroys the material instances waiting on the pending list.
    virtual void destroy_pending_materials() {}
};
// The render device together with what the loader needs of the render system: its two view slots,
// its default pass and its shader library.
struct RenderDeviceService {
    LoadingRenderDevice* device = nullptr;
    PendingViewObject* view_pending[2] = {nullptr, nullptr};
    bool views_distinct = true;  // false: both slots are the same view
    LoadingRenderPass* default_pass = nullptr;
    void* shader_library = nullptr;
};
