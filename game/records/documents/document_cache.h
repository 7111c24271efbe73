#pragma once
// The documents the listing jobs have loaded, by store and id (pictures by their 128-bit id), and
// the counted cached document the stores' converters make. The cache of a real session comes with
// the web service component; this is the least form the stores rely on.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/records/documents/doc_records.h"

extern "C" {
struct lua_State;
}
struct MatchDocument;
struct cJSON;
class DocChildOp;

struct CachedDocument {
    DocKind kind = DocKind::kTeam;
    int32_t id = -1;
    uint8_t ready = 0;                  // set once the document's data was loaded
    std::vector<int32_t> graphic_ids;   // document ids of the vector graphics it uses
    int32_t struct_item_id = 0;         // player documents: their struct item's document id
    uint64_t picture_low = 0, picture_high = 0;
    bool has_picture = false;           // picture documents: the picture item was loaded
    std::string data;                   // the data item's text as fetched
    std::shared_ptr<MatchDocument> match;  // match documents: the record the match reader restored
};
using CachedDocumentRef = std::shared_ptr<CachedDocument>;
using DocChildOps = std::vector<std::unique_ptr<DocChildOp>>;

struct DocumentCache {
    std::map<int32_t, CachedDocumentRef> maps[static_cast<int>(DocKind::kCount)];
    std::map<std::pair<uint64_t, uint64_t>, CachedDocumentRef> pictures;  // (high, low)

    std::map<int32_t, CachedDocumentRef>& map(DocKind k) { return maps[static_cast<int>(k)]; }
    const std::map<int32_t, CachedDocumentRef>& map(DocKind k) const { return maps[static_cast<int>(k)]; }
    CachedDocumentRef find(DocKind k, int32_t id) const {
        const auto& m = map(k);
        auto it = m.find(id);
        return it == m.end() ? nullptr : it->second;
    }
    CachedDocumentRef& find_or_create(DocKind k, int32_t id) {
        CachedDocumentRef& slot = map(k)[id];
        if (!slot) {
            slot = std::make_shared<CachedDocument>();
            slot->kind = k;
            slot->id = id;
        }
        return slot;
    }
};

// What a store's converter is handed with each finished listing entry: the cache, the job's queue
// of further id requests, the byte kept from options flag 22, the script state the job was started
// from (null: no script tables are built) and the converters of the graph and team stores, which
// the match reader applies to the documents a match entry lists.
struct DocConvertContext {
    using Converter = std::shared_ptr<CachedDocument> (*)(cJSON* element, const DocConvertContext& context);
    DocumentCache& cache;
    DocChildOps& children;
    uint8_t converter_flag = 0;
    lua_State* L = nullptr;
    Converter convert_graph = nullptr;
    Converter convert_team = nullptr;
};
