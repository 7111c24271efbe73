// What the engine's clip banks read of their assets goes through the hooks the asset service's
// module installs: the bytes of a loaded asset, and reports only for the engine's own service.
// Without the hooks a bank binds nothing and says which operation is missing, once.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "anim/clip_bank.h"
#include "anim/engine_clip_bank.h"
#include "game/types/services/asset_service.h"

namespace {

struct BankAsset {
    uint8_t data[32] = {'n', 'o', 't', ' ', 'a', ' ', 'b', 'a', 'n', 'k'};
    AssetBytes bytes{data, sizeof data, 0};
    AssetHandle handle;
    BankAsset() { handle.bytes = &bytes; }
};

TEST(ClipBankAssets, TheAssetModuleInstallsTheHooksAndTheyReadLoadedAssetsOnly) {
    ASSERT_NE(g_clip_bank_asset_hooks.loaded_bytes, nullptr);
    ASSERT_NE(g_clip_bank_asset_hooks.report_problem, nullptr);

    BankAsset asset;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(g_clip_bank_asset_hooks.loaded_bytes(&asset.handle, &data, &size));
    EXPECT_EQ(data, asset.data);
    EXPECT_EQ(size, 32u);

    AssetHandle unloaded;  // no data object: not loaded
    data = nullptr;
    EXPECT_FALSE(g_clip_bank_asset_hooks.loaded_bytes(&unloaded, &data, &size));
    EXPECT_EQ(data, nullptr);
    EXPECT_FALSE(g_clip_bank_asset_hooks.loaded_bytes(nullptr, &data, &size));

    AssetBytes empty{nullptr, 0, 0};
    AssetHandle no_bytes;
    no_bytes.bytes = &empty;
    EXPECT_FALSE(g_clip_bank_asset_hooks.loaded_bytes(&no_bytes, &data, &size));
}

TEST(ClipBankAssets, ABankOfAnotherServiceIsNotReportedThroughTheEngineService) {
    BankAsset asset;
    std::unique_ptr<ClipBank> bank(make_engine_clip_bank(nullptr));
    testing::internal::CaptureStderr();
    bank->bind(&asset.handle, 1, nullptr);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(bank->ready()) << "bytes that are not a clip bank give no clips";
    EXPECT_EQ(bank->find_clip("idle"), nullptr);
    EXPECT_EQ(errors, "") << "only the engine's asset service knows the file's path";
}

TEST(ClipBankAssets, WithoutTheHooksABankBindsNothingAndReportsTheMissingOperationOnce) {
    const ClipBankAssetHooks installed = g_clip_bank_asset_hooks;
    g_clip_bank_asset_hooks = ClipBankAssetHooks{};
    BankAsset asset;
    std::unique_ptr<ClipBank> bank(make_engine_clip_bank(nullptr));
    testing::internal::CaptureStderr();
    bank->bind(&asset.handle, 1, nullptr);
    bank->bind(&asset.handle, 1, nullptr);
    const std::string errors = testing::internal::GetCapturedStderr();
    g_clip_bank_asset_hooks = installed;

    EXPECT_FALSE(bank->ready());
    const std::string line = "clip bank: the engine operation 'asset bytes' is not installed";
    const size_t first = errors.find(line);
    ASSERT_NE(first, std::string::npos) << errors;
    EXPECT_EQ(errors.find(line, first + 1), std::string::npos) << "reported once: " << errors;
}

}  // namespace
