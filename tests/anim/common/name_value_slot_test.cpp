// A fresh name slot holds the pool's empty name and a zero word.
#include <gtest/gtest.h>

#include <cstring>

#include "anim/common/name_value_slot.h"

TEST(NameValueSlotTest, InitHoldsTheEmptyNameAndZero) {
    NameValueSlot slot;
    std::memset(&slot, 0xAB, sizeof slot);
    EXPECT_EQ(NameValueSlot::init(&slot), &slot);
    EXPECT_EQ(slot.name, StringPool::instance().empty());
    EXPECT_EQ(slot.name->length(), 0u);
    EXPECT_EQ(slot.word, 0u);
    name_release(slot.name);
}
