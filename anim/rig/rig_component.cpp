/*
 * Backs a cloth collider with a vertex block, a joint mask and a shape instance that arrives late:
 * set_world_transform asks the source for it once that is ready, and until then the bounds are
 * zero and draw does nothing. Afterwards the instance's own transform serves both bounds and
 * drawing.
 */
#include "anim/rig/rig_component.h"

#include "render/pose_jobs.h"
#include "script/binding/heap.h"

namespace {
// Where a fresh mesh collider's descriptor comes from: stride, layout and draw words of the
// skinned positions it collides with.
constexpr uint8_t kMeshDescriptorTemplate[kMeshColliderDescriptorSize] = {16, 0, 0, 0, 1, 0, 3, 0, 0, 0, 0,
                                                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
constexpr const char* kMeshMaskName = "cloth mesh collider joints";
constexpr float kMeshDrawColour[4] = {0.2f, 0.8f, 1.0f, 1.0f};
}  // namespace

ClothMeshCollider::ClothMeshCollider(int32_t joint_count, RigShapeSource* s) : RigComponent(kMeshCollider), source(s) {
    vertex_block = static_cast<unsigned char*>(engine_heap().allocate(kMeshColliderVertexBytes));
    // The header points at the window itself, so the collider must stay where it was built. A
    // failed allocation leaves capacity 0.
    window = {&window, vertex_block, 0, vertex_block ? kMeshColliderVertexBytes : 0};
    std::memcpy(descriptor, kMeshDescriptorTemplate, sizeof(descriptor));
    // A negative joint count gives a mask over 0 joints.
    mask = JointMask::create(NameArg(kMeshMaskName), joint_count > 0 ? joint_count : 0);
}

ClothMeshCollider::~ClothMeshCollider() {
    if (source) source->hand_back();
    source = nullptr;
    engine_heap().free(vertex_block);
    vertex_block = nullptr;
    window = {&window, nullptr, 0, 0};
    entry_count = 0;
    shape.reset();
    if (mask) JointMask::free(mask);
    mask = nullptr;
}

void ClothMeshCollider::get_bounds(float min[4], float max[4]) const {
    if (shape.instance) {
        shape.instance->get_bounds(shape.instance->transform, min, max);
        return;
    }
    std::memset(min, 0, 16);
    std::memset(max, 0, 16);
}

void ClothMeshCollider::set_world_transform(const float m[16]) {
    if (shape.instance) {
        std::memcpy(shape.instance->transform, m, 64);
        return;
    }
    if (!source || !source->ready()) return;
    ShapeInstanceRef made;
    made.instance = source->make_instance();
    if (!made.instance) return;
    // The reference from make_instance moves into shape and leaves made empty, so made's
    // destructor releases nothing on return.
    shape.move_assign(made);
    shape.instance->set_mode_a(7);
    shape.instance->set_mode_b(0);
}

void ClothMeshCollider::draw(void* target) const {
    if (shape.instance) shape.instance->draw(target, shape.instance->transform, kMeshDrawColour, 0.0f);
}
