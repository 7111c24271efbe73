// Settings of the engine program's services, read as bounded integers.
#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace
