// Data files read through a file-system service of the file layer: the device over the service,
// mounted in a device map, serving the chunked reader.
#include <gtest/gtest.h>

#include <vector>

#include "game/data/tags/file_service_device.h"
#include "script/binding/name_hash_map.h"
#include "tests/support/memory_file_system.h"

namespace {

struct Quiet {
    DataFileReportFn saved = g_data_file_report;
    Quiet() {
        g_data_file_report = [](DataFileProblem, const char*, const char*) {};
    }
    ~Quiet() { g_data_file_report = saved; }
};

// A service that claims to have read more than it was asked for.
class Boastful final : public FileSystemService {
public:
    FileRecord record{this, 0};
    FileRecord* open(const char*, bool, bool, int32_t) override { return &record; }
    uint32_t read(FileRecord*, void* buffer, uint32_t bytes) override {
        std::memset(buffer, 7, bytes);
        return bytes + 100;
    }
    uint32_t write(FileRecord*, const void*, uint32_t) override { return 0; }
    int32_t size(FileRecord*) override { return 0; }
    void close(FileRecord*) override {}
    const char* folder_name() const override { return ""; }
};

TEST(FileServiceDevice, MountedDeviceServesDataFilesBlockByBlock) {
    MemoryFileSystem fs;
    std::vector<uint8_t> bytes(20000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    fs.files["tables/big.bin"] = bytes;
    FileServiceDevice device(&fs);
    NameHashMap devices;
    devices.init(16);
    ASSERT_TRUE(mount_file_device(&devices, kDataMount, &device));
    EXPECT_EQ(find_file_device(&devices, kDataMount), &device);
    {
        DataFile f(&devices, kDataMount, "tables/big.bin");
        ASSERT_TRUE(f.opened());
        std::vector<uint8_t> back(20000);
        f.reader().read(back.data(), 10000);
        f.reader().read(back.data() + 10000, 10000);
        EXPECT_EQ(back, bytes);
        EXPECT_EQ(f.reader().refills(), 3);
        EXPECT_TRUE(f.finish());
        f.reader().read_value<uint8_t>();  // past the end
        EXPECT_FALSE(f.finish());
    }
    EXPECT_EQ(fs.opened, std::vector<std::string>{"tables/big.bin"});

    Quiet quiet;
    DataFile missing(&devices, kDataMount, "tables/none.bin");
    EXPECT_FALSE(missing.opened());
    EXPECT_EQ(missing.reader().read_value<int32_t>(), 0);

    // Mounting again replaces the device under the same name.
    FileServiceDevice other(nullptr);
    ASSERT_TRUE(mount_file_device(&devices, kDataMount, &other));
    EXPECT_EQ(find_file_device(&devices, kDataMount), &other);
    EXPECT_EQ(devices.count, 1);
    EXPECT_EQ(other.open("tables/big.bin", 0, 1, -1), nullptr);  // no service behind it
    devices.release_all();
}

TEST(FileServiceDevice, CountsBeyondTheRequestAreCut) {
    Boastful service;
    FileServiceDevice device(&service);
    FileStream* s = device.open("x", 0, 1, -1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->device, &device);
    uint8_t buffer[16];
    EXPECT_EQ(device.read(s, buffer, 16), 16);
    EXPECT_EQ(device.read(s, buffer, 0), 0);
    device.close(s);
}

}  // namespace
