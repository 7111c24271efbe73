// Listings, Base64 data items and career blobs. Input: a selector byte, then the bytes. 0: the
// bytes are a listing reply that team, player and match listing jobs read and walk (every flag set;
// match entries go through the match document reader); 1: a Base64 text decoded into a small buffer;
// 2: a career blob loaded into a small state.
#include <cjson/cJSON.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/records/documents/doc_codec.h"
#include "game/records/documents/doc_builders.h"
#include "game/records/documents/doc_store_job.h"
#include "game/records/match_record.h"
#include "game/records/setup/team_services.h"
#include "game/records/saves/career_save.h"
#include "online/web/fake_web_request.h"

namespace {

// Feeds one input to one of three readers, chosen by its first byte, which is stripped before the
// reader sees the rest. The listing reader runs a job per document kind, each with its own queued
// copy of the reply, while the pool, cache and buffer are shared by the three. The career reader
// loads into static lists that are not cleared here between inputs. The seed builder fills the
// same lists to write a real blob, so both sides use one layout. Explicit checks cover the decoded
// length and the list counts.
void listing(const uint8_t* data, size_t size) {
    FakeWebRequestLayer web;
    auto pool = std::make_unique<FetchEntryList>();
    DocumentCache cache;
    std::vector<uint8_t> buffer(1 << 20);
    for (DocKind kind : {DocKind::kTeam, DocKind::kPlayer, DocKind::kMatch}) {
        web.queue_reply(std::string(reinterpret_cast<const char*>(data), size));
        DocStoreJob job(doc_store_kind(kind), *pool, WebConnection{}, buffer.data(), static_cast<uint32_t>(buffer.size()));
        DocQueryOptions options;
        options.flags = 0xFFFFFFu;
        job.start(DocQuery{}, options, nullptr, &cache);
        // A job that never reports completion is dropped after 50 polls, so no reply can hang the
        // run.
        for (int i = 0; i < 50 && !job.poll(0.f); ++i) {
        }
    }
}

void base64(const uint8_t* data, size_t size) {
    // The decoder takes a C string, so the copy supplies the terminator. A zero byte within the
    // input ends the text early.
    std::string text(reinterpret_cast<const char*>(data), size);
    uint8_t out[64];
    const int32_t n = Base64::decode(text.c_str(), out, sizeof out);
    // Four characters carry three bytes, so 88 unpadded characters hold 66, two more than fit in
    // out. A negative result passes this check.
    if (n > static_cast<int32_t>(sizeof out)) fuzz::fail("decode wrote past its capacity");
}

// A 40-byte list entry; its size is the stride given to the form for each list.
struct W {
    int32_t v[10];
};
W g_lists[14][8];
int32_t g_counts[14];
int32_t g_m7 = 0, g_m9 = 0;

// Describes the static lists to the form. The views point at static storage, so they stay valid
// after this returns. member7 and struct_items get a null count pointer, so their entries in
// g_counts are not reachable through the form.
CareerParts10 career_parts() {
    auto v = [&](int i, int32_t cap, bool counted) {
        return CareerListView{g_lists[i], sizeof(W), counted ? &g_counts[i] : nullptr, cap};
    };
    CareerParts10 p;
    p.teams = v(0, 8, true);
    p.member2 = v(1, 8, true);
    p.companions_a = v(2, 8, true);
    p.companions_b = v(3, 8, true);
    p.players = v(4, 8, true);
    p.member6 = v(5, 8, true);
    p.member6_second = v(6, 8, true);
    p.member7 = v(7, 8, false);
    p.member7_value = &g_m7;
    p.member8 = v(8, 8, true);
    p.member9 = v(9, 8, true);
    p.member9_values = v(10, 8, true);
    p.member9_value = &g_m9;
    p.struct_items = v(11, 8, false);
    return p;
}

// The form writes through its views, so the result of the load is read back from g_counts. Each
// list has 8 entries, and a count of 9 would send later readers past its end.
void career(const uint8_t* data, size_t size) {
    CareerSaveForm form(career_parts());
    form.load_blob(RecordBlob{data, static_cast<uint32_t>(size)});
    for (int i = 0; i < 14; ++i)
        if (g_counts[i] < 0 || g_counts[i] > 8) fuzz::fail("a count was not cut to its capacity");
}

}  // namespace

