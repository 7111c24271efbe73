// Settings of the engine program's services, read as bounded integers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "script/binding/engine_services.h"

namespace {

const char* settings(const char* key) {
    static const struct {
        const char* key;
        const char* value;
    } kValues[] = {{"decimal", "720"}, {"hex", "0x40"},  {"negative", "-3"},   {"words", "wide"},
                   {"tail", "12px"},   {"empty", ""},    {"huge", "99999999999999999999"}};
    for (const auto& v : kValues)
        if (std::strcmp(v.key, key) == 0) return v.value;
    return nullptr;
}

TEST(EngineServices, SettingsAreBoundedIntegersOrTheFallback) {
    EngineRun run{};
    run.setting = settings;
    struct Case {
        const char* key;
        int64_t low, high, expected;
    };
    const Case cases[] = {
        {"decimal", 16, 8192, 720}, {"hex", 0, 100, 64},    {"negative", -5, 5, -3}, {"negative", 0, 5, 7},
        {"decimal", 16, 512, 7},    {"words", 0, 10, 7},    {"tail", 0, 100, 7},     {"empty", 0, 10, 7},
        {"huge", 0, INT64_MAX, 7},  {"absent", 0, 10, 7},
    };
    testing::internal::CaptureStderr();
    for (const Case& c : cases)
        EXPECT_EQ(run.setting_int(c.key, 7, c.low, c.high), c.expected) << c.key << " in " << c.low << ".." << c.high;
    const std::string reported = testing::internal::GetCapturedStderr();
    // Every refused value is reported with its key; an absent setting is not.
    EXPECT_NE(reported.find("setting words = 'wide' is not a number from 0 to 10; using 7"), std::string::npos);
    EXPECT_NE(reported.find("setting decimal = '720'"), std::string::npos);
    EXPECT_EQ(reported.find("absent"), std::string::npos);

    EngineRun bare{};
    EXPECT_EQ(bare.setting_int("decimal", 5, 0, 10), 5);  // no settings at all
}

std::vector<std::pair<std::string, void*>> g_registered;

// Without the registry's module the binding core has no registration: a caller's first attempt
// reports the missing operation with the caller's name, and later ones stay quiet. Once the
// operation is installed, names and objects reach it as given (a null object removes).
TEST(EngineServices, NamedRegistrationGoesThroughTheInstalledOperation) {
    const EngineServiceRegistrationFn installed = g_engine_service_registration_hook;
    g_engine_service_registration_hook = nullptr;
    int device = 0;
    testing::internal::CaptureStderr();
    engine_register_named_service("gfx", &device, "render device");
    engine_register_named_service("render", &device, "render device");
    const std::string reported = testing::internal::GetCapturedStderr();
    const std::string line = "render device: the engine operation 'service registration' is not installed";
    ASSERT_NE(reported.find(line), std::string::npos) << reported;
    EXPECT_EQ(reported.find(line, reported.find(line) + 1), std::string::npos) << reported;

    g_engine_service_registration_hook = [](const char* name, void* object) { g_registered.emplace_back(name, object); };
    engine_register_named_service("gfx", &device, "render device");
    engine_register_named_service("gfx", nullptr, "render device");
    g_engine_service_registration_hook = installed;
    const std::vector<std::pair<std::string, void*>> expected = {{"gfx", &device}, {"gfx", nullptr}};
    EXPECT_EQ(g_registered, expected);
}

}  // namespace
