// A blob entry's name list read as tag bits.
#include <gtest/gtest.h>

#include "game/data/tags/mask128.h"
#include "script/hosting/data_blob.h"
#include "tests/support/test_blob_writer.h"

namespace {

TEST(BlobTagMask, RegisteredNamesSetTheirBitsAndOthersAddNothing) {
    TestBlobWriter w;
    TestBlobEntry e{"mover"};
    e.name_lists = {{"Left", "NotATag", "Bowler", "Left"}, {}};
    w.entries = {e};
    w.groups = {TestBlobGroup{"g", {0}}};
    w.default_group = TestBlobGroup{"", {0}};
    AlignedBlob bytes(w.build());
    ASSERT_TRUE(data_blob_validate(bytes.data(), bytes.size));
    const BlobEntry* entry = static_cast<const DataBlob*>(bytes.data())->entry(0);

    // Bits of the fixed tag numbering: Bowler is 1, Left 18. Bit 100 was set before and stays.
    Mask128 mask = Mask128::bit(100);
    BlobEntry::tag_mask(entry->name_list(0), mask);
    EXPECT_EQ(mask, Mask128::bit(100) | Mask128::bit(1) | Mask128::bit(18));
    EXPECT_EQ(Mask128::bit_count(mask), 3);

    const Mask128 before = mask;
    BlobEntry::tag_mask(entry->name_list(1), mask);  // an empty list
    BlobEntry::tag_mask(nullptr, mask);               // no list
    EXPECT_EQ(mask, before);
}

}  // namespace