std::vector<FuzzSeed> fuzz_seeds() {
    auto seed = [](const char* name, uint8_t selector, const std::string& text) {
        std::vector<uint8_t> bytes{selector};
        bytes.insert(bytes.end(), text.begin(), text.end());
        return FuzzSeed{name, bytes};
    };
    // A career blob written by its worker from a small state.
    for (int i = 0; i < 14; ++i) g_counts[i] = 3;
    // v[8] starts at byte 32 of the entry; on a little-endian machine byte 32 becomes 7 and byte
    // 33 becomes 9.
    g_lists[5][0].v[8] = 0x0907;  // the two clamped bytes of a member-6 entry
    CareerSaveForm form(career_parts());
    RecordDatabase db;
    db.init();
    form.declare_schema(db);
    ByteBuffer buffer;
    buffer.init();
    // The schema table goes at offset 0 and the record data directly after it, so the table's size
    // is also the data's offset.
    const uint32_t table = db.serialized_size();
    std::string blob;
    // If the reservation fails, blob stays empty and the seed is just its selector byte.
    if (buffer.reserve(table + db.largest_layout_size())) {
        db.write_table(buffer, 0);
        // The write is finished only once poll_write returns true, so the buffer is not read
        // before then.
        if (form.write_schema(db, buffer, table))
            while (!form.poll_write()) {
            }
        blob.assign(reinterpret_cast<const char*>(buffer.data), buffer.size);
    }
    buffer.release();
    db.destroy();
    // A match entry as the match store writes it, with the listing's items and its graph and team lists.
    std::string match = R"({"items": [{"id": "5", "version": 3, "official": true, "shared": 0, "home_score": 2, )"
                        R"("series": [{"id": 2, "data": "x"}], "team_documents": [{"id": 3}]}]})";
    {
        auto record = std::make_unique<MatchRecord>();
        std::strcpy(record->name, "Final");
        std::string doc;
        SaveContext context;
        if (MatchDocStore::record_to_json(doc, *record, context, OptionalFlag{})) {
            cJSON* parsed = cJSON_Parse(doc.c_str());
            const cJSON* data = cJSON_GetObjectItem(parsed, doc_keys::kData);
            // The text ends in "}]}", so inserting 3 characters from the end lands just before the
            // item's closing brace and makes data its last member. The value goes in unescaped, so
            // it must hold no quotes or backslashes.
            if (cJSON_IsString(data)) match.insert(match.size() - 3, std::string(R"(, "data": ")") + data->valuestring + "\"");
            // The inserted value belongs to the parsed tree, so the tree is freed only after the
            // copy.
            cJSON_Delete(parsed);
        }
    }
    // The listing has one numeric id and one string id, so both forms are in the starting inputs.
    return {seed("match.json", 0, match), seed("listing.json", 0,
                 R"({"total": 2, "items": [{"id": 1, "data": "a", "players": [{"data": "b", "images": [{"thumb_data": "t", )"
                 R"("image_data": "p"}]}], "series": [{"data": "s", "drawings": [{"data": "d"}]}]}, {"id": "2", "data": "a"}]})"),
            seed("base64.txt", 1, "Zm9vYmFy"), seed("career.blob", 2, blob)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The selector byte has to exist before data[0] is read.
    if (size < 1) return 0;
    fuzz::begin_input(data, size);
    // The remainder gives each byte value a reader: 3 picks the listing again, 4 the Base64 text
    // and 5 the career blob.
    switch (data[0] % 3) {
        case 0: listing(data + 1, size - 1); break;
        case 1: base64(data + 1, size - 1); break;
        default: career(data + 1, size - 1); break;
    }
    return 0;
}
