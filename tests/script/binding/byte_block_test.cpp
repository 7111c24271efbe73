// Byte blocks and owned buffers: the engine operations and the script classes.
#include "script/binding/byte_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/binding/heap.h"
#include "tests/support/script_fixture.h"

namespace {

TEST(OwnedBufferOps, MoveAssignTakesStorageAndFlags) {
    OwnedBuffer source;
    source.init();
    ASSERT_TRUE(source.resize(8, 32));
    std::memcpy(source.data, "abcdefgh", 8);
    void* storage = source.data;
    OwnedBuffer target;
    target.init();
    ASSERT_TRUE(target.resize(4, 0));
    target.move_assign(source);
    EXPECT_EQ(target.data, storage);
    EXPECT_EQ(target.capacity, 8);
    EXPECT_EQ(target.alignment, 32);
    EXPECT_EQ(target.owned, 1);
    EXPECT_EQ(source.data, nullptr);
    EXPECT_EQ(source.capacity, 0);
    EXPECT_EQ(source.owned, 0);
    EXPECT_EQ(source.alignment, 32);

    // From a borrowed buffer the target borrows too, and the storage is never freed by it.
    char outside[4] = {'w', 'x', 'y', 'z'};
    OwnedBuffer borrowed;
    borrowed.init();
    borrowed.borrow(outside, 4);
    target.move_assign(borrowed);
    EXPECT_EQ(target.data, outside);
    EXPECT_EQ(target.owned, 0);
    target.reset();
    EXPECT_EQ(target.data, nullptr);
    EXPECT_EQ(outside[0], 'w');
}

TEST(OwnedBufferOps, ResizeKeepsLeadingBytes) {
    OwnedBuffer b;
    b.init();
    ASSERT_TRUE(b.resize(6, 0));
    std::memcpy(b.data, "abcdef", 6);
    ASSERT_TRUE(b.resize(3, 64));
    EXPECT_EQ(std::string(static_cast<char*>(b.data), 3), "abc");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % 64, 0u);
    ASSERT_TRUE(b.resize(10, 0));
    EXPECT_EQ(std::string(static_cast<char*>(b.data), 3), "abc");
    EXPECT_EQ(b.capacity, 10);
    EXPECT_EQ(b.size, 10);
    EXPECT_EQ(b.owned, 1);
    // A borrowed buffer grows into storage of its own, copying what it referred to.
    char outside[3] = {'x', 'y', 'z'};
    OwnedBuffer c;
    c.init();
    c.borrow(outside, 3);
    ASSERT_TRUE(c.resize(5, 0));
    EXPECT_NE(c.data, outside);
    EXPECT_EQ(std::string(static_cast<char*>(c.data), 3), "xyz");
    // An alignment that is not a power of two changes nothing.
    void* kept = c.data;
    EXPECT_FALSE(c.resize(8, 24));
    EXPECT_EQ(c.data, kept);
    ASSERT_TRUE(c.resize(0, 0));
    EXPECT_EQ(c.data, nullptr);
    c.reset();
    b.reset();
}

class ByteBlockScript : public ScriptFixture {
protected:
    template <typename T>
    T* object(const char* global) {
        lua_getglobal(L, global);
        auto* h = static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        return static_cast<T*>(h->object);
    }
};

TEST_F(ByteBlockScript, AlignedBlockIsZeroedAndAligned) {
    run("blk = AlignedBlock(16, 64)");
    EXPECT_EQ(number("blk.size"), 16);
    auto* block = object<AlignedBlock>("blk");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block->data) % 64, 0u);
    const unsigned char zero[16] = {};
    EXPECT_EQ(std::memcmp(block->data, zero, 16), 0);
    EXPECT_EQ(block->alignment, 64);
    char expected[64];
    std::snprintf(expected, sizeof expected, "bytes at %p, 16 bytes", block->data);
    EXPECT_EQ(text("blk:describe()"), expected);
    // A size of 0 or less leaves the block empty with that capacity.
    run("empty = AlignedBlock(-3, 16)");
    EXPECT_EQ(number("empty.size"), -3);
    EXPECT_EQ(object<AlignedBlock>("empty")->data, nullptr);
    EXPECT_NE(run_error("AlignedBlock(16, 24)").find("alignment"), std::string::npos);
    EXPECT_NE(run_error("AlignedBlock('x', 16)").find("number expected"), std::string::npos);
}

TEST_F(ByteBlockScript, ReleaseFreesOnceAndMarksTheUserdata) {
    run("blk = AlignedBlock(100, 16) buf = OwnedBuffer(50)");
    EXPECT_EQ(number("buf.size"), 50);
    EXPECT_EQ(object<OwnedBuffer>("buf")->owned, 1);
    run("blk:release() buf:release()");
    EXPECT_NE(run_error("return blk.size").find("destroyed"), std::string::npos);
    EXPECT_NE(run_error("buf:describe()").find("destroyed"), std::string::npos);
    run("blk:release()");  // a second release finds nothing to do
    run("blk = nil buf = nil");
    // The collector must not free the storage again (the sanitizer build catches a second free).
    collect();
    collect();
    EXPECT_NE(run_error("AlignedBlock.release(OwnedBuffer(4))").find("AlignedBlock expected"), std::string::npos);
}

}  // namespace
