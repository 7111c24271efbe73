// The common name sets exist once in the program: built before the entry point, with the fixed
// name lengths, sets A and B sharing their first and third names.
#include "script/hosting/common_name_sets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

template <size_t N>
void expect_lengths(const NameSet<N>& set, const size_t (&lengths)[N], const char* which) {
    for (size_t k = 0; k < N; ++k) {
        ASSERT_NE(set[k], nullptr) << which << " " << k;
        EXPECT_EQ(set[k]->length(), lengths[k]) << which << " " << k;
        EXPECT_EQ(std::strlen(set[k]->c_str()), lengths[k]) << which << " " << k;
        EXPECT_FALSE(set[k]->pinned()) << "released at exit: " << which << " " << k;
    }
}

TEST(CommonNameSets, BuiltAtStartUpWithTheirLengths) {
    expect_lengths(g_common_names_a, {4, 5, 9, 4, 6, 9, 5, 9, 11, 3, 6, 8}, "A");
    expect_lengths(g_common_names_b, {4, 10, 9, 4, 4, 5, 8, 7}, "B");
    expect_lengths(g_common_names_c, {13, 14, 15, 14, 11, 12}, "C");
    expect_lengths(g_common_names_d, {8, 10, 10, 15, 7}, "D");
    EXPECT_EQ(g_common_names_b[0], g_common_names_a[0]);
    EXPECT_EQ(g_common_names_b[2], g_common_names_a[2]);

    // Apart from those two, every name of the four sets is its own.
    std::set<const NameHandle*> distinct;
    for (size_t k = 0; k < 12; ++k) distinct.insert(g_common_names_a[k]);
    for (size_t k = 0; k < 8; ++k) distinct.insert(g_common_names_b[k]);
    for (size_t k = 0; k < 6; ++k) distinct.insert(g_common_names_c[k]);
    for (size_t k = 0; k < 5; ++k) distinct.insert(g_common_names_d[k]);
    EXPECT_EQ(distinct.size(), 12u + 8u + 6u + 5u - 2u);
}

}  // namespace
