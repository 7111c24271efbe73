// Listing entries of the match documents: ids, restored records, name approval, the script
// table and the text check.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/data/sharing/match_document.h"
#include "game/data/sharing/shared_match.h"
#include "online/web/base64.h"
#include "platform/text/text_check.h"
#include "records/layouts/schema_blob.h"
#include "script/binding/compress.h"
#include "tests/support/script_fixture.h"

namespace {

// The entry data of a record: its saved blob, compressed, in the match text encoding or, as the
// document stores write it, in standard Base64.
std::string data_of(const MatchRecord& record, bool base64 = false) {
    ByteBuffer blob;
    blob.init();
    EXPECT_TRUE(SchemaBlob::save(match_record_schema::kType, &record, blob));
    std::vector<uint8_t> packed(compress_bound(blob.size));
    // compress_bytes takes the available room in n and puts the packed length there, so n starts
    // at the worst case from compress_bound and afterwards marks how much of packed is encoded.
    uint32_t n = static_cast<uint32_t>(packed.size());
    EXPECT_EQ(compress_bytes(packed.data(), &n, blob.data, blob.size), kCompressOk);
    blob.release();
    return base64 ? Base64::encode(packed.data(), n) : encode_match_bytes(packed.data(), n);
}

// Owns one parsed entry for the length of a scope. Text that does not parse leaves json null,
// which cJSON_Delete accepts. A copy would delete the same tree twice.
struct Entry {
    cJSON* json;
    explicit Entry(const std::string& text) : json(cJSON_Parse(text.c_str())) {}
    ~Entry() { cJSON_Delete(json); }
};

// Installs itself as the global text check service for its lifetime and leaves that pointer null
// afterwards, so one may exist at a time. What a job asks for is recorded in created_name and
// texts for the test to compare.
class FakeCheck : public TextCheckRequest, public TextCheckService {
public:
    FakeCheck() { g_text_check_service = this; }
    ~FakeCheck() override { g_text_check_service = nullptr; }
    TextCheckRequest* create(const char* name, uint64_t) override {
        created_name = name;
        return new Forward(this);
    }
    // Passes the texts on to the FakeCheck and counts as finished at the first update. findings
    // reads findings_count when asked, so a test can set the outcome after the job is made.
    struct Forward : TextCheckRequest {
        explicit Forward(FakeCheck* f) : f(f) {}
        void add_text(const char* t) override { f->texts.push_back(t); }
        void start() override {}
        bool update() override { return true; }
        int32_t state() const override { return 3; }
        int32_t findings() const override { return f->findings_count; }
        bool cancel() override { return true; }
        FakeCheck* f;
    };
    void add_text(const char*) override {}
    void start() override {}
    bool update() override { return false; }
    int32_t state() const override { return 0; }
    int32_t findings() const override { return 0; }
    bool cancel() override { return false; }
    std::string created_name;
    std::vector<std::string> texts;
    int32_t findings_count = 0;
};

TEST(MatchDocuments, IdsVersionsAndHeaderFields) {
    MatchDocumentMap store;
    std::vector<std::unique_ptr<TextCheckJob>> jobs;
    // The id is text here and a number in the next entry; both must lead to document 42. The
    // version 65537 is 0x10001, so its low half is 1.
    Entry a(R"({"id":"42","version":65537,"home_score":7,"featured":2,"checked":true,"approved":1})");
    MatchDocumentRef d = read_listing_entry(a.json, false, store, 0, jobs, nullptr);
    EXPECT_EQ(d->id, 42);
    EXPECT_EQ(d->version, 1u);  // the low 16 bits
    EXPECT_EQ(d->record.link.document_id, 42);
    EXPECT_EQ(d->record.link.ref_b, 7);
    EXPECT_EQ(d->record.link.ref_a, -1);
    EXPECT_EQ(d->record.link.b0, 1);
    EXPECT_EQ(d->record.flags & kRecordFlagApproved, kRecordFlagApproved);
    EXPECT_EQ(d->sequence, 0);
    Entry again(R"({"id":42,"version":3})");
    MatchDocumentRef same = read_listing_entry(again.json, false, store, 0, jobs, nullptr);
    EXPECT_EQ(same.get(), d.get());
    EXPECT_EQ(same->sequence, 0);  // the number it got when created
    // Without an id the entry becomes document -1, and that one is stored too: 42 and -1 make the
    // two documents counted below.
    Entry none(R"({"version":1})");
    EXPECT_EQ(read_listing_entry(none.json, false, store, 0, jobs, nullptr)->id, -1);
    EXPECT_EQ(store.documents.size(), 2u);
}

TEST(MatchDocuments, NameApproval) {
    struct Case {
        bool trusted;
        const char* flags;
        bool renamed;
        int approved_bit;
    };
    // With false as the reader's second argument, an entry that is checked but not approved loses
    // its name; with true the name stays, yet the approved bit is still 0. The last column is
    // compared with the masked flags as they are, which works because kRecordFlagApproved is bit
    // 0.
    const Case cases[] = {
        {true, R"("checked":1,"approved":0)", false, 0},
        {false, R"("checked":1,"approved":0)", true, 0},
        {false, R"("checked":1,"approved":1)", false, 1},
        {true, R"("checked":1,"approved":1)", false, 1},
    };
    for (const Case& c : cases) {
        MatchDocumentMap store;
        std::vector<std::unique_ptr<TextCheckJob>> jobs;
        // The document is made first, with its name, since the entry brings no data to restore one
        // from; the reader finds it again by id 5. The replacement keeps the first letter: Rude
        // name becomes R-match.
        MatchDocumentRef d = store.find_or_create(5);
        std::strcpy(d->record.name, "Rude name");
        Entry e(std::string(R"({"id":5,)") + c.flags + "}");
        read_listing_entry(e.json, c.trusted, store, 0, jobs, nullptr);
        EXPECT_STREQ(d->record.name, c.renamed ? "R-match" : "Rude name") << c.flags << c.trusted;
        EXPECT_EQ(d->record.flags & kRecordFlagApproved, c.approved_bit) << c.flags << c.trusted;
        EXPECT_TRUE(jobs.empty());
    }
}

TEST(MatchDocuments, RestoredDataAndTheTextCheck) {
    FakeCheck check;
    MatchRecord src;
    std::strcpy(src.name, "Evening match");
    src.side1.team_id = 31;
    MatchDocumentMap store;
    std::vector<std::unique_ptr<TextCheckJob>> jobs;
    Entry e(R"({"id":9,"data":")" + data_of(src) + "\"}");
    MatchDocumentRef d = read_listing_entry(e.json, false, store, 77, jobs, nullptr);
    EXPECT_EQ(d->data_loaded, 1);
    EXPECT_STREQ(d->record.name, "Evening match");
    EXPECT_EQ(d->record.side1.team_id, 31);
    EXPECT_EQ(d->record.flags & kRecordFlagRestored, kRecordFlagRestored);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->document_id(), 9);
    check.findings_count = 1;
    jobs[0]->start();
    EXPECT_EQ(check.created_name, TextCheckJob::kRequestName);
    EXPECT_EQ(check.texts, (std::vector<std::string>{"Evening match"}));
    EXPECT_TRUE(jobs[0]->update());
    EXPECT_TRUE(jobs[0]->has_findings());
    // The finding reaches the document after it was listed: the name shrinks to its first letter
    // plus -match, and the document counts as checked but not approved.
    EXPECT_STREQ(d->record.name, "E-match");
    EXPECT_EQ(d->checked, 1);
    EXPECT_EQ(d->approved, 0);

    // A document store's data item (standard Base64) restores the same record.
    const std::string b64 = data_of(src, true);
    // Guards the test data: without one of these characters the text would not show that standard
    // Base64 is accepted.
    ASSERT_NE(b64.find_first_of("+/="), std::string::npos);
    MatchDocumentMap s3;
    std::vector<std::unique_ptr<TextCheckJob>> j3;
    Entry e3(R"({"id":4,"data":")" + b64 + "\"}");
    MatchDocumentRef d3 = read_listing_entry(e3.json, false, s3, 0, j3, nullptr);
    EXPECT_EQ(d3->data_loaded, 1);
    EXPECT_STREQ(d3->record.name, "Evening match");
    EXPECT_EQ(d3->record.side1.team_id, 31);

    // Undecodable or undecompressable data: nothing restored, no job, bit 0 clear.
    for (const char* bad : {"@@@@", "AAAA"}) {
        // A new store for each string, as both use id 1 and a shared one would return the document
        // of the first pass.
        MatchDocumentMap s2;
        std::vector<std::unique_ptr<TextCheckJob>> j2;
        Entry b(std::string(R"({"id":1,"data":")") + bad + "\"}");
        MatchDocumentRef x = read_listing_entry(b.json, false, s2, 0, j2, nullptr);
        EXPECT_EQ(x->data_loaded, 0) << bad;
        EXPECT_EQ(x->record.flags & (kRecordFlagRestored | kRecordFlagApproved), 0) << bad;
        EXPECT_TRUE(j2.empty()) << bad;
    }
}

