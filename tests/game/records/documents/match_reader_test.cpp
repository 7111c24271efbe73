// Match documents taken back from a listing: the match store's job hands each entry to the match
// document reader, which restores the record written by the match document builder, takes the
// listing's link items and booleans, and converts the graph and team documents the entry lists.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "game/data/sharing/match_document.h"
#include "game/records/documents/doc_builders.h"
#include "game/records/documents/doc_store_job.h"
#include "game/records/match_record.h"
#include "game/records/setup/team_services.h"
#include "online/web/fake_web_request.h"
#include "platform/text/text_check.h"
#include "tests/support/script_fixture.h"

namespace {

namespace k = doc_keys;

// The document the match store writes for a record named `name`, as a JSON object the test adds
// the listing's own items to.
cJSON* stored_match(const char* name) {
    auto record = std::make_unique<MatchRecord>();
    record->slot = 7;
    std::strcpy(record->name, name);
    SaveContext ctx;
    std::string doc;
    EXPECT_TRUE(MatchDocStore::record_to_json(doc, *record, ctx, OptionalFlag{}));
    return cJSON_Parse(doc.c_str());
}

std::string text_of(cJSON* object) {
    char* printed = cJSON_PrintUnformatted(object);
    std::string out = printed;
    cJSON_free(printed);
    cJSON_Delete(object);
    return out;
}

struct Reader {
    DocumentCache cache;
    DocChildOps children;
    DocConvertContext context(uint8_t flag = 0, lua_State* L = nullptr) {
        return DocConvertContext{cache, children, flag, L, doc_store_kind(DocKind::kGraph).convert,
                                 doc_store_kind(DocKind::kTeam).convert};
    }
    MatchDocumentRef read(const std::string& entry, uint8_t flag = 0, lua_State* L = nullptr) {
        cJSON* e = cJSON_Parse(entry.c_str());
        EXPECT_NE(e, nullptr);
        const MatchDocumentRef d = MatchDocument::read_from_entry(e, flag, cache, context(flag, L));
        cJSON_Delete(e);
        return d;
    }
};

TEST(MatchReader, ListingJobRestoresTheStoredRecordAndConvertsItsListedDocuments) {
    cJSON* e = stored_match("Final");
    cJSON_AddStringToObject(e, "id", "41");
    cJSON_AddNumberToObject(e, "version", 70000);  // kept as 16 bits
    cJSON_AddNumberToObject(e, "home_score", 5);
    cJSON_AddTrueToObject(e, "official");
    cJSON_AddNumberToObject(e, "shared", 1);
    cJSON_AddItemToObject(e, "series", cJSON_Parse(R"([{"id": 9, "data": "g"}, 3])"));
    cJSON_AddItemToObject(e, "team_documents", cJSON_Parse(R"([{"id": "12", "data": "t"}, {"id": 13}])"));
    cJSON* listing = cJSON_CreateObject();
    cJSON_AddItemToArray(cJSON_AddArrayToObject(listing, "items"), e);

    FakeWebRequestLayer web;
    web.queue_reply(text_of(listing));
    FetchEntryList pool;
    DocumentCache cache;
    SaveContext context;
    DocStoreJob job(doc_store_kind(DocKind::kMatch), pool, WebConnection{9, 0, 0});
    DocQueryOptions o;
    o.handler_name = "matches";
    job.start(DocQuery{}, o, &context, &cache);
    int polls = 0;
    while (!job.poll(0.016f) && ++polls < 50) {
    }
    ASSERT_LT(polls, 50);
    ASSERT_EQ(job.result_count(), 1);

    const CachedDocumentRef doc = job.result(0);
    ASSERT_TRUE(doc && doc->match);
    EXPECT_EQ(doc, cache.find(DocKind::kMatch, 41));
    EXPECT_EQ(doc->ready, 1);
    const MatchDocument& m = *doc->match;
    EXPECT_EQ(m.data_loaded, 1);
    EXPECT_EQ(m.version, 70000 % 65536);
    EXPECT_STREQ(m.record.name, "Final");
    EXPECT_EQ(m.record.slot, -1);  // the stored blob carries no slot
    EXPECT_EQ(m.record.link.document_id, 41);
    EXPECT_EQ(m.record.link.linked, 70000 % 65536);
    EXPECT_EQ(m.record.link.ref_b, 5);
    EXPECT_EQ(m.record.link.ref_a, -1);  // missing
    EXPECT_EQ(m.record.link.b0, 0);      // no flag item was written
    EXPECT_EQ(m.record.link.b1, 0);
    EXPECT_EQ(m.record.flags & 3, 3);  // restored, both booleans set

    // Objects of the S and T lists become graph and team documents of the cache.
    ASSERT_EQ(m.graphs.size(), 1u);
    EXPECT_EQ(m.graphs[0], cache.find(DocKind::kGraph, 9));
    EXPECT_EQ(m.graphs[0]->data, "g");
    ASSERT_EQ(m.teams.size(), 2u);
    EXPECT_EQ(m.teams[0], cache.find(DocKind::kTeam, 12));
    EXPECT_EQ(m.teams[1], cache.find(DocKind::kTeam, 13));
    EXPECT_EQ(m.teams[1]->ready, 0);
    EXPECT_EQ(m.refs_s, (std::vector<int32_t>{9}));
    EXPECT_EQ(m.refs_t, (std::vector<int32_t>{12, 13}));
}

TEST(MatchReader, BooleansSetTheApprovedBitAndAnUnapprovedNameIsReplacedUnlessTheConverterFlagIsSet) {
    struct Case {
        const char* booleans;
        uint8_t converter_flag;
        int approved_bit;
        const char* name;
    } cases[] = {
        {R"("official": true, "shared": true)", 0, 1, "Final"},
        {R"("official": 0.5, "shared": 2)", 0, 1, "Final"},  // numbers above 0 count
        {R"("official": true, "shared": false)", 0, 0, "F-match"},
        {R"("official": true, "shared": 0)", 1, 0, "Final"},
        {R"("official": false, "shared": true)", 0, 0, "Final"},
        {R"("shared": true)", 0, 0, "Final"},
    };
    for (const Case& c : cases) {
        cJSON* e = stored_match("Final");
        std::string text = text_of(e);
        text.insert(1, std::string(R"("id": 5, )") + c.booleans + ", ");
        Reader r;
        const MatchDocumentRef m = r.read(text, c.converter_flag);
        EXPECT_EQ(m->data_loaded, 1) << c.booleans;
        EXPECT_EQ(m->record.flags & 1, c.approved_bit) << c.booleans;
        EXPECT_STREQ(m->record.name, c.name) << c.booleans << " flag " << int(c.converter_flag);
    }
}

TEST(MatchReader, UnreadableDataLeavesTheRecordAndClearsTheLoadedFlag) {
    Reader r;
    const MatchDocumentRef first = r.read(text_of(stored_match("Kept")).insert(1, R"("id": 8, )"));
    ASSERT_EQ(first->data_loaded, 1);
    for (const char* data : {R"("data": "")", R"("data": "%%%")", R"("data": "AAAA")", R"("data": 12)", R"("other": 1)"}) {
        const MatchDocumentRef again = r.read(std::string(R"({"id": 8, "home_score": 3, )") + data + "}");
        EXPECT_EQ(again, first) << data;  // the same document of the match map
        EXPECT_EQ(again->data_loaded, 0) << data;
        EXPECT_EQ(r.cache.find(DocKind::kMatch, 8)->ready, 0) << data;
        EXPECT_STREQ(again->record.name, "Kept") << data;
        EXPECT_EQ(again->record.link.ref_b, 3) << data;  // the link items are read all the same
    }
    EXPECT_EQ(r.read(R"({"title": "no id"})")->id, -1);
    EXPECT_EQ(r.read(R"({"id": "17"})")->record.link.document_id, 17);
}

class MatchReaderScript : public ScriptFixture {};

TEST_F(MatchReaderScript, EntryTableCarriesTheListedIdsAndIsRenewedOnEachRead) {
    Reader r;
    const MatchDocumentRef m =
        r.read(R"({"id": 4, "featured": true, "series": [{"id": 21}], "team_documents": [{"id": 30}, {"id": 31}]})", 0, L);
    ASSERT_NE(m->table_ref, LUA_NOREF);
    const int first_ref = m->table_ref;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m->table_ref);
    lua_setglobal(L, "entry");
    EXPECT_EQ(number("entry.id"), 4);
    EXPECT_TRUE(truth("entry.featured"));
    EXPECT_FALSE(truth("entry.loaded"));
    EXPECT_EQ(number("#entry.series * 100 + entry.series[1]"), 121);
    EXPECT_EQ(number("#entry.team_documents * 100 + entry.team_documents[2]"), 231);

