// Named data blobs: the name hash, loose files, the loaded index, the slot table and the loader.
#include "script/binding/blob_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

namespace {

// Throws so that a fatal error unwinds into EXPECT_THROW and the test goes on. The hook it is
// stored in is global, so a test that sets it has to clear it again.
[[noreturn]] void throwing_hook(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw std::runtime_error("fatal"); }

TEST(BlobNameHash, LowerCaseFnv1a64) {
    // Values from an independent FNV-1a implementation over sign-extended, A-Z folded bytes.
    EXPECT_EQ(blob_name_hash(""), 0xCBF29CE484222325ull);
    EXPECT_EQ(blob_name_hash("a"), 0xAF63DC4C8601EC8Cull);
    EXPECT_EQ(blob_name_hash("abc"), 0xE71FA2190541574Bull);
    EXPECT_EQ(blob_name_hash("Textures/Grass"), 0x9307F65AC9E62B0Cull);
    EXPECT_EQ(blob_name_hash("TEXTURES/grass"), blob_name_hash("textures/GRASS"));
    // Bytes at or above 0x80 are not folded (and are sign-extended).
    EXPECT_EQ(blob_name_hash("\xC4x"), 0xF7E1B3F84B259F11ull);
    // 0xE4 is 0xC4 plus 0x20, the same distance as between A and a. The two different hashes show
    // that folding stops at ASCII letters.
    EXPECT_EQ(blob_name_hash("\xE4x"), 0xF774B3F84AC8CD31ull);
}

TEST(BlobFileNames, LooseAndPacked) {
    PathString path;
    BlobRegistry::loose_file_name("meshes/bat", &path);
    EXPECT_STREQ(path.data, "meshes/bat.lb");
    const std::string long_name(261, 'n');
    BlobRegistry::loose_file_name(long_name.c_str(), &path);
    EXPECT_EQ(std::string(path.data), long_name);  // no room left for the suffix
    // The top byte of the key becomes the folder and the other 56 bits the file name, as 14
    // lower-case hex digits. The second key shows that leading zeros are kept, so the name has a
    // fixed length.
    BlobRegistry::packed_file_name(0x0123456789ABCDEFull, &path);
    EXPECT_STREQ(path.data, "01/23456789abcdef.pb");
    BlobRegistry::packed_file_name(0xFF00000000000001ull, &path);
    EXPECT_STREQ(path.data, "ff/00000000000001.pb");
}

TEST(BlobSlots, StartSlotProbingAndGrowth) {
    BlobRegistry r;
    ASSERT_TRUE(r.reserve(4));
    EXPECT_EQ(r.capacity, 5);
    // Of five slots four may be used, so a probe for an absent key still meets a free slot.
    EXPECT_EQ(r.limit, 4);
    // The empty name's start slot: (0xCBF29CE4 ^ 0x84222325) % 5 = 1339080641 % 5 = 1.
    const uint64_t empty_hash = blob_name_hash("");
    bool found = true;
    BlobSlot* s = r.find_slot(&empty_hash, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(s - r.entries, 1);
    // The caller writes the key into the slot it was given, and does so before the next lookup,
    // which must see this slot as taken.
    s->key = empty_hash;
    // A key with the same start slot probes on to the next one.
    const uint64_t same_start = 6;  // (0 ^ 6) % 5 = 1
    s = r.find_slot(&same_start, &found);
    EXPECT_EQ(s - r.entries, 2);
    s->key = same_start;
    EXPECT_EQ(r.find_slot(&empty_hash, &found) - r.entries, 1);
    EXPECT_TRUE(found);
    // Each of the two misses claimed a slot and was counted; the lookup that found its key added
    // nothing.
    EXPECT_EQ(r.count, 2);
    // Growth by doubling keeps every entry findable.
    for (uint64_t k = 100; k < 140; ++k) r.find_slot(&k, &found)->key = k;
    // Two earlier keys plus the 40 from 100 to 139. Slots are found modulo the capacity, so growth
    // changes positions and a slot pointer taken before it must not be used afterwards.
    EXPECT_EQ(r.count, 42);
    EXPECT_GE(r.limit, 42);
    for (uint64_t k = 100; k < 140; ++k) {
        r.find_slot(&k, &found);
        EXPECT_TRUE(found) << k;
    }
    EXPECT_EQ(r.find_slot(&same_start, &found)->key, same_start);
}

TEST(BlobSlots, FixedRegistryIsFatalWhenFull) {
    BlobRegistry r;
    // A step of 0 forbids growth on demand, though the explicit reserve below still works. The
    // second distinct key then has nowhere to go.
    r.grow_step = 0;
    ASSERT_TRUE(r.reserve(1));
    bool found = false;
    const uint64_t a = 1, b = 2;
    r.find_slot(&a, &found)->key = a;
    g_fatal_error_hook = throwing_hook;
    EXPECT_THROW(r.find_slot(&b, &found), std::runtime_error);
    // This test has no fixture to clear the hook, so it does so itself; otherwise later tests
    // would inherit it.
    g_fatal_error_hook = nullptr;
}

// Gives each test a folder of its own under the temporary directory, named after the test, and
// removes it afterwards. It also clears the fatal error hook, which tests may leave set.
class BlobFiles : public testing::Test {
protected:
    std::filesystem::path folder;

    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 (std::string("blob_files_") + testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of a run that ended before TearDown would otherwise mix with the files of this
        // one.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        // TearDown also runs after a failed ASSERT has left the test body early, so the hook
        // cannot leak into the next test.
        g_fatal_error_hook = nullptr;
        std::filesystem::remove_all(folder);
    }
    // Creates the parent folders first, so names with a folder part such as "anim/run.lb" work.
    // Binary mode keeps a byte 0x0A from being changed on platforms that translate line ends.
    void write(const std::string& name, const std::vector<unsigned char>& bytes) {
        std::filesystem::create_directories((folder / name).parent_path());
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

// A loose blob: tag B L O B, the record {7, 5, 0x11223344, 9}, then the five data bytes.
const std::vector<unsigned char> kLooseBlob = {
    'B', 'L', 'O', 'B', 7, 0, 0, 0, 5, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 9, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'};

TEST_F(BlobFiles, LooseFileGivesRecordAndStream) {
    write("anim/run.lb", kLooseBlob);
    FolderBlobFiles files(folder.c_str());
    BlobRegistry r(&files);
    BlobRecord record{};
    // No index is loaded here, so the name leads to the loose file and the record is read from its
    // header.
    r.find(&record, "anim/run");
    EXPECT_EQ(record.type, 7u);
    EXPECT_EQ(record.size, 5u);
    EXPECT_EQ(record.param0, 0x11223344u);
    EXPECT_EQ(record.param1, 9u);

    BlobReadRequest request;
    blob_request_clear_link(&request);
    std::strcpy(request.name, "anim/run");
    BlobStream* stream = r.open_stream(request, &record);
    // The stream is handed over just past the header: 4 bytes of tag plus 16 of record.
    EXPECT_EQ(stream->position, 20u);
    char data[8] = {};
    // Eight bytes are asked for but the file ends after five, so the count is short. The zeroed
    // rest of the array terminates the text for the comparison.
    EXPECT_EQ(files.read(stream, data, 8), 5u);
    EXPECT_STREQ(data, "hello");
    files.close(stream);
}

TEST_F(BlobFiles, BadOrMissingLooseFilesAreFatal) {
    auto wrong_tag = kLooseBlob;
    wrong_tag[0] = 'b';
    write("wrong.lb", wrong_tag);
    // Twelve bytes hold the tag and only half of the 16-byte record.
    write("short.lb", std::vector<unsigned char>(kLooseBlob.begin(), kLooseBlob.begin() + 12));
    // Headers whose record declares more data than the file holds: one byte more, and 4 GiB - 1
    // in a file of the header alone.
    write("cut.lb", std::vector<unsigned char>(kLooseBlob.begin(), kLooseBlob.end() - 1));
    auto huge = std::vector<unsigned char>(kLooseBlob.begin(), kLooseBlob.begin() + 20);
    // Bytes 8 to 11 are the size field. Added to the 20 header bytes in 32 bits, 0xFFFFFFFF would
    // wrap to 19 and seem to fit, so the check must not rely on such a sum.
    huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;
    write("huge.lb", huge);
    // The exact size is accepted, as is an empty blob.
    auto empty = std::vector<unsigned char>(kLooseBlob.begin(), kLooseBlob.begin() + 20);
    // The size was 5 in its lowest byte and 0 in the others, so clearing this byte makes it 0.
    empty[8] = 0;
    write("empty.lb", empty);
    FolderBlobFiles files(folder.c_str());
    BlobRegistry r(&files);
    BlobRecord record{};
    r.find(&record, "empty");
    EXPECT_EQ(record.size, 0u);
    g_fatal_error_hook = throwing_hook;
    for (const char* name : {"wrong", "short", "cut", "huge", "missing"}) {
        EXPECT_THROW(r.find(&record, name), std::runtime_error) << name;
        BlobReadRequest request;
        blob_request_clear_link(&request);
        std::strcpy(request.name, name);
        // Opening has to refuse the same files as finding, since a caller may open a stream
        // without an earlier find.
        EXPECT_THROW(r.open_stream(request, &record), std::runtime_error) << name;
    }
    // A caller that refuses damaged files itself is told instead, for every kind of damage.
    for (const char* name : {"wrong", "short", "cut", "huge"}) {
        bool damaged = false;
        // The hook is still set, so a fatal error would show up here as an exception. The absent
        // file is not in this list: the flag is tested for damage only.
        EXPECT_NO_THROW(r.find(&record, name, &damaged)) << name;
        EXPECT_TRUE(damaged) << name;
    }
    // Starts as true so that the test passes only if find itself writes false for an intact file.
    bool damaged = true;
    r.find(&record, "empty", &damaged);
    EXPECT_FALSE(damaged);
}

TEST_F(BlobFiles, FolderSourceStaysInsideItsFolder) {
    write("inside.lb", kLooseBlob);
    FolderBlobFiles files((folder / "sub").c_str());
    std::filesystem::create_directories(folder / "sub");
    // The file does exist one level up, so null here means that the path was refused and not that
    // nothing was found.
    EXPECT_EQ(files.open("../inside.lb", 0, 1), nullptr);
    EXPECT_EQ(files.open("/etc/passwd", 0, 1), nullptr);
    // Goes down one level and up two, ending outside the folder although the path does not begin
    // with "..".
    EXPECT_EQ(files.open("a/../../inside.lb", 0, 1), nullptr);
    FolderBlobFiles top(folder.c_str());
    BlobStream* s = top.open("inside.lb", 0, 1);
    ASSERT_NE(s, nullptr);
    top.close(s);
}

// An index of two blobs: {hash("Meshes/Bat"), {1, 4, 2, 3}} and {hash("x"), {5, 6, 7, 8}}.
std::vector<unsigned char> index_bytes(uint64_t first_key) {
    // Builds 56 bytes: the tag, a 32-bit count of 2, then two entries of 24 bytes, each a 64-bit
    // key and four 32-bit record fields. Values are written byte by byte, lowest first, whatever
    // the host's byte order. The caller picks the first key, which lets other tests repeat the
    // second key or pass 0.
    std::vector<unsigned char> b = {'B', 'I', 'D', 'X', 2, 0, 0, 0};
    auto put64 = [&](uint64_t v) {
        for (int i = 0; i < 8; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    put64(first_key);
    for (uint32_t v : {1u, 4u, 2u, 3u}) put32(v);
    put64(blob_name_hash("x"));
    for (uint32_t v : {5u, 6u, 7u, 8u}) put32(v);
    return b;
}

TEST_F(BlobFiles, LoadedIndexFindsBlobsByHash) {
    const uint64_t bat = blob_name_hash("meshes/bat");
    write("index.bin", index_bytes(bat));
    PathString packed;
    BlobRegistry::packed_file_name(bat, &packed);
    // A packed file holds the bare data without tag or record; type, size and parameters come from
    // the index.
    write(packed.data, {'d', 'a', 't', 'a'});
    FolderBlobFiles files(folder.c_str());
    BlobRegistry r(&files);
    std::string error;
    ASSERT_TRUE(r.load_index_file("index.bin", &error)) << error;
    EXPECT_EQ(r.loaded, 1);
    EXPECT_EQ(r.count, 2);

    BlobRecord record{};
    r.find(&record, "MESHES/Bat");
    EXPECT_EQ(record.size, 4u);
    EXPECT_EQ(record.param1, 3u);
    // Found although no file was written for it: with an index, find answers from the entry alone.
    r.find(&record, "X");
    EXPECT_EQ(record.type, 5u);

    BlobLoader loader{&r};
    // One byte more than is read, and zeroed, so the four bytes end as a C string.
    char buffer[5] = {};
    BlobReadRequest request;
    loader.start_read(blob_request_clear_link(&request), "Meshes/Bat", buffer, 4);
    EXPECT_EQ(loader.poll(&request), BlobReadRequest::kStatusFinished);
    EXPECT_STREQ(buffer, "data");
    // The loader opened the stream for this request, so the request owns it and freeing must close
    // it. The buffer belongs to the test and has to survive.
    EXPECT_EQ(request.stream_owned, 1);
    EXPECT_EQ(request.buffer_owned, 0);
    blob_request_free(&request);
    EXPECT_EQ(request.stream, nullptr);
    EXPECT_EQ(request.buffer, buffer);  // not owned: left alone

    g_fatal_error_hook = throwing_hook;
    EXPECT_THROW(r.find(&record, "meshes/ball"), std::runtime_error);
    // "x" is in the index but its file is missing.
    BlobReadRequest missing;
    blob_request_clear_link(&missing);
    std::strcpy(missing.name, "x");
    EXPECT_THROW(r.open_stream(missing, &record), std::runtime_error);
}

TEST_F(BlobFiles, ReadRequestsFreeWhatTheyOwn) {
    BlobReadRequest request;
    blob_request_clear_link(&request);
    request.buffer = engine_heap().allocate(32);
    request.buffer_owned = 1;
    // Counted after the allocation, so that freeing the request must lower it by exactly one.
    const int64_t blocks = engine_heap().live_blocks();
    blob_request_free(&request);
    EXPECT_EQ(request.buffer, nullptr);
    EXPECT_EQ(engine_heap().live_blocks(), blocks - 1);
    // Short reads and names too long for the request fail the read instead of reporting success.
    write("short.lb", kLooseBlob);
    FolderBlobFiles files(folder.c_str());
    BlobRegistry r(&files);
    BlobLoader loader{&r};
    char buffer[16];
    // The file has 5 data bytes and 16 are asked for.
    loader.start_read(blob_request_clear_link(&request), "short", buffer, 16);
    EXPECT_EQ(loader.poll(&request), BlobReadRequest::kStatusFailed);
    // Whatever the failed request still holds is given back before the same object is cleared and
    // used again.
    blob_request_free(&request);
    loader.start_read(blob_request_clear_link(&request), std::string(600, 'x').c_str(), buffer, 16);
    EXPECT_EQ(loader.poll(&request), BlobReadRequest::kStatusFailed);
}

TEST(BlobIndex, RefusesIndexesThatDoNotAgree) {
    const uint64_t key = blob_name_hash("a");
    // The intact index is 56 bytes long. A count of 3 would need 8 + 3 * 24 = 80 bytes, and
    // setting the count's top byte gives 0xFF000002 entries, which a size check must handle
    // without overflow.
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"short header", {'B', 'I', 'D'}},
        {"wrong tag", [&] { auto b = index_bytes(key); b[0] = 'X'; return b; }()},
        {"count larger than the data", [&] { auto b = index_bytes(key); b[4] = 3; return b; }()},
        {"trailing bytes", [&] { auto b = index_bytes(key); b.push_back(0); return b; }()},
        {"huge count", [&] { auto b = index_bytes(key); b[7] = 0xFF; return b; }()},
        {"repeated hash", index_bytes(blob_name_hash("x"))},
        {"reserved key", index_bytes(0)},
    };
    for (const Case& c : cases) {
        BlobRegistry r;
        std::string error;
        EXPECT_FALSE(r.load_index(c.bytes.data(), c.bytes.size(), &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(r.loaded, 0) << c.what;
        // The repeated hash only shows at the second entry, so a count of 0 proves that the first
        // entry is not kept from a refused index.
        EXPECT_EQ(r.count, 0) << c.what;
    }
}

}  // namespace