class MatchDocumentScript : public ScriptFixture {};

TEST_F(MatchDocumentScript, TableFieldsAndNestedLists) {
    MatchDocumentMap store;
    std::vector<std::unique_ptr<TextCheckJob>> jobs;
    Entry e(R"({"id":3,"home_name":"","home_score":7,"away_name":"Rovers","away_score":-1,"user_id":"123",
               "rating":2.5,"title":"Derby","series":[11,{"id":12}],"related":null})");
    // A Lua state in place of nullptr makes the reader build the script table, which it keeps
    // under a registry reference in table_ref.
    MatchDocumentRef d = read_listing_entry(e.json, false, store, 0, jobs, L);
    ASSERT_NE(d->table_ref, LUA_NOREF);
    lua_rawgeti(L, LUA_REGISTRYINDEX, d->table_ref);
    lua_setglobal(L, "doc");
    // An empty name falls back to the score, so 7 is shown; a name wins over the score, so Rovers
    // hides the -1. With no name and a score of -1, as in doc2 below, the text is empty.
    EXPECT_EQ(text("doc.home_display"), "7");
    EXPECT_EQ(text("doc.away_display"), "Rovers");
    EXPECT_EQ(number("doc.id"), 3);
    EXPECT_EQ(number("doc.rating"), 2.5);
    EXPECT_EQ(number("doc.views"), -1);
    EXPECT_EQ(text("doc.title"), "Derby");
    // Ids are OnlineUserId values: the absent one is the empty id.
    EXPECT_TRUE(truth("doc.away_user.is_set == false and doc.away_user.kind == 0"));
    EXPECT_EQ(text("doc.home_user:to_string()"), "123");
    EXPECT_EQ(number("doc.home_user.kind"), 1);
    // A list element may be a bare id or an object with an id; both end up as plain numbers, here
    // 11 and 12. A null list becomes an empty table, so scripts can take its length without a nil
    // check.
    EXPECT_TRUE(truth("#doc.series == 2 and doc.series[1] == 11 and doc.series[2] == 12"));
    EXPECT_TRUE(truth("type(doc.related) == 'table' and #doc.related == 0"));
    EXPECT_EQ(d->refs_s, (std::vector<int32_t>{11, 12}));
    Entry blank(R"({"id":4,"home_score":-1})");
    MatchDocumentRef b = read_listing_entry(blank.json, false, store, 0, jobs, L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, b->table_ref);
    lua_setglobal(L, "doc2");
    EXPECT_EQ(text("doc2.home_display"), "");
    luaL_unref(L, LUA_REGISTRYINDEX, d->table_ref);
    luaL_unref(L, LUA_REGISTRYINDEX, b->table_ref);
}

}  // namespace
