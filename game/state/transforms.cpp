/*
 * Blends two transforms, slerping rotation and mixing translation and scale linearly; t is not
 * clamped here, so 1.5 carries translation and scale beyond b.
 */
#include "game/state/transforms.h"

#include "script/binding/vector_math.h"

QuatTransform* QuatTransform::interpolate(QuatTransform* out, float t, const QuatTransform& a, const QuatTransform& b) {
    // Building in a local lets out be the same object as a or b.
    QuatTransform r;
    quat_slerp(r.rotation, a.rotation, b.rotation, t);
    for (int k = 0; k < 4; ++k) r.translation[k] = a.translation[k] + (b.translation[k] - a.translation[k]) * t;
    for (int k = 0; k < 4; ++k) r.scale[k] = a.scale[k] + (b.scale[k] - a.scale[k]) * t;
    *out = r;
    return out;
}
