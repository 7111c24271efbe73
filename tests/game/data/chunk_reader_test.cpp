/*
 * Covers buffered reading in 8192-byte blocks, names read into reference-counted handles, and
 * opening a file through a map from mount name to device. MemoryDevice stands in for real storage
 * and logs the start of each read, so tests can see when the reader refills. A reader that runs
 * past its data, or meets a name length it refuses, is marked damaged; DataFile passes that state
 * on through finish and reports problems to a global function.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/data/tags/chunk_reader.h"
#include "script/binding/name_hash_map.h"

namespace {

// A device over bytes in memory that records where each read started.
class MemoryDevice : public FileDevice {
public:
    std::vector<uint8_t> bytes;
    std::vector<int64_t> reads;
    std::string opened_path;
    int opens = 0, closes = 0;
    bool refuse = false;
    FileStream stream{this, 0};

    FileStream* open(const char* path, int32_t mode, int32_t share, int32_t flags) override {
        EXPECT_EQ(mode, 0);
        EXPECT_EQ(share, 1);
        EXPECT_EQ(flags, -1);
        opened_path = path;
        ++opens;
        if (refuse) return nullptr;
        stream.position = 0;
        return &stream;
    }
    void close(FileStream* s) override {
        EXPECT_EQ(s, &stream);
        ++closes;
    }
    // Leaves position alone: the reader has to advance the stream itself. Near the end it copies
    // only what is left and returns that shorter count.
    int32_t read(FileStream* s, void* buffer, int32_t size) override {
        reads.push_back(s->position);
        const int64_t left = static_cast<int64_t>(bytes.size()) - s->position;
        const int32_t n = static_cast<int32_t>(left < size ? left : size);
        if (n > 0) std::memcpy(buffer, bytes.data() + s->position, static_cast<size_t>(n));
        return n;
    }
};

std::vector<uint8_t> counting_bytes(size_t n) {
    std::vector<uint8_t> v(n);
    // 7 * i alone would repeat every 256 bytes and make all blocks alike; adding i / 256 makes
    // byte 8192 equal 32 where byte 0 is 0, so a block read twice or out of order shows.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return v;
}

void append_name(std::vector<uint8_t>& v, const std::string& s) {
    const uint32_t n = static_cast<uint32_t>(s.size());
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(n >> (8 * i)));
    v.insert(v.end(), s.begin(), s.end());
}

TEST(ChunkReader, LargeReadsGoBlockByBlock) {
    MemoryDevice d;
    d.bytes = counting_bytes(20000);
    ChunkReader r(d.open("x", 0, 1, -1));
    r.read(nullptr, 0);  // nothing, not even the first refill
    EXPECT_EQ(r.refills(), 0);
    std::vector<uint8_t> out(20000);
    r.read(out.data(), 20000);
    // 20000 bytes need three refills, the last with 3616 bytes. A short block is no damage as long
    // as it covers the request.
    EXPECT_EQ(d.reads, (std::vector<int64_t>{0, 8192, 16384}));
    EXPECT_EQ(d.stream.position, 20000);
    EXPECT_EQ(out, d.bytes);
    EXPECT_FALSE(r.damaged());
    r.read(nullptr, 0);  // the buffer still holds bytes; n = 0 never reads
    EXPECT_EQ(r.refills(), 3);
}

TEST(ChunkReader, FieldsStraddleBlocks) {
    MemoryDevice d;
    d.bytes = counting_bytes(8191);
    const uint32_t value = 0xA1B2C3D4;  // little-endian: its first byte is the block's last
    for (int i = 0; i < 4; ++i) d.bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    append_name(d.bytes, "abc");
    ChunkReader r(d.open("x", 0, 1, -1));
    std::vector<uint8_t> head(8191);
    r.read(head.data(), 8191);
    // One byte comes from the end of the first block and three from the second.
    EXPECT_EQ(r.read_value<uint32_t>(), value);
    EXPECT_EQ(d.reads, (std::vector<int64_t>{0, 8192}));
    NameHandle* slot = StringPool::instance().intern("old name");
    // A second reference keeps the handle alive after read_name releases the slot's own, so its
    // count can still be read.
    NameHandle* old = name_add_ref(slot);
    const int32_t old_count = old->count.load();
    ASSERT_TRUE(r.read_name(&slot));
    EXPECT_EQ(slot, StringPool::instance().intern("abc", 3));
    name_release(slot);  // the reference just taken
    EXPECT_EQ(old->count.load(), old_count - 1);  // the slot's reference was given back
    name_release(old);
    name_release(slot);
    EXPECT_FALSE(r.damaged());
}

TEST(ChunkReader, ReadsPastTheEndGiveZerosAndMarkTheReaderDamaged) {
    MemoryDevice d;
    d.bytes = {1, 2, 3};
    ChunkReader r(d.open("x", 0, 1, -1));
    uint8_t out[6];
    // The 0xEE fill proves that the zeros after the three real bytes were written by read.
    std::memset(out, 0xEE, sizeof out);
    r.read(out, 6);
    const uint8_t expected[6] = {1, 2, 3, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, expected, 6), 0);
    EXPECT_TRUE(r.damaged());
    const int32_t refills = r.refills();
    EXPECT_EQ(r.read_value<uint32_t>(), 0u);
    EXPECT_EQ(r.refills(), refills);  // a damaged reader no longer reads the device
    ChunkReader none(nullptr);
    EXPECT_EQ(none.read_value<uint16_t>(), 0);
    EXPECT_TRUE(none.damaged());
}

TEST(ChunkReader, NameLengthsAreChecked) {
    struct Case {
        const char* what;
        int32_t length;
        size_t bytes_after;
        bool ok;
    };
    // 4096 is the longest length accepted, and 5000 is refused although all its bytes follow. A
    // length of 10 is within the limit but fails because only 4 bytes are left.
    const Case cases[] = {
        {"empty name", 0, 0, true},
        {"negative", -1, 8, false},
        {"oversized", 5000, 5000, false},
        {"cut off by the end", 10, 4, false},
        {"longest", 4096, 4096, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDevice d;
        for (int i = 0; i < 4; ++i) d.bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(c.length) >> (8 * i)));
        d.bytes.resize(d.bytes.size() + c.bytes_after, 'q');
        ChunkReader r(d.open("x", 0, 1, -1));
        NameHandle* slot = nullptr;
        EXPECT_EQ(r.read_name(&slot), c.ok);
        EXPECT_EQ(r.damaged(), !c.ok);
        if (c.ok) {
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(slot->length(), static_cast<uint32_t>(c.length));
            // An empty name is the pool's shared handle, not null.
            if (c.length == 0) {
                EXPECT_EQ(slot, StringPool::instance().empty());
            }
        } else {
            EXPECT_EQ(slot, nullptr);
        }
        name_release(slot);
    }
}

struct Reports {
    // Static because record is a static function, which has no object to store into.
    static inline std::vector<std::pair<DataFileProblem, std::string>> seen;
    static void record(DataFileProblem p, const char* mount, const char* path) {
        seen.emplace_back(p, std::string(mount) + ":" + path);
    }
};

TEST(DataFile, OpensOnTheMountedDeviceAndReportsWhatIsMissing) {
    MemoryDevice d;
    d.bytes = {5, 0, 0, 0};
    NameHashMap devices;
    devices.init(16);
    bool found = false;
    NameHandle* mount = StringPool::instance().intern("DATA");
    // find_or_insert only provides the slot; the caller fills in the key and the value, and the
    // value is the device pointer's own bytes.
    const int32_t slot = devices.find_or_insert(NameArg(mount), &found);
    devices.key_at(slot) = mount;
    FileDevice* device = &d;
    std::memcpy(devices.value_at(slot), &device, sizeof device);
    EXPECT_EQ(find_file_device(&devices, "DATA"), &d);
    EXPECT_EQ(find_file_device(&devices, "GAME"), nullptr);

    Reports::seen.clear();
    const DataFileReportFn saved = g_data_file_report;
    g_data_file_report = Reports::record;
    {
        DataFile f(&devices, "DATA", "tables/one.bin");
        ASSERT_TRUE(f.opened());
        EXPECT_EQ(d.opened_path, "tables/one.bin");
        EXPECT_EQ(f.reader().read_value<int32_t>(), 5);
        EXPECT_TRUE(f.finish());
        // This asks for four more bytes after the last four, which turns finish from true to false
        // and leads to the kDamaged report.
        f.reader().read_value<int32_t>();
        EXPECT_FALSE(f.finish());
    }
    // The close happens when f goes out of scope, hence the inner block.
    EXPECT_EQ(d.closes, 1);
    {
        DataFile f(&devices, "GAME", "x.bin");  // no such mount
        EXPECT_FALSE(f.opened());
        EXPECT_EQ(f.reader().read_value<int32_t>(), 0);
        EXPECT_FALSE(f.finish());
    }
    d.refuse = true;
    { DataFile f(&devices, "DATA", "missing.bin"); }
    EXPECT_EQ(d.closes, 1);  // nothing opened, nothing closed
    g_data_file_report = saved;
    // Each file reports once: the one without a device also fails finish, but adds no kDamaged
    // entry.
    ASSERT_EQ(Reports::seen.size(), 3u);
    EXPECT_EQ(Reports::seen[0].first, DataFileProblem::kDamaged);
    EXPECT_EQ(Reports::seen[1], std::make_pair(DataFileProblem::kNoDevice, std::string("GAME:x.bin")));
    EXPECT_EQ(Reports::seen[2], std::make_pair(DataFileProblem::kNotOpened, std::string("DATA:missing.bin")));
    devices.release_all();
}

}  // namespace
