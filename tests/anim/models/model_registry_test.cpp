/*
 * These tests drive the model registry directly against an in-memory file service, with no script
 * state. A name is hashed to a case-folded key, acquire hands out a shared slot and starts its
 * read, update polls the reads until they finish, and release returns the slot when its last
 * reference goes. The remaining cases cover the limits: sixteen slots, paths too long to read,
 * data too short to hold a section, and a section map with room for five keys.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "anim/models/model_registry.h"

namespace {

// The key sits at offset 4 and the marker at offset 8. A section pointer starts at its key, so the
// marker is read back as section[4].
std::vector<uint8_t> data_file(int32_t section_key) {
    std::vector<uint8_t> b(16, 0);
    std::memcpy(&b[4], &section_key, 4);
    b[8] = 0xAB;
    return b;
}

void on_done(void* argument, ModelRegistrySlot*) { *static_cast<int*>(argument) += 1; }

}  // namespace

TEST(ModelRegistry, NameKeysFoldAsciiLettersOnly) {
    // FNV-1a of "ab": ((0x811C9DC5 ^ 'a') * p ^ 'b') * p.
    uint32_t x = 0x811C9DC5u;
    for (unsigned char c : {'a', 'b'}) x = (x ^ c) * 16777619u;
    EXPECT_EQ(model_name_key("AB", 2), x);
    EXPECT_EQ(model_name_key("aB", 2), x);
    // 0xC4 and 0xE4 differ by 0x20, just as 'A' and 'a' do, so folding that ignored the ASCII
    // range would give both the same key.
    const char upper[2] = {static_cast<char>(0xC4), 'x'}, lower[2] = {static_cast<char>(0xE4), 'x'};
    EXPECT_NE(model_name_key(upper, 2), model_name_key(lower, 2));
    uint32_t y = 0x811C9DC5u;
    // The bytes are hashed as unsigned values; a sign-extended 0xC4 would also flip the upper 24
    // bits and give another key.
    for (unsigned char c : {static_cast<unsigned char>(0xC4), static_cast<unsigned char>('x')}) y = (y ^ c) * 16777619u;
    EXPECT_EQ(model_name_key(upper, 2), y);  // bytes above 127 are hashed unchanged
}

TEST(ModelRegistry, SharedReadsReferencesAndRelease) {
    MemoryFileReadService files;
    files.add_file("models/data/crowd.bin", data_file(0x1234));
    files.add_file("models/data/tiny.bin", std::vector<uint8_t>(7, 1));
    // One poll reports the read as unfinished, so the first update leaves it pending and the
    // second completes it and calls on_done.
    files.set_polls_until_done(1);
    ModelRegistry reg(&files);
    int done = 0;
    ModelRegistrySlot* a = reg.acquire("crowd", on_done, &done);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reg.acquire("CROWD"), a);  // pending: the same slot, no second read
    EXPECT_EQ(files.open_reads(), 1u);
    EXPECT_EQ(reg.free_count(), 15);
    reg.update();  // still reading
    EXPECT_EQ(done, 0);
    EXPECT_EQ(reg.pending_count(), 1);
    reg.update();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(reg.pending_count(), 0);
    ASSERT_TRUE(a->loaded);
    const unsigned char* section = a->section(0x1234);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section[4], 0xAB);
    EXPECT_EQ(reg.references(a), 1);
    EXPECT_EQ(reg.acquire("crowd"), a);
    EXPECT_EQ(reg.references(a), 2);
    // Two references are held here: the first release leaves one and the free count at 15, and the
    // second frees the slot, clears its key and brings the count to 16.
    reg.release(a);
    EXPECT_EQ(reg.free_count(), 15);
    reg.release(a);
    EXPECT_EQ(reg.free_count(), 16);
    EXPECT_EQ(a->key, 0);
    EXPECT_EQ(files.open_reads(), 0u);
    reg.release(a);  // no longer registered: ignored
    EXPECT_EQ(reg.free_count(), 16);
    // Data under 8 bytes is not filed.
    ModelRegistrySlot* t = reg.acquire("tiny");
    reg.update();
    reg.update();
    EXPECT_TRUE(t->loaded);
    EXPECT_EQ(t->sections.count(), 0);
}

TEST(ModelRegistry, FullRegistryAndOverlongPaths) {
    MemoryFileReadService files;
    ModelRegistry reg(&files);
    // The names m0 to m15 have different keys and take all sixteen slots, so a further name gets
    // null.
    for (int i = 0; i < 16; ++i) ASSERT_NE(reg.acquire(("m" + std::to_string(i)).c_str()), nullptr);
    EXPECT_EQ(reg.acquire("one_more"), nullptr);
    MemoryFileReadService files2;
    ModelRegistry reg2(&files2);
    // An overlong name still takes a slot, but no read is opened. The next update marks it loaded
    // with no sections, so a waiting caller is not left hanging.
    const std::string long_name(300, 'x');
    ModelRegistrySlot* s = reg2.acquire(long_name.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(files2.open_reads(), 0u);  // nothing read
    reg2.update();
    EXPECT_TRUE(s->loaded);
    EXPECT_EQ(s->sections.count(), 0);
}

TEST(ModelRegistry, SectionMapHoldsFiveInlineAndTheSixthIsFatal) {
    ModelRegistrySlot slot;
    EXPECT_EQ(slot.sections.capacity(), 6);
    EXPECT_TRUE(slot.sections.uses_inline_storage());
    // find_or_insert returns the slot index and leaves writing the key to the caller. An absent
    // key makes find return capacity(), which is why the check below compares with it.
    for (int32_t k = 1; k <= 5; ++k) {
        bool found = false;
        const int32_t i = slot.sections.find_or_insert(&k, &found);
        reinterpret_cast<ModelSectionEntry*>(slot.sections.slot(i))->key = k;
    }
    EXPECT_NE(slot.sections.find(3), slot.sections.capacity());
    int32_t sixth = 6;
    bool found = false;
    // The death test runs the statement in a child process, so the map in this process is not
    // changed by the failed insert.
    EXPECT_DEATH(slot.sections.find_or_insert(&sixth, &found), "");
}
