// The visibility job reaches skinning through the installed entry point; its answer decides
// whether a skinned object is drawn.
#include "anim/skinning.h"

#include <gtest/gtest.h>

#include "render/render_object_job.h"

namespace {

TEST(Skinning, InstalledAnswerDecidesTheFrame) {
    ASSERT_NE(g_skin_model, nullptr);
    Pose* pose = Pose::create(1, 1);
    int data = 0;
    Skinning::answer = true;
    const int32_t before = Skinning::calls;
    EXPECT_TRUE(g_skin_model(nullptr, pose, &data, nullptr, nullptr, 0, nullptr));
    Skinning::answer = false;
    EXPECT_FALSE(g_skin_model(nullptr, pose, &data, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(Skinning::calls, before + 2);
    Skinning::answer = true;
    EXPECT_FALSE(g_skin_model(nullptr, pose, nullptr, nullptr, nullptr, 0, nullptr));  // nothing to skin
    Pose::free(pose);
}

}  // namespace
