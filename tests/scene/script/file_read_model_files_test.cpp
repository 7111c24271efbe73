// The model loader's file service over asynchronous file reads: an instance file that arrives
// after some polls, one that cannot be read, and every read given back with the asset context.
#include <gtest/gtest.h>

#include <cstring>

#include "render/file_read_contract.h"
#include "scene/script/file_read_model_files.h"
#include "scene/script/interactive_assets.h"
#include "tests/scene/records/instance_file_writer.h"

namespace {

TEST(FileReadModelFiles, TheInstanceFileArrivesAfterItsPollsAndItsReadIsGivenBack) {
    MemoryFileReadService files;
    files.set_polls_until_done(2);
    InstanceFileWriter w;
    w.run("ab", 0, 1).record(1, 2, 3, 0, 0);
    const std::vector<uint8_t> bytes = w.bytes();
    files.add_file("models/interactive/slot_parts/instances.bin", bytes);
    FileReadModelFiles service(&files);
    {
        InteractiveAssets assets;
        assets.request_instance_file(&service);
        EXPECT_EQ(files.open_reads(), 1u);
        EXPECT_FALSE(assets.is_loaded());
        EXPECT_FALSE(assets.is_loaded());
        EXPECT_TRUE(assets.is_loaded());
        EXPECT_EQ(assets.part_runs.count, 1);
        ASSERT_EQ(assets.instance_file_size(), static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(std::memcmp(assets.instance_load.bytes.data, bytes.data(), bytes.size()), 0);
        EXPECT_EQ(service.open_loads(), 1);
    }
    EXPECT_EQ(files.open_reads(), 0u);
    EXPECT_EQ(service.open_loads(), 0);
}

TEST(FileReadModelFiles, AFileThatCannotBeReadNeverArrives) {
    MemoryFileReadService files;
    FileReadModelFiles service(&files);  // no such file
    InteractiveAssets assets;
    assets.request_instance_file(&service);
    EXPECT_FALSE(assets.is_loaded());
    EXPECT_FALSE(assets.is_loaded());
    EXPECT_EQ(assets.part_runs.count, 0);
    EXPECT_EQ(assets.instance_load.bytes.data, nullptr);

    // Without a file service to read through, the record reports the file as not loadable.
    FileReadModelFiles none(nullptr);
    FileLoadRecord r = none.load_file(NameArg("x"));
    EXPECT_EQ(none.load_state(r), 2);
    none.end_load(r);
    EXPECT_EQ(none.open_loads(), 0);
}

}  // namespace
