/*
 * Follows user files through a bundle: add packs the source bytes into an entry, serialize lays
 * the entries out in one buffer, and write_file and read_file move such a buffer to and from a
 * file service. Restoring goes the other way, unpacking an entry and starting a store write that
 * poll watches. The file service here keeps its files in a map of strings, which tests inspect,
 * damage or cut short. Buffers and bundles are released by hand, with clear coming before the
 * release of the entry array.
 */
#include "script/binding/modules/user_file_bundle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/files/user_file_script.h"
#include "platform/services/service_registry.h"
#include "script/binding/compress.h"
#include "tests/platform/user_file_test_support.h"
#include "tests/support/script_fixture.h"

namespace {

// Files kept in memory; writes and reads can be cut short.
class MemoryFiles : public AsyncFileInterface {
public:
    std::map<std::string, std::string> files;
    // Limits the total size of a file, not of one write; a negative value means no limit.
    int64_t write_limit = -1;
    int32_t opens_for_write = 0;
    // Records the sizes asked for, before the limit cuts them.
    std::vector<uint32_t> write_sizes;

    class Stream : public AsyncFileStream {
    public:
        Stream(MemoryFiles* owner, std::string path) : owner_(owner), path_(std::move(path)) {}
        int64_t size() override { return static_cast<int64_t>(owner_->files[path_].size()); }
        uint32_t read(void* buffer, uint32_t n) override {
            const std::string& f = owner_->files[path_];
            const size_t at = static_cast<size_t>(position);
            // Reading at or past the end gives 0 bytes; the test also keeps the unsigned
            // subtraction from wrapping. The stream reads at the inherited position and does not
            // advance it here.
            const uint32_t got = at >= f.size() ? 0 : static_cast<uint32_t>(std::min<size_t>(n, f.size() - at));
            std::memcpy(buffer, f.data() + at, got);
            return got;
        }
        uint32_t write(const void* data, uint32_t n) override {
            owner_->write_sizes.push_back(n);
            std::string& f = owner_->files[path_];
            uint32_t take = n;
            // With a limit of 70000 and 60000 bytes already in the file, a request for 40000 takes
            // 10000. Once the limit is reached the lower bound of 0 keeps the result from going
            // negative.
            if (owner_->write_limit >= 0)
                take = static_cast<uint32_t>(std::max<int64_t>(0, std::min<int64_t>(n, owner_->write_limit - int64_t(f.size()))));
            // Data goes to the end whatever the position is, so writes must arrive in file order.
            f.append(static_cast<const char*>(data), take);
            return take;
        }
        // The stream was made with new in open and ends itself here, so it must not be used after
        // close.
        bool close() override {
            delete this;
            return true;
        }

    private:
        MemoryFiles* owner_;
        std::string path_;
    };

    AsyncFileStream* open(const AsyncFileRequest& r, bool write, bool, int64_t) override {
        if (write) {
            ++opens_for_write;
            // Indexing creates a missing file and clear empties an old one, so a write starts from
            // nothing.
            files[r.path].clear();
        } else if (!files.count(r.path)) {
            // The lookup above uses count rather than indexing, so asking for a missing file does
            // not create it.
            return nullptr;
        }
        return new Stream(this, r.path);
    }
    bool remove(const AsyncFileRequest& r) override { return files.erase(r.path) > 0; }
};

// Writes the four bytes in the machine's own order, so the expected layouts follow that order too.
void put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// Passing the size keeps the zero bytes, where a plain C string would stop at the first one.
std::string as_string(const ByteBuffer& b) { return std::string(reinterpret_cast<const char*>(b.data), b.size); }

UserFileDescriptor file_named(const char* folder, const char* file) {
    UserFileDescriptor d;
    UserFileDescriptor::set_name(d.entry_folder_name, folder);
    UserFileDescriptor::set_name(d.data_file_name, file);
    d.format_tag = 0x1234;
    // The chunk test adds 200000 bytes under a descriptor like this, so add is not expected to
    // enforce this limit.
    d.max_data_size = 4096;
    return d;
}

ByteBuffer bytes_of(const std::string& s) {
    ByteBuffer b;
    b.init();
    b.assign(s.data(), static_cast<uint32_t>(s.size()));
    return b;
}

// Repeats a seven-letter pattern, raised by 0, 1 or 2 from one repeat to the next, so it packs
// well without being constant. Index 7, for example, gives 'b' + 1 = 'c'.
std::string plain_text(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>("bundle!"[i % 7] + (i / 7) % 3));
    return s;
}

