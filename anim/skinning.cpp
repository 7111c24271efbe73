// The skinning entry point of the visibility job, installed at start-up.
#include "anim/skinning.h"

#include <atomic>

#include "render/render_object_job.h"

bool Skinning::answer = true;
int32_t Skinning::calls = 0;

namespace {
std::atomic<int32_t> g_calls{0};

bool skin_hook(void* context, Pose* pose, void* skin_data, JointMask* mask, RenderObject* object, int32_t lod, void* buffers) {
    return Skinning::skin_model(nullptr, context, pose, skin_data, mask, object, lod, buffers);
}

// The constructor of this static object sets the hook during static initialisation.
struct InstallSkinning {
    InstallSkinning() { g_skin_model = skin_hook; }
} s_install;
}  // namespace

// Skins nothing: it counts the call and succeeds only with answer set, a pose and skin data.
// fetch_add returns the earlier count, hence the + 1.
bool Skinning::skin_model(void*, void*, Pose* pose, void* skin_data, JointMask*, RenderObject*, int32_t, void*) {
    calls = g_calls.fetch_add(1, std::memory_order_relaxed) + 1;
    return answer && pose && skin_data;
}
