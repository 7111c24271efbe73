// The text tables as the engine program's service: every table of <data>/text merged in name
// order, damaged or missing tables reported with their paths, the markup handlers always there.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "host/os/files.h"
#include "platform/text/text_table.h"
#include "script/binding/engine_services.h"
#include "tests/support/text_table_file.h"

namespace {

const EngineService* text_service() {
    for (int32_t i = 0; i < g_engine_service_list.count; ++i)
        if (std::strcmp(g_engine_service_list.entries[i]->name, "text tables") == 0)
            return g_engine_service_list.entries[i];
    return nullptr;
}

std::string table_file(const char* key, const char* text) { return text_table_file({{key, text}}); }

class TextService : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/text_service_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        data_ = tmpl;
        service_ = text_service();
        ASSERT_NE(service_, nullptr);
        run_.data_folder = data_.c_str();
        TextTable::unload();
    }
    void TearDown() override {
        TextTable::unload();
        host::remove_tree(data_.c_str());
    }
    void write(const std::string& name, const std::string& bytes) {
        host::directory_create((data_ + "/text").c_str());
        std::ofstream(data_ + "/text/" + name, std::ios::binary) << bytes;
    }
    std::string lookup(const char* key) { return (*text_lookup(NameArg(key)))->c_str(); }

    std::string data_;
    const EngineService* service_ = nullptr;
    EngineRun run_{};
};

TEST_F(TextService, LaterTablesOverrideAndADamagedOneIsReportedWithItsPath) {
    write("a.bin", table_file("side", "first"));
    write("b.bin", table_file("side", "second"));
    std::string damaged = table_file("lost", "never merged");
    damaged.resize(damaged.size() - 3);  // the text runs past the end of the file
    write("c.bin", damaged);
    write("notes.txt", "not a table");
    testing::internal::CaptureStderr();
    EXPECT_EQ(service_->start(run_), ServiceStart::degraded);
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("text table '" + data_ + "/text/c.bin' is damaged"), std::string::npos) << reported;
    EXPECT_EQ(reported.find("a.bin"), std::string::npos);
    EXPECT_EQ(lookup("{side}"), "second");
    EXPECT_EQ(lookup("lost"), "MISSING:lost");
    EXPECT_EQ(lookup("{side} [upr,abc]"), "second ABC");  // the markup handlers
    service_->stop(run_);
    EXPECT_EQ(TextTable::map().count, 0);
}

TEST_F(TextService, WithoutTablesTextsShowTheirKeysAndMarkupStillWorks) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(service_->start(run_), ServiceStart::degraded);
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("no text tables in '" + data_ + "/text'"), std::string::npos) << reported;
    EXPECT_EQ(lookup("title"), "MISSING:title");
    EXPECT_EQ(lookup("{n}: [thousands,1234567]"), "??n??: 1,234,567");
    service_->stop(run_);
}

// The fixed keys modules register are checked once the tables are loaded: each key no table holds
// is reported with the module that looks it up, and the service runs degraded.
constexpr const char* kProbeKeys[] = {"probe_present", "probe_absent"};
const TextKeyList s_probe_keys("probe module", kProbeKeys, 2);

TEST_F(TextService, RegisteredKeysTheTablesLackAreReported) {
    bool listed = false;
    for (const TextKeyList* list = text_key_lists(); list; list = list->next) listed = listed || list == &s_probe_keys;
    EXPECT_TRUE(listed);
    // Every other registered key is in the table too, so only the probe's absent one is missing.
    std::vector<std::pair<std::string, std::string>> pairs{{"probe_present", "here"}};
    for (const TextKeyList* list = text_key_lists(); list; list = list->next)
        if (list != &s_probe_keys)
            for (int32_t i = 0; i < list->count; ++i) pairs.emplace_back(list->keys[i], "text");
    write("a.bin", text_table_file(pairs));
    testing::internal::CaptureStderr();
    EXPECT_EQ(service_->start(run_), ServiceStart::degraded);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "engine: text tables: no text for the key 'probe_absent' that the probe module looks up; it shows as "
              "MISSING:probe_absent\n");
    service_->stop(run_);

    pairs.emplace_back("probe_absent", "found");
    write("a.bin", text_table_file(pairs));
    testing::internal::CaptureStderr();
    EXPECT_EQ(service_->start(run_), ServiceStart::running);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(report_missing_text_keys(), 0);
    service_->stop(run_);
}

}  // namespace