class BundleTest : public testing::Test {
protected:
    MemoryFiles files;
    UserFileBundle bundle;
    void SetUp() override { bundle.init(&files); }
    // clear lets go of the entries first; release then gives back the array that held them.
    void TearDown() override {
        bundle.clear();
        bundle.entries.release();
    }
};

TEST_F(BundleTest, SerializedLayoutByteForByte) {
    ByteBuffer out;
    out.init();
    ASSERT_TRUE(bundle.serialize(nullptr, &out));
    // The nine bytes are a name length of 1, the lone terminator, and a four-byte entry count of
    // 0. The explicit 9 is needed because the text contains zeros.
    EXPECT_EQ(as_string(out), std::string("\x01\0\0\0\0\0\0\0\0", 9)) << "an empty bundle without an owner";
    out.release();

    const std::string plain = plain_text(100);
    ByteBuffer source = bytes_of(plain);
    UserFileDescriptor file = file_named("save", "data");
    ASSERT_TRUE(bundle.add(3, source, file));
    EXPECT_EQ(source.data, nullptr) << "the source is emptied";
    const UserFileBundleEntry* e = bundle.entry(0);
    EXPECT_EQ(e->plain_size, 100u);
    EXPECT_EQ(e->kind, 3);

    Name owner("me", 2);
    ASSERT_TRUE(bundle.serialize(owner.get(), &out));
    const std::string packed(reinterpret_cast<const char*>(e->packed->data), e->packed_size);
    std::string expected;
    // Name lengths count the terminator, so "me" is stored as 3 followed by three bytes.
    put32(expected, 3);
    expected.append("me", 3);
    put32(expected, 1);
    put32(expected, 5);
    expected.append("save", 5);
    put32(expected, 5);
    expected.append("data", 5);
    expected.push_back(3);
    put32(expected, 100);
    put32(expected, e->packed_size);
    expected += packed;
    EXPECT_EQ(as_string(out), expected);
    // 2 is the owner name on top of the 9 bytes of an empty bundle, and 4 and 4 are the two file
    // names. The remaining 19 are two lengths, two terminators, the kind byte and two sizes: 8 + 2
    // + 1 + 8.
    EXPECT_EQ(out.size, 2 + 9 + 4 + 4 + e->packed_size + 19);
    // The packed bytes are a stream of the shared pair.
    std::string back(100, 0);
    uint32_t n = 100;
    ASSERT_EQ(uncompress_bytes(reinterpret_cast<uint8_t*>(back.data()), &n, e->packed->data, e->packed_size), kCompressOk);
    EXPECT_EQ(back, plain);
    out.release();
}

