#pragma once
// Match documents of the web service's listing: one document per listed id, its record restored
// from the entry's compressed data, its summary fields in a script table, the ids of the
// documents it refers to, and the text check queued for records the service has not checked.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "game/records/match_record.h"
#include "online/web/online_user_id.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

struct cJSON;
class TextCheckRequest;
struct CachedDocument;
struct DocumentCache;
struct DocConvertContext;

namespace entry_keys {
constexpr const char* kId = "id";  // the same text as the shared match id
constexpr const char* kVersion = "version";
constexpr const char* kValueA = "home_score";
constexpr const char* kValueB = "away_score";
constexpr const char* kFlag = "featured";
constexpr const char* kChecked = "checked";
constexpr const char* kApproved = "approved";
constexpr const char* kUserA = "user_id";  // the same text as the ranked rows' user id
constexpr const char* kUserB = "opponent_id";
constexpr const char* kCount = "views";
constexpr const char* kRealA = "rating";
constexpr const char* kRealB = "length";
constexpr const char* kExtra = "extra";
constexpr const char* kTitle = "title";
constexpr const char* kRefsS = "series";
constexpr const char* kRefsT = "related";
// Entries of the match document store: the two booleans (the listing's boolean attributes), the
// graph documents (S list) and the team documents (T list) a match refers to.
constexpr const char* kStoreBoolA = "official";
constexpr const char* kStoreBoolB = "shared";
constexpr const char* kStoreGraphs = "series";
constexpr const char* kStoreTeams = "team_documents";
// The six names the name filler reads.
constexpr const char* kNames[6] = {"owner", "home_name", "venue", "competition", "away_name", "notes"};
}  // namespace entry_keys

constexpr int32_t kEntryBufferBytes = 1 << 20;
constexpr uint8_t kRecordFlagApproved = 1;
constexpr uint8_t kRecordFlagRestored = 2;

// Sets or clears bit 1 (restored from the service) of the record's flag byte.
void set_flag_bit1(MatchRecord& record, bool on);
// Rewrites the record's name as its first character, '-' and a fixed name.
void make_prefixed_id32(MatchRecord& record);
constexpr const char* kPrefixedIdName = "match";

struct MatchDocument {
    Name names[6];
    int table_ref = LUA_NOREF;
    int32_t id = -1;
    MatchRecord record;
    uint32_t version = 0xFFFFFFFFu;
    int32_t sequence = -1;
    uint8_t data_loaded = 0;
    uint8_t checked = 0;
    uint8_t approved = 0;
    std::vector<int32_t> refs_t;
    std::vector<int32_t> refs_s;
    // Documents a match entry of the document stores lists: its graphs and its teams.
    std::vector<std::shared_ptr<CachedDocument>> graphs;
    std::vector<std::shared_ptr<CachedDocument>> teams;

    // Reads a listed entry of the match document store into the match document of its id, found
    // in the cache's match map or created there: the record from the data item (decoded and
    // inflated into at most 1 MiB each; the data-loaded flag and the cached document's ready byte
    // say whether that succeeded), the entry's link items, its two booleans, and the graph and team
    // documents of its S and T lists through the context's converters. With the context's script
    // state the entry's script table is rebuilt and kept by reference.
    static std::shared_ptr<MatchDocument> read_from_entry(cJSON* entry, uint8_t converter_flag, DocumentCache& cache,
                                                          const DocConvertContext& context);

    // After a name check: the entry's script table (when one is kept) takes the checked and
    // approved flags and the record's name as they now are.
    void refresh_check_fields(lua_State* L) const;

    MatchDocument() = default;
    ~MatchDocument() { record.reset(); }
};
using MatchDocumentRef = std::shared_ptr<MatchDocument>;

// The store's documents by id and its creation counter.
struct MatchDocumentMap {
    std::map<int32_t, MatchDocumentRef> documents;
    int32_t created = 0;
    MatchDocumentRef find_or_create(int32_t id);
};

// Verifies a document's record name through the platform's text check.
class TextCheckJob {
public:
    static constexpr int32_t kKind = 6;
    static constexpr const char* kRequestName = "match_name_check";

    TextCheckJob(MatchDocumentRef document, uint64_t service) : document_(std::move(document)), service_(service) {}
    ~TextCheckJob();
    // Without the engine's text check service the job reports it once and ends failed (state 4)
    // with the document left unchecked.
    void start();
    // True once finished (state 2, 3 or 4).
    bool update();
    bool cancel();
    bool has_findings() const;
    int32_t state() const { return state_; }
    int32_t kind() const { return kKind; }
    int32_t document_id() const { return document_->id; }
    const MatchDocument& document() const { return *document_; }

private:
    MatchDocumentRef document_;
    uint64_t service_;
    TextCheckRequest* request_ = nullptr;
    int32_t state_ = 0;
};

// Reads one listing entry into its document (found or created by id). With a script state the
// document's script table is built and kept by reference. Unchecked records restored by this
// call queue a text check in `jobs`.
MatchDocumentRef read_listing_entry(const cJSON* entry, bool trusted, MatchDocumentMap& store, uint64_t service,
                                    std::vector<std::unique_ptr<TextCheckJob>>& jobs, lua_State* L);

// What a script holds of a match document: one counted reference to it.
struct MatchDocumentHandle {
    MatchDocumentRef document = std::make_shared<MatchDocument>();
};

extern LuaBoundClass g_match_document_class;
