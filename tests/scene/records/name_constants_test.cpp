// The interned name constants: all present at start-up in their order, with the lengths the
// resource names rely on, and shared texts giving one interned name.
#include <gtest/gtest.h>

#include "scene/records/name_constants.h"

namespace {

TEST(NameConstants, InternedInOrderWithTheirLengths) {
    const uint32_t lengths[kInteractiveNameConstantCount] = {15, 20, 21, 21, 30, 30, 30, 19, 19, 28, 29, 14, 13,
                                                              34, 29, 29, 28, 29, 43, 1,  1,  1,  1,  1,  1,  1};
    NameHandle* const* all = interactive_name_constants();
    for (int i = 0; i < kInteractiveNameConstantCount; ++i) {
        ASSERT_NE(all[i], nullptr) << "constant " << i + 1;
        EXPECT_EQ(all[i]->length(), lengths[i]) << "constant " << i + 1 << " " << all[i]->c_str();
    }
    EXPECT_EQ(all[13], g_matching_prefix);
    EXPECT_EQ(all[17], g_part_key_prefix);
    EXPECT_EQ(all[18], g_instance_file_name);
    // The previous-slot join and the red colour key are one text, hence one interned name.
    EXPECT_EQ(g_join_prev, g_colour_key_red);
    EXPECT_NE(g_join_next, g_join_both);
}

}  // namespace