TEST_F(BundleTest, FileRoundTripInChunks) {
    // One repeated letter packs to very little, so the noise below has to push the output past
    // 0x10000 bytes.
    const std::string big(200000, 'x');
    std::string noisy;
    uint32_t x = 99;
    for (int i = 0; i < 150000; ++i) {
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short cycles.
        noisy.push_back(static_cast<char>(x >> 24));
    }
    ByteBuffer a = bytes_of(big), b = bytes_of(noisy);
    UserFileDescriptor fa = file_named("slot1", "career"), fb = file_named("slot2", "settings");
    ASSERT_TRUE(bundle.add(1, a, fa));
    ASSERT_TRUE(bundle.add(25, b, fb));
    Name owner("player one", 10);
    ByteBuffer out;
    out.init();
    ASSERT_TRUE(bundle.serialize(owner.get(), &out));
    ASSERT_GT(out.size, 0x10000u);
    ASSERT_TRUE(bundle.write_file(out.data, out.size));
    for (uint32_t s : files.write_sizes) EXPECT_LE(s, kBundleWriteChunk);
    EXPECT_EQ(files.files[kBundleFileName], as_string(out));

    UserFileBundle loaded;
    loaded.init(&files);
    ASSERT_TRUE(loaded.read_file());
    ASSERT_EQ(loaded.count(), 2);
    for (int i = 0; i < 2; ++i) {
        const UserFileBundleEntry* w = bundle.entry(i);
        const UserFileBundleEntry* r = loaded.entry(i);
        // The owner is stored once per file, yet every loaded entry carries it.
        EXPECT_STREQ(r->owner_name->c_str(), "player one");
        EXPECT_EQ(r->folder_name, w->folder_name);
        EXPECT_EQ(r->file_name, w->file_name);
        EXPECT_EQ(r->kind, w->kind);
        EXPECT_EQ(r->plain_size, w->plain_size);
        ASSERT_EQ(r->packed_size, w->packed_size);
        EXPECT_EQ(std::memcmp(r->packed->data, w->packed->data, w->packed_size), 0);
        // Loading keeps the bytes packed; unpacking waits for a restore.
        EXPECT_EQ(r->unpacked, nullptr);
        EXPECT_EQ(r->pending_write, nullptr);
    }
    // The fixture cleans up its own bundle, not this one.
    loaded.clear();
    loaded.entries.release();
    out.release();
}

TEST_F(BundleTest, DamagedFilesAddNothing) {
    // An empty owner name is followed by the entry count. A count of -1 is written as four 0xFF
    // bytes.
    auto header = [](std::string& s, int32_t count) {
        put32(s, 1);
        s.push_back(0);
        put32(s, static_cast<uint32_t>(count));
    };
    // The packed bytes "abc" need not be a valid stream, since reading does not unpack them; the
    // last part of this test accepts such an entry.
    auto good_entry = [](std::string& s) {
        put32(s, 2);
        s.append("f", 2);
        put32(s, 2);
        s.append("g", 2);
        s.push_back(0);
        put32(s, 0);
        put32(s, 3);
        s.append("abc");
    };
    std::map<std::string, std::string> cases;
    {
        std::string s;
        header(s, 1);
        put32(s, 200);  // a name longer than the reader's buffer
        s.append(200, 'n');
        // The padding leaves data after the name, so the name's length is what must cause the
        // refusal, not the end of the file.
        s.append(40, '\0');
        cases["long name"] = s;
    }
    {
        std::string s;
        header(s, 2);
        // A sound entry comes first, so the test also shows that entries read before the damage
        // are not kept.
        good_entry(s);
        put32(s, 2);
        s.append("f", 2);
        put32(s, 2);
        s.append("g", 2);
        s.push_back(0);
        put32(s, 0);
        put32(s, 1000);  // packed bytes past the end of the file
        s.append("abc");
        cases["packed size"] = s;
    }
    {
        std::string s;
        header(s, 2);
        good_entry(s);
        cases["missing entry"] = s;
    }
    {
        std::string s;
        header(s, 1);
        good_entry(s);
        cases["cut"] = s.substr(0, s.size() - 1);
    }
    {
        std::string s;
        header(s, -1);
        cases["negative count"] = s;
    }
    // The same bundle serves every case, so a leftover from one would show up in the next count.
    for (const auto& [name, bytes] : cases) {
        files.files[kBundleFileName] = bytes;
        EXPECT_FALSE(bundle.read_file()) << name;
        EXPECT_EQ(bundle.count(), 0) << name;
    }
    std::string fine;
    header(fine, 1);
    good_entry(fine);
    files.files[kBundleFileName] = fine;
    EXPECT_TRUE(bundle.read_file());
    EXPECT_EQ(bundle.count(), 1);
    files.files.clear();
    EXPECT_FALSE(bundle.read_file()) << "no file";
}

