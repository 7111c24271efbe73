// Operations dispatched by the type index at the start of an object, and the accessor callbacks
// that descriptors share.
#include <gtest/gtest.h>

#include <cstring>

#include "anim/clips/shared_callbacks.h"
#include "anim/clips/typed_ops.h"
#include "script/binding/fatal_error.h"
#include "script/binding/lua_class.h"

namespace {

// Exercises dispatch through a table of operations, where the int32 at the start of an object
// selects the row. Counter is that object: its init and query callbacks record what they were
// given, and a second type with no init shows which row was passed. Types registers both rows,
// ListOf2 supplies a small list to append to, and FatalThrows turns the fatal error hook into an
// exception so that refused calls can be checked. The last test covers the shared accessor
// callbacks.
struct Counter {
    int32_t type;
    int32_t inits = 0;
    int64_t base = 0;
    void* last_extra = nullptr;
};

int64_t counter_init(void* object, const TypedOpsRow*, int64_t, void* extra) {
    auto* c = static_cast<Counter*>(object);
    ++c->inits;
    c->last_extra = extra;
    return 0;
}
int64_t counter_query(void* object, const TypedOpsRow*, int64_t arg, void*) { return static_cast<Counter*>(object)->base + arg; }
// A second type whose query answers from its own row, so a wrong row shows as a wrong answer.
int64_t row_query(void*, const TypedOpsRow* row, int64_t arg, void*) {
    // Only the type registered without an init gets -arg here; being handed the other row would
    // give 0.
    return row->ops[TypedOps::kInitOp] == nullptr ? -arg : 0;
}

struct Types {
    int32_t counter, bare;
    Types() {
        TypedOpsRow c{};
        c.ops[TypedOps::kInitOp] = counter_init;
        c.ops[TypedOps::kQueryOp] = counter_query;
        counter = TypedOps::register_type(c);
        TypedOpsRow b{};
        b.ops[TypedOps::kQueryOp] = row_query;
        bare = TypedOps::register_type(b);
    }
};
// The function-local static registers the two types once, on first use, and all tests then share
// the same indices.
const Types& types() {
    static Types t;
    return t;
}

// The list starts empty with room for two. Its entries are stored right behind the header, so
// slots must directly follow list.
struct ListOf2 {
    PtrList list{0, 2};
    void* slots[2] = {};
};

struct FatalCalled {};
// saved is initialised before the constructor body replaces the hook, so the destructor can put
// the earlier hook back even when a test leaves early. Throwing keeps control from returning into
// the operation that failed.
struct FatalThrows {
    FatalErrorHook saved = g_fatal_error_hook;
    FatalThrows() {
        g_fatal_error_hook = [](uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw FatalCalled(); };
    }
    ~FatalThrows() { g_fatal_error_hook = saved; }
};

}  // namespace

TEST(TypedOpsTest, InitAndPushRunsTheTypesInitThenAppends) {
    Counter a{types().counter}, b{types().counter};
    ListOf2 l;
    int extra = 0;
    // The return value is the list's count after the append.
    EXPECT_EQ(TypedOps::init_and_push(&a, &l.list, &extra), 1);
    EXPECT_EQ(TypedOps::init_and_push(&b, &l.list, nullptr), 2);
    EXPECT_EQ(a.inits, 1);
    EXPECT_EQ(a.last_extra, &extra);
    EXPECT_EQ(b.inits, 1);
    EXPECT_EQ(l.slots[0], &a);
    EXPECT_EQ(l.slots[1], &b);

    // A type without an init entry is appended as it is.
    Counter bare{types().bare};
    ListOf2 l2;
    EXPECT_EQ(TypedOps::init_and_push(&bare, &l2.list, nullptr), 1);
    EXPECT_EQ(bare.inits, 0);
}

TEST(TypedOpsTest, CallOp6PassesNPlusOneToTheObjectsOwnRow) {
    Counter c{types().counter};
    c.base = 100;
    // The query receives 4 + 1 = 5 and adds the base of 100; with -1 it receives 0 and returns the
    // base alone.
    EXPECT_EQ(TypedOps::call_op6(&c, 4, nullptr), 105);
    EXPECT_EQ(TypedOps::call_op6(&c, -1, nullptr), 100);
    Counter bare{types().bare};
    EXPECT_EQ(TypedOps::call_op6(&bare, 4, nullptr), -5);
    // n + 1 is formed without 32-bit overflow.
    EXPECT_EQ(TypedOps::call_op6(&bare, INT32_MAX, nullptr), -(int64_t{INT32_MAX} + 1));
}

TEST(TypedOpsTest, FullListAndUnknownTypeEndTheProgramUntouched) {
    FatalThrows hook;
    Counter a{types().counter}, b{types().counter}, c{types().counter};
    ListOf2 l;
    TypedOps::init_and_push(&a, &l.list, nullptr);
    TypedOps::init_and_push(&b, &l.list, nullptr);
    EXPECT_THROW(TypedOps::init_and_push(&c, &l.list, nullptr), FatalCalled);
    // The full list is detected before the init runs, so the refused object is unchanged.
    EXPECT_EQ(c.inits, 0);
    EXPECT_EQ(l.list.count, 2);

    // These are the values just below and just above the valid indices, and one far beyond them.
    for (int32_t bad : {-1, TypedOps::kMaxTypes, 1 << 20}) {
        Counter u{bad};
        ListOf2 empty;
        EXPECT_THROW(TypedOps::init_and_push(&u, &empty.list, nullptr), FatalCalled) << bad;
        EXPECT_EQ(empty.list.count, 0);
        EXPECT_THROW(TypedOps::call_op6(&u, 0, nullptr), FatalCalled) << bad;
    }
    // Looking up a row reports a bad index as null and does not call the fatal hook, which would
    // throw here.
    EXPECT_EQ(TypedOps::row(-1), nullptr);
    EXPECT_NE(TypedOps::row(types().bare), nullptr);
}

TEST(SharedCallbacksTest, SecondWordReadsTheSecondPointerFieldAtAnyAlignment) {
    // The extra byte lets the two pointers start one past a 16-byte boundary, so they are
    // misaligned and have to be stored with memcpy.
    alignas(16) unsigned char bytes[1 + 2 * sizeof(void*)] = {};
    int target = 0;
    void* first = &bytes;
    void* second = &target;
    std::memcpy(bytes + 1, &first, sizeof first);
    std::memcpy(bytes + 1 + sizeof(void*), &second, sizeof second);
    EXPECT_EQ(second_word(bytes + 1), &target);

    const float values[] = {0.5f, -2.0f, 8.0f};
    EXPECT_EQ(float_at(values, 1), -2.0f);

    // The constant callbacks fit the binding's size callback slot.
    const LuaSizeOf sizes[] = {return_zero, return_one, return_4, return_16};
    const int32_t expected[] = {0, 1, 4, 16};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(sizes[k](), expected[k]);
}
