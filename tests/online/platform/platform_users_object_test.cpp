// The users list of platforms without signed-in users.
#include <gtest/gtest.h>

#include "online/platform/platform_users_object.h"
#include "script/binding/heap.h"

namespace {

TEST(PlatformUsersObject, AnswersAsIfNobodyWereSignedInAndFreesOnlyWhenAsked) {
    PlatformUsersObject* object = PlatformUsersObject::create();
    ASSERT_NE(object, nullptr);
    PlatformUsers::UserArray users;
    users.count = 3;
    EXPECT_TRUE(object->get_users(users));
    EXPECT_EQ(users.count, 0);
    EXPECT_EQ(object->change_count(), 0);
    EXPECT_FALSE(object->is_busy());

    // Without bit 0 the storage stays for the caller to reuse or free.
    EXPECT_EQ(PlatformUsersObject::destroy(object, 0), object);
    engine_heap().free(object);
    PlatformUsersObject* second = PlatformUsersObject::create();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(PlatformUsersObject::destroy(second, 1), second);
    EXPECT_EQ(PlatformUsersObject::destroy(nullptr, 1), nullptr);
}

}  // namespace