TEST_F(BundleTest, ShortWritesAndNoFileServiceFail) {
    std::string data(100000, 'q');
    // The first write fits and the second is cut short, so exactly two sizes are recorded and the
    // whole call fails.
    files.write_limit = 70000;
    EXPECT_FALSE(bundle.write_file(reinterpret_cast<const uint8_t*>(data.data()), 100000));
    EXPECT_EQ(files.write_sizes.size(), 2u) << "no chunk after the first short one";
    UserFileBundle none;
    none.init(nullptr);
    EXPECT_FALSE(none.write_file(reinterpret_cast<const uint8_t*>(data.data()), 10));
    EXPECT_FALSE(none.read_file());
}

class BundleRestoreTest : public user_file_test::UserFileFixture {};

TEST_F(BundleRestoreTest, EntriesRestoreIntoTheStore) {
    MemoryFiles files;
    UserFileBundle bundle;
    bundle.init(&files);
    const std::string plain = plain_text(3000);
    ByteBuffer source = bytes_of(plain);
    UserFileDescriptor src = file_named("slot", "data");
    ASSERT_TRUE(bundle.add(2, source, src));
    UserFileBundleEntry* e = bundle.entry(0);
    EXPECT_FALSE(e->poll(0)) << "nothing to poll before a restore";

    UserFileDescriptor target = descriptor("slot", "data");
    ASSERT_TRUE(e->restore(store_, &user_, target, {nullptr, 0}));
    EXPECT_FALSE(e->restore(store_, &user_, target, {nullptr, 0})) << "one restore at a time";
    bool done = false;
    // The store has to be updated for the write to progress, and the short sleep gives background
    // work time. The bound of 5000 rounds turns a stuck restore into a failure instead of a hang.
    for (int i = 0; i < 5000 && !done; ++i) {
        store_->update(0.016f);
        done = e->poll(0.016f);
        if (!done) host::sleep_ms(1);
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(e->pending_write, nullptr);
    ASSERT_NE(e->unpacked, nullptr);
    EXPECT_EQ(e->unpacked->data, nullptr) << "the decompressed bytes are freed";
    std::string back(plain.size(), 0);
    EXPECT_EQ(read(target, &back), kAsyncSucceeded);
    EXPECT_EQ(back, plain);

    // A damaged packed stream starts no write.
    e->packed->data[e->packed_size / 2] ^= 0x55;
    // The first restore has ended and cleared its pending write, so this refusal comes from the
    // flipped bits and not from the rule of one restore at a time.
    EXPECT_FALSE(e->restore(store_, &user_, target, {nullptr, 0}));
    EXPECT_EQ(store_->queued(), 0);
    bundle.clear();
    bundle.entries.release();
}

class BundleScriptTest : public ScriptFixture {};

TEST_F(BundleScriptTest, ScriptsReachTheBundle) {
    MemoryFiles files;
    ServiceRegistry registry;
    // The script constructor gets the registry, not the files, so the file service must be
    // registered before the bundle is made.
    registry.set(kBundleFileService, &files);
    LuaBinding::push_object(L, &g_service_registry_class.descriptor, &registry);
    lua_setglobal(L, "services");
    run("b = UserFileBundle(services)");
    EXPECT_EQ(number("#b:entries()"), 0);
    run("blob = b:serialize()");
    EXPECT_TRUE(truth("b:write(blob)"));
    // This is the nine-byte form of an empty bundle without an owner.
    EXPECT_EQ(files.files[kBundleFileName].size(), 9u);
    EXPECT_TRUE(truth("b:read()"));
    EXPECT_EQ(number("#b:entries()"), 0);
    // The bundle is collected before the services value is dropped, and both go while the registry
    // and files are still on this stack.
    run("b:clear(); b = nil");
    collect();
    lua_pushnil(L);
    lua_setglobal(L, "services");
    collect();
}

}  // namespace
