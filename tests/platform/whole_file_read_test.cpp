// Whole-file reads of the data files: the size limit, files that are missing or end early, services
// that hand a file over in parts, and the engine-heap form reached through the engine's registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/services/engine_registry.h"
#include "platform/services/file_system_service.h"
#include "script/binding/engine_services.h"
#include "script/binding/heap.h"
#include "tests/support/memory_file_system.h"

namespace {

uint8_t* into_vector(void* context, size_t bytes) {
    auto* v = static_cast<std::vector<uint8_t>*>(context);
    v->resize(bytes);
    return v->data();
}

// A service whose reads give at most three bytes, and whose size may claim more than the file has.
class PartsFileSystem final : public FileSystemService {
public:
    std::vector<uint8_t> bytes;
    int32_t claimed_size = -2;  // -2: the true size
    int32_t reads = 0;

    FileRecord* open(const char* path, bool, bool, int32_t) override {
        return std::strcmp(path, "parts.bin") == 0 ? new FileRecord{this, 0} : nullptr;
    }
    uint32_t read(FileRecord* file, void* buffer, uint32_t wanted) override {
        ++reads;
        const int64_t left = static_cast<int64_t>(bytes.size()) - file->position;
        uint32_t n = wanted < 3 ? wanted : 3;
        if (left < n) n = left > 0 ? static_cast<uint32_t>(left) : 0;
        std::memcpy(buffer, bytes.data() + file->position, n);
        return n;
    }
    uint32_t write(FileRecord*, const void*, uint32_t) override { return 0; }
    int32_t size(FileRecord*) override { return claimed_size == -2 ? static_cast<int32_t>(bytes.size()) : claimed_size; }
    void close(FileRecord* file) override { delete file; }
    const char* folder_name() const override { return "data"; }
    void describe(const char* name, char* out, size_t capacity) const override {
        std::snprintf(out, capacity, "data/%s", name);
    }
};

TEST(WholeFileRead, TheLimitAndMissingFilesAreReportedForTheUser) {
    MemoryFileSystem files;
    files.files["eight.bin"] = {1, 2, 3, 4, 5, 6, 7, 8};
    files.files["empty.bin"] = {};
    struct Case {
        const char* path;
        int64_t limit;
        bool read;
        const char* report;  // "" when nothing is reported
    };
    const Case cases[] = {
        {"eight.bin", 8, true, ""},
        {"eight.bin", 100, true, ""},
        {"eight.bin", 7, false, "loader: 'eight.bin' is 8 bytes, more than the 7 bytes it may be"},
        {"empty.bin", 0, true, ""},
        {"absent.bin", 100, false, "loader: 'absent.bin' cannot be read"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        uint32_t size = 99;
        testing::internal::CaptureStderr();
        EXPECT_EQ(read_whole_file(files, c.path, c.limit, "loader", into_vector, &out, &size), c.read) << c.path << c.limit;
        const std::string reported = testing::internal::GetCapturedStderr();
        if (*c.report) EXPECT_NE(reported.find(c.report), std::string::npos) << reported;
        else EXPECT_EQ(reported, "") << c.path;
        if (c.read) {
            EXPECT_EQ(size, files.files[c.path].size());
            EXPECT_EQ(out, files.files[c.path]);
        } else {
            EXPECT_EQ(size, 0u);
        }
    }
    // Without a user the caller reports: the same refusals, nothing written.
    std::vector<uint8_t> out;
    uint32_t size = 0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(read_whole_file(files, "eight.bin", 7, nullptr, into_vector, &out, &size));
    EXPECT_FALSE(read_whole_file(files, "absent.bin", 7, nullptr, into_vector, &out, &size));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(WholeFileRead, PartsAreJoinedAndAFileEndingEarlyIsRefused) {
    PartsFileSystem files;
    for (uint8_t i = 0; i < 10; ++i) files.bytes.push_back(static_cast<uint8_t>(i * 7));
    std::vector<uint8_t> out;
    uint32_t size = 0;
    ASSERT_TRUE(read_whole_file(files, "parts.bin", 10, "loader", into_vector, &out, &size));
    EXPECT_EQ(out, files.bytes);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(files.reads, 4);  // 3 + 3 + 3 + 1

    // A size the file does not reach: a short file is not passed on as whole.
    files.claimed_size = 14;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(read_whole_file(files, "parts.bin", 100, "loader", into_vector, &out, &size));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("loader: 'data/parts.bin' cannot be read"), std::string::npos);
    EXPECT_EQ(size, 0u);
    // A file that reports no size.
    files.claimed_size = -1;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(read_whole_file(files, "parts.bin", 100, "loader", into_vector, &out, &size));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("loader: 'data/parts.bin' cannot be read"), std::string::npos);
}

const EngineService* registry_service() {
    for (int32_t i = 0; i < g_engine_service_list.count; ++i)
        if (std::strcmp(g_engine_service_list.entries[i]->name, "service registry") == 0) return g_engine_service_list.entries[i];
    return nullptr;
}

TEST(WholeFileRead, DataFilesComeFromTheEngineHeapOrAreReported) {
    const EngineService* registry = registry_service();
    ASSERT_NE(registry, nullptr);
    EngineRun run{};
    ASSERT_EQ(registry->start(run), ServiceStart::running);
    MemoryFileSystem files;
    files.files["clips/a.bin"] = {9, 8, 7};
    engine_register_service(kDataFileSystemName, &files);

    uint8_t* block = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(read_data_file("clips/a.bin", "clip set", 3, &block, &size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(block, files.files["clips/a.bin"].data(), 3), 0);
    engine_heap().free(block);

    // Each kind of data file gives its bound: one byte more is refused with the file's size.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(read_data_file("clips/a.bin", "clip set", 2, &block, &size));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("clip set: 'clips/a.bin' is 3 bytes, more than the 2 bytes it may be"),
              std::string::npos);
    EXPECT_EQ(block, nullptr);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(read_data_file("clips/none.bin", "clip set", 100, &block, &size));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("clip set: 'clips/none.bin' cannot be read"), std::string::npos);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0u);
    engine_register_service(kDataFileSystemName, nullptr);
    registry->stop(run);
}

}  // namespace