    r.read(R"({"id": 4, "series": []})", 0, L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m->table_ref);
    lua_setglobal(L, "renewed");
    EXPECT_FALSE(truth("renewed.featured"));
    EXPECT_EQ(number("#renewed.series + #renewed.team_documents"), 0);
    EXPECT_FALSE(truth("rawequal(entry, renewed)"));
    // The first table's reference was given back before the new one was taken, so the registry
    // hands out the same slot again (a kept reference would have taken a new one).
    EXPECT_EQ(m->table_ref, first_ref);
}

TEST_F(MatchReaderScript, ScriptJobResultsCarryTheMatchEntryTable) {
    FakeWebRequestLayer web;
    web.queue_reply(R"({"items": [{"id": 6, "home_score": 2, "series": [{"id": 8}]}]})");
    run("cache = DocumentCache() st = MatchDocStore() job = MatchDocStoreJob(st, 0, 0, 0, nil, nil, nil) "
        "job:start({}, {handler = 'matches'}, nil, nil, nil, cache) "
        "for i = 1, 20 do if job:poll(0) then break end end");
    EXPECT_EQ(number("job:result(1).entry.id"), 6);
    EXPECT_EQ(number("job:result(1).entry.home_score"), 2);
    EXPECT_EQ(number("job:result(1).entry.series[1]"), 8);
    EXPECT_FALSE(truth("job:result(1).ready"));
}

