/*
 * Checks the start-up registries: functions are appended to a table, receive a slot number and
 * later run once each, while static nodes and job types are linked or listed by constructors. A
 * registration function may ask for another slot to run first, so the run order follows these
 * requests and not the slot order. The class registry tests record that order through file-level
 * pointers, which each such test must set before it calls run_all. Full tables must end the
 * process.
 */
#include "script/binding/registries.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A private registry per test: the process-wide one belongs to the modules linked in.
struct RegistryFixture : testing::Test {
    LuaClassRegistry* registry = new LuaClassRegistry{};
    ~RegistryFixture() override { delete registry; }
};

// Registration functions are plain function pointers and cannot capture a test's locals, so they
// reach them through these globals. The pointers refer to the running test's objects and must be
// set anew in each test that runs the functions.
std::vector<int>* g_calls;
// Filled in by add(), so every slot that a function asks for must be registered before run_all.
int32_t g_slot_base, g_slot_derived, g_slot_other, g_slot_cycle_a, g_slot_cycle_b;
LuaClassRegistry* g_registry;

void register_base(LuaRegistrationContext*) { g_calls->push_back(0); }
// Asks for the base before recording its own mark, which puts 0 ahead of 1 whichever slot is
// reached first.
void register_derived(LuaRegistrationContext* c) {
    g_registry->run_once(g_slot_base, c);
    g_calls->push_back(1);
}
void register_other(LuaRegistrationContext* c) {
    g_registry->run_once(g_slot_base, c);
    g_calls->push_back(2);
}
void register_cycle_a(LuaRegistrationContext* c) {
    g_registry->run_once(g_slot_cycle_b, c);
    g_calls->push_back(3);
}
void register_cycle_b(LuaRegistrationContext* c) {
    g_registry->run_once(g_slot_cycle_a, c);
    g_calls->push_back(4);
}

}  // namespace

TEST_F(RegistryFixture, AppendsHandOutSlotsInOrder) {
    int32_t a = -1, b = -1;
    EXPECT_EQ(registry->add(register_base, &a), 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(registry->add(register_derived, &b), 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(registry->count, 2);
    // Adding merely stores the function; nothing has run yet.
    EXPECT_EQ(registry->done[0], 0);
}

TEST_F(RegistryFixture, BaseRunsFirstAndOnceWhateverItsSlot) {
    std::vector<int> calls;
    g_calls = &calls;
    g_registry = registry;
    // Derived classes take lower slots than their base.
    registry->add(register_derived, &g_slot_derived);
    registry->add(register_other, &g_slot_other);
    registry->add(register_base, &g_slot_base);
    // Slot 0 (derived) first runs slot 2 (base) and then records 1; slot 1 finds the base done and
    // records 2; slot 2 is skipped. A null context suffices because these functions just pass it
    // on.
    registry->run_all(nullptr);
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 2}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(registry->done[i], 1);
    registry->run_all(nullptr);
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(RegistryFixture, PrerequisiteCycleDoesNotRecurse) {
    std::vector<int> calls;
    g_calls = &calls;
    g_registry = registry;
    registry->add(register_cycle_a, &g_slot_cycle_a);
    registry->add(register_cycle_b, &g_slot_cycle_b);
    registry->run_all(nullptr);
    // a asks for b, and b asks for a, which is already marked, so b records 4 and then a records
    // 3. The mark must thus be set before the function is called, or the two would recurse without
    // end.
    EXPECT_EQ(calls, (std::vector<int>{4, 3}));
}

TEST(TypeRegistry, RunsPendingEntriesOnce) {
    // Static, so that the lambda can use it without a capture and still convert to a function
    // pointer. It is reset below because it outlives a repeated run of the test.
    static int runs;
    runs = 0;
    auto* types = new TypeRegistry{};
    int32_t slot = -1;
    types->add([] { ++runs; }, &slot);
    types->add([] { runs += 10; }, &slot);
    EXPECT_EQ(slot, 1);
    types->run_pending();
    types->run_pending();
    // The steps 1 and 10 tell the entries apart: a second run would give 22, a missed entry 1 or
    // 10.
    EXPECT_EQ(runs, 11);
    delete types;
}

TEST(StaticNodeChain, WalksInReverseOrderOfLinking) {
    StaticNodeChain chain{};
    StaticNode a{}, b{}, c{};
    // The chain links the nodes themselves, so they must outlive it.
    chain.push(&a);
    chain.push(&b);
    chain.push(&c);
    EXPECT_EQ(chain.head, &c);
    EXPECT_EQ(c.next, &b);
    EXPECT_EQ(b.next, &a);
    EXPECT_EQ(a.next, nullptr);
}

TEST(LuaClassRegistryDeathTest, FullRegistryIsFatal) {
    auto* registry = new LuaClassRegistry{};
    // Setting the count directly reaches the full state without adding kCapacity entries.
    registry->count = LuaClassRegistry::kCapacity;
    int32_t slot;
    // The statement runs in a child process, so this process goes on and can delete the registry.
    EXPECT_DEATH(registry->add(register_base, &slot), "");
    delete registry;
}

TEST(TypeRegistryDeathTest, FullRegistryIsFatal) {
    auto* types = new TypeRegistry{};
    types->count = TypeRegistry::kCapacity;
    int32_t slot;
    EXPECT_DEATH(types->add([] {}, &slot), "");
    delete types;
}

TEST(JobTypeRegistration, ConsecutiveEntriesInDefinitionOrderCopiedByValue) {
    JobTypeList list{};
    // The list holds the descriptors' addresses, hence static storage.
    static constexpr JobTypeDescriptor kFirst{{0x1111, 0xAAAA}}, kSecond{{0x2222, 0xBBBB}}, kThird{{3, 4}};
    // Declarators are constructed from left to right, which fixes the order of the entries.
    JobTypeRegistration a(kFirst, list), b(kSecond, list), c(kThird, list);
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.entries[0], &kFirst);
    EXPECT_EQ(list.entries[1], &kSecond);
    EXPECT_EQ(list.entries[2], &kThird);
    static constexpr JobTypeDescriptor kLater{{5, 6}};
    JobTypeRegistration d(kLater, list);  // a second module continues the list
    EXPECT_EQ(list.entries[3], &kLater);
    struct Record {
        JobTypeDescriptor type;
        uint8_t rest[8];
    } record{};
    // Copies the words out through the stored pointer, so the record no longer depends on the
    // list.
    record.type = *list.entries[1];
    EXPECT_EQ(record.type.words[0], 0x2222u);
    EXPECT_EQ(record.type.words[1], 0xBBBBu);
}

TEST(JobTypeRegistrationDeathTest, FullListIsFatal) {
    static JobTypeList list{};
    list.count = JobTypeList::kCapacity;
    static constexpr JobTypeDescriptor kOne{{1, 1}};
    EXPECT_DEATH(JobTypeRegistration(kOne, list), "");
}

TEST(StaticChainLink, NewestNodeFirst) {
    StaticNodeChain chain{};
    StaticNode first{}, second{};
    // a is constructed before b, so second ends up at the head and points to first.
    StaticChainLink a(first, chain), b(second, chain);
    EXPECT_EQ(chain.head, &second);
    EXPECT_EQ(second.next, &first);
    EXPECT_EQ(first.next, nullptr);
}
