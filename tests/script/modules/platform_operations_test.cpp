// The user-name query against scripted users and notices, the small operations and the platform
// objects per family.
#include <gtest/gtest.h>

#include <typeinfo>

#include "host/testing/gamesdk_control.h"
#include "script/binding/fatal_error.h"
#include "script/binding/modules/platform_sdk.h"
#include "script/modules/platform_operations.h"
#include "tests/support/script_fixture.h"

namespace ht = host::testing;

// Declared outside the unnamed namespace: inside it the declaration would name a different
// variable, local to this file.
extern LuaBoundClass g_platform_object_class;

namespace {

class UserNameQueryTest : public testing::Test {
protected:
    void SetUp() override {
        ht::gamesdk_reset();
        // A run checks this flag first and treats zero as fatal, so it is set for the fixture and
        // cleared again afterwards.
        g_platform_sdk_ready = 1;
        ht::gamesdk_add_user(1, "Ann");
        ht::gamesdk_add_user(2, "Bo");
        ht::gamesdk_add_user(3, "Cy", false);  // known only after its notice
    }
    void TearDown() override {
        g_platform_sdk_ready = 0;
        ht::gamesdk_reset();
    }
    // The three arguments play no part in these tests, so zeros are passed throughout.
    bool poll(UserNameQuery& q) { return q.poll(0, 0, 0); }
};

TEST_F(UserNameQueryTest, SucceedsAtThePollAfterTheLastNotice) {
    ht::gamesdk_set_latency(host::gamesdk::AsyncKind::kUserInfo, 2);  // user 3's notice: the second pump
    UserNameQuery q;
    // User 9 is not flagged and gets no entry, so the entries are users 1, 2 and 3 at indices 0, 1
    // and 2. The first two names are known at once.
    q.run({PlatformId::of(1), PlatformId::of(9, false), PlatformId::of(2), PlatformId::of(3)});
    ASSERT_EQ(q.entries().size(), 3u) << "only flagged users get an entry";
    EXPECT_EQ(q.names_obtained(), 2);
    EXPECT_FALSE(poll(q));
    EXPECT_EQ(q.state(), kOperationStarted);
    EXPECT_STREQ(q.entries()[0].name->c_str(), "Ann");
    // A name that has not arrived yet is an empty one, not a null pointer.
    EXPECT_EQ(q.entries()[2].name->length(), 0u);

    ht::gamesdk_post_notice(host::gamesdk::kNoticeUserInfo, 77);  // not in the list
    host::gamesdk::pump_notices();
    // A notice about a user outside the list must not be counted, or the query would reach three
    // names too early.
    EXPECT_EQ(q.names_obtained(), 2);
    EXPECT_FALSE(poll(q));

    EXPECT_EQ(host::gamesdk::pump_notices(), 1);  // user 3's information arrives
    // The notice only fills in the name; the state moves to succeeded at the next poll.
    EXPECT_TRUE(poll(q));
    EXPECT_EQ(q.state(), kOperationSucceeded);
    EXPECT_STREQ(q.entries()[2].name->c_str(), "Cy");
}

TEST_F(UserNameQueryTest, RepeatedNoticesDoNotFinishEarly) {
    ht::gamesdk_set_latency(host::gamesdk::AsyncKind::kUserInfo, 5);
    UserNameQuery q;
    q.run({PlatformId::of(1), PlatformId::of(3)});
    // User 1 already has a name. Counting notices instead of names would give 1 + 3 = 4 for a list
    // of two and end the query early.
    for (int i = 0; i < 3; ++i) ht::gamesdk_post_notice(host::gamesdk::kNoticeUserInfo, 1);
    host::gamesdk::pump_notices();  // user 3's own notice is still on its way
    EXPECT_EQ(q.names_obtained(), 1);
    EXPECT_FALSE(poll(q));
    EXPECT_TRUE(q.cancel(0, 0, 0));
    EXPECT_EQ(q.state(), kOperationCancelled);
    PlatformResult r;
    EXPECT_EQ(*q.result(&r), kPlatformCancelPair);
}

TEST_F(UserNameQueryTest, NoFriendsInterfaceAndListenerLifetime) {
    ht::gamesdk_set_friends_available(false);
    {
        UserNameQuery q;
        q.run({PlatformId::of(1)});
        EXPECT_EQ(q.state(), kOperationFailed);
        PlatformResult r;
        EXPECT_EQ(q.result(&r)->engine_code, 0x20004);
        // The listener is registered even though the run failed, so the destructor has to remove
        // it in this case as well.
        EXPECT_EQ(ht::gamesdk_counts().listeners, 1);
    }
    EXPECT_EQ(ht::gamesdk_counts().listeners, 0) << "the query unregisters on destruction";
}

TEST_F(UserNameQueryTest, FillsTheCallersResultList) {
    DynArray33 users;
    users.init();
    // The order matters below: user 3 is at index 1 and user 2 at index 2.
    for (uint64_t id : {1u, 3u, 2u}) users.push(PlatformId::of(id));
    users.push(PlatformId::of(8, false));
    DynArray48 results;
    results.init();
    Name keeper("stale");
    UserNameEntry stale{};
    // The list needs a reference of its own, because it releases the names it holds when a run
    // refills it.
    stale.name = name_add_ref(keeper.get());
    results.push(stale);
    // Taken after the push, so it includes the list's reference. Keeper still holds its own, which
    // keeps the counter readable after the release.
    const int32_t refs_before = keeper.get()->count.load();
    {
        UserNameQuery q;
        q.run(users, results);
        EXPECT_EQ(keeper.get()->count.load(), refs_before - 1) << "the list's old names are released";
        ASSERT_EQ(results.count, 3);
        // Room is made for all four users given, though only the three flagged ones get an entry.
        EXPECT_GE(results.capacity, 4);
        EXPECT_EQ(results.as<UserNameEntry>(0).numeric(), 1u);
        EXPECT_STREQ(results.as<UserNameEntry>(2).name->c_str(), "Bo");
        EXPECT_FALSE(poll(q));
        ht::gamesdk_post_notice(host::gamesdk::kNoticeUserInfo, 3);
        host::gamesdk::pump_notices();
        host::gamesdk::pump_notices();
        EXPECT_TRUE(poll(q));
        EXPECT_EQ(q.state(), kOperationSucceeded);
        EXPECT_EQ(q.entries().size(), 3u);
    }
    // Read after the query is gone, so the entries must not depend on it.
    EXPECT_STREQ(results.as<UserNameEntry>(1).name->c_str(), "Cy") << "the list keeps its entries";
    // The names are given back before the storage is released, since each entry holds a reference.
    clear_entry_names(results);
    EXPECT_EQ(results.count, 0);
    results.release();
    users.release();
}

struct FatalThrown {};
// Throwing leaves the run at the point of the fatal call and gives EXPECT_THROW something to
// catch.
void throwing_hook(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw FatalThrown{}; }

TEST_F(UserNameQueryTest, ARunWithoutTheSdkIsFatal) {
    g_platform_sdk_ready = 0;
    const FatalErrorHook saved = g_fatal_error_hook;
    g_fatal_error_hook = throwing_hook;
    UserNameQuery q;
    EXPECT_THROW(q.run({PlatformId::of(1)}), FatalThrown);
    // The hook is global; it is restored right after the call so that later fatal errors reach the
    // previous handler.
    g_fatal_error_hook = saved;
    EXPECT_FALSE(q.registered()) << "nothing was set up before the check";
    EXPECT_EQ(q.state(), kOperationCreated);
}

TEST(PlatformOperations, CancelledAndCodeOperations) {
    CancelledOperation c;
    PlatformResult r;
    EXPECT_EQ(c.state(), kOperationCancelled);
    EXPECT_EQ(*c.result(&r), kPlatformCancelPair);

    // The operation takes its codes and its state from the record, so it is finished at the first
    // poll and returns {7, 8}.
    auto* record = new CodeRecord{7, 8, kOperationSucceeded};
    CodeOperation op(record);
    EXPECT_TRUE(op.poll(0, 0, 0));
    EXPECT_EQ(*op.result(&r), (PlatformResult{7, 8}));
    EXPECT_TRUE(op.cancel(0, 0, 0));
    // Unlike a paged request, this operation gives up a succeeded state when cancelled, and its
    // engine code changes to 1.
    EXPECT_EQ(op.state(), kOperationCancelled);
    EXPECT_EQ(op.result(&r)->engine_code, 1);
}

// A type of its own, so typeid can tell the maker's object from the do-nothing one.
struct Family4Object final : PlatformObject {
    explicit Family4Object(NameHandle* n) : source(n) {}
    NameHandle* source;
};

TEST(PlatformObjects, FamilyFourComesFromTheOnlineLayersMaker) {
    Name source("hub");
    struct Case {
        PlatformFamily4Maker maker;
        bool own_object;
    } cases[] = {
        {nullptr, false},
        {[](NameHandle*) -> PlatformObject* { return nullptr; }, false},
        {[](NameHandle* n) -> PlatformObject* { return new Family4Object(n); }, true},
    };
    for (const Case& c : cases) {
        g_platform_family4_maker = c.maker;
        PlatformObject* made = create_platform_object(kPlatformFamily4, source.get());
        // Both a missing maker and one that returns null fall back to the do-nothing object, so
        // the caller gets an object in each case.
        ASSERT_NE(made, nullptr);
        if (c.own_object) {
            ASSERT_TRUE(typeid(*made) == typeid(Family4Object));
            EXPECT_EQ(static_cast<Family4Object*>(made)->source, source.get()) << "the factory's source is passed on";
        } else {
            // Compares the exact type. A dynamic_cast to the base would accept derived objects as
            // well.
            EXPECT_TRUE(typeid(*made) == typeid(PlatformObject)) << "the do-nothing object";
        }
        delete made;
    }
    // A working maker is installed first, so the result for family 3 shows that it was not asked.
    g_platform_family4_maker = [](NameHandle* n) -> PlatformObject* { return new Family4Object(n); };
    PlatformObject* other = create_platform_object(3, source.get());
    EXPECT_TRUE(typeid(*other) == typeid(PlatformObject)) << "only family 4 asks the maker";
    delete other;
    g_platform_family4_maker = nullptr;
}

class PlatformObjectScriptTest : public ScriptFixture {};

TEST_F(PlatformObjectScriptTest, FamiliesAndScriptMethods) {
    PlatformObject* none = create_platform_object(3, nullptr);
    EXPECT_TRUE(typeid(*none) == typeid(PlatformObject)) << "family 3 has the do-nothing object";
    delete none;

    Name source("lobby");
    auto* two = static_cast<PlatformObjectFamily2*>(create_platform_object(2, source.get()));
    ASSERT_TRUE(typeid(*two) == typeid(PlatformObjectFamily2));
    EXPECT_STREQ(two->source_name()->c_str(), "lobby");
    delete two;

    auto* one = create_platform_object(1, nullptr);
    ASSERT_TRUE(typeid(*one) == typeid(PlatformObjectFamily1));
    LuaBinding::push_object(L, &g_platform_object_class.descriptor, one);
    lua_setglobal(L, "obj");
    run("obj:submit_name('Dee', true) obj:set_option(false)");
    EXPECT_STREQ(static_cast<PlatformObjectFamily1*>(one)->name()->c_str(), "Dee");
    EXPECT_TRUE(static_cast<PlatformObjectFamily1*>(one)->flag());
    run("obj:submit('Eve', false)");
    EXPECT_STREQ(static_cast<PlatformObjectFamily1*>(one)->name()->c_str(), "Eve");
    // The number 1 is not accepted as true: the flag has to be a Lua boolean.
    EXPECT_NE(run_error("obj:submit_name('x', 1)").find("boolean"), std::string::npos);
    // The script's reference is dropped and collected before the object is deleted here.
    // Collecting must not delete it, since this test still owns it.
    run("obj = nil");
    collect();
    delete one;
}

}  // namespace