// A listed record the service has not checked has its name checked by the engine's text check
// before the job ends: a clean name is approved, a flagged one replaced, and the entry table says
// so. A checked entry, or a listing whose check results stand (options flag 22), is not checked
// again; without the service the job still ends, with the record unchecked.
TEST_F(MatchReaderScript, TheJobChecksTheNamesOfUncheckedRestoredRecordsBeforeItEnds) {
    auto entry = [](const char* name, int id, const char* booleans) {
        std::string text = text_of(stored_match(name));
        text.insert(1, "\"id\": " + std::to_string(id) + ", " + booleans);
        return text;
    };
    const std::string listing = std::string(R"({"items": [)") + entry("Final", 1, "") + "," +
                                entry("Admin XI", 2, "") + "," +
                                entry("Admin XI", 3, R"("official": true, "shared": true, )") + "]}";
    const std::unique_ptr<TextCheckService> service = make_word_filter_check_service();
    struct Case {
        bool service;
        int flag22;
        const char* expected;  // per entry: official, shared, name
    } const cases[] = {
        {true, 0, "true true Final | true false A-match | true true Admin XI"},
        {true, 1, "false false Final | false false Admin XI | true true Admin XI"},
        {false, 0, "false false Final | false false Admin XI | true true Admin XI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.service ? "service" : "no service") + " flag " + std::to_string(c.flag22));
        g_text_check_service = c.service ? service.get() : nullptr;
        FakeWebRequestLayer web;
        web.queue_reply(listing);
        run(std::string("cache = DocumentCache() st = MatchDocStore() job = MatchDocStoreJob(st, 0, 0, 0, nil, nil, nil) "
                        "job:start({}, {handler = 'matches'") +
            (c.flag22 ? ", flags = {22}" : "") +
            "}, nil, nil, nil, cache) "
            "polls = 0 repeat polls = polls + 1 until job:poll(0) or polls == 50");
        EXPECT_LT(number("polls"), 50);
        run("local out = {} for i = 1, 3 do local e = job:result(i).entry "
            "out[i] = tostring(e.official) .. ' ' .. tostring(e.shared) .. ' ' .. e.name end "
            "checks = table.concat(out, ' | ')");
        EXPECT_EQ(text("checks"), c.expected);
    }
    g_text_check_service = nullptr;
}

}  // namespace
