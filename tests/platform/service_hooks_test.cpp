// What the platform layer installs for the modules below it: registration in the engine's service
// registry, and the data files as a blob source (through which the shader libraries are read).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/services/engine_registry.h"
#include "platform/services/file_system_service.h"
#include "script/binding/blob_registry.h"
#include "script/binding/engine_services.h"
#include "tests/support/memory_file_system.h"

namespace {

// Looks up the service registry by name in the engine's service list, so the tests can run between
// its start and its stop. Once it has started, the tests expect two hooks to be in place: one
// passes named registrations on to the engine registry, the other opens blob files through the
// file system registered there. Opening a source therefore depends on that file system being
// registered first. A null result means that no such service is listed, and SetUp fails on it.
const EngineService* registry_service() {
    for (int32_t i = 0; i < g_engine_service_list.count; ++i)
        if (std::strcmp(g_engine_service_list.entries[i]->name, "service registry") == 0) return g_engine_service_list.entries[i];
    return nullptr;
}

class PlatformServiceHooks : public ::testing::Test {
protected:
    void SetUp() override {
        service_ = registry_service();
        ASSERT_NE(service_, nullptr);
        ASSERT_EQ(service_->start(run_), ServiceStart::running);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so the service may still
        // be null here.
        if (service_) service_->stop(run_);
    }
    const EngineService* service_ = nullptr;
    EngineRun run_{};
};

TEST_F(PlatformServiceHooks, NamedRegistrationReachesTheEngineRegistry) {
    ASSERT_EQ(g_engine_service_registration_hook, &engine_register_service);
    // Only the address matters: the registry has to give back this same pointer.
    int device = 0;
    testing::internal::CaptureStderr();
    engine_register_named_service("gfx", &device, "render device");
    EXPECT_EQ(engine_service_registry()->find("gfx"), &device);
    // Registering null under a used name removes the entry, which brings the count back to 0.
    engine_register_named_service("gfx", nullptr, "render device");
    EXPECT_EQ(engine_service_registry()->find("gfx"), nullptr);
    EXPECT_EQ(engine_service_registry()->count(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(PlatformServiceHooks, DataBlobFilesReadThroughTheDataFileSystem) {
    ASSERT_NE(g_data_blob_files.open, nullptr);
    ASSERT_NE(g_data_blob_files.report_problem, nullptr);
    MemoryFileSystem files;
    files.files["shaders/engine.vfl"] = {1, 2, 3, 4, 5};
    // Must come before open, which returns null while no data file system is registered.
    engine_register_service(kDataFileSystemName, &files);

    BlobFileSource* source = g_data_blob_files.open("shader library");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->open("shaders/absent", 0, 0), nullptr);
    BlobStream* stream = source->open("shaders/engine.vfl", 0, 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(source->size(stream), 5);
    uint8_t bytes[8] = {};
    // Eight bytes are asked for and five exist, so a short count is a normal result and the next
    // read returns 0.
    EXPECT_EQ(source->read(stream, bytes, 8), 5u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[4], 5);
    EXPECT_EQ(source->read(stream, bytes, 8), 0u);  // at the end
    source->close(stream);

    testing::internal::CaptureStderr();
    g_data_blob_files.report_problem(source, "shaders/engine.vfl", "shader library", "is damaged");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("shader library: 'shaders/engine.vfl' is damaged"), std::string::npos);
    delete source;
    // files is a local object, so its registration is withdrawn before it goes out of scope.
    engine_register_service(kDataFileSystemName, nullptr);
}

TEST_F(PlatformServiceHooks, DataBlobFilesWithoutTheDataFileSystemAreNoneAndReportedOnce) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(g_data_blob_files.open("shader library"), nullptr);
    EXPECT_EQ(g_data_blob_files.open("shader library"), nullptr);
    const std::string reported = testing::internal::GetCapturedStderr();
    const std::string line = "shader library: the service 'fsys' is not registered";
    ASSERT_NE(reported.find(line), std::string::npos) << reported;
    // Searches again from one character past the first match; finding nothing proves that two
    // failed opens gave one report.
    EXPECT_EQ(reported.find(line, reported.find(line) + 1), std::string::npos) << reported;
}

}  // namespace
