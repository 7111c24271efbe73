// The eight stores' rows: their query texts, attribute writers, walkers, resolver flags and the
// least document converter.
#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "game/records/documents/doc_codec.h"
#include "game/records/documents/doc_store_job.h"
#include "game/data/sharing/match_document.h"
#include "script/modules/named_records.h"

namespace {

namespace k = doc_keys;
// Listing list keys.
constexpr const char* kL = "drawings";  // second list (begins with d)
// The request parameter names in the include tables and the list keys the walkers look up must
// agree: "groups" is asked for by name in the query tables and read back through kG.
constexpr const char* kG = "groups";
constexpr const char* kI = "images";
constexpr const char* kP = "players";
constexpr const char* kS = "series";
// Serves twice: as the request parameter that carries the expansion names, and as the item of a
// listed object whose payload is fetched.
constexpr const char* kD = k::kData;
constexpr const char* kA = k::kThumbnail;
constexpr const char* kB = k::kPicture;

// ---- query texts ----------------------------------------------------------------------------

struct Include {
    const char* name;
    // One set bit is enough to turn the include on.
    uint32_t any;
};
struct Expansion {
    const char* name;
    uint32_t any;   // needs one of these
    uint32_t also;  // and, when not 0, all of these
};

// Writes every include with an explicit true or false, then one kD parameter holding the names of
// the expansions that apply, in table order and joined by commas. For graph_query, flag 12 alone
// gives drawings false and the text "layout"; flags 12 and 14 give drawings true and
// "layout,layout_drawings".
template <size_t NI, size_t NE>
std::string build(const DocQueryOptions& o, const Include (&inc)[NI], const Expansion (&exp)[NE]) {
    RequestParamWriter w;
    for (const Include& i : inc) w.add_include(i.name, (o.flags & i.any) != 0);
    std::string text;
    for (const Expansion& e : exp)
        if ((o.flags & e.any) && (o.flags & e.also) == e.also) {
            if (!text.empty()) text += ',';
            text += e.name;
        }
    // With no expansion the parameter is still sent, as "false". The cut at 260 characters could
    // split a name; the longest list of the present tables, all nine team names, comes to 92
    // characters with its commas.
    w.add_text(kD, text.empty() ? kFalseText : text.substr(0, 260));
    return w.finish();
}

// Flags 1 and 7 together turn on players and kits and expand to "player,player_card,player_kit".
// Flag 7 alone still includes the kits but adds no expansion, because player_kit also needs flag 1
// or 5.
std::string team_query(const DocQueryOptions& o) {
    static const Include inc[] = {{"drawings", opt(2) | opt(3)}, {"players", opt(1) | opt(5)}, {"kits", opt(6) | opt(7)},
                                  {"groups", opt(8) | opt(9)},   {"records", opt(10) | opt(11)},
                                  {"images", opt(5) | opt(20)},  {"series", opt(4) | opt(12)},
                                  {"layouts", opt(13) | opt(14)}};
    static const Expansion exp[] = {{"team", opt(0), 0},         {"team_drawings", opt(0), opt(3)},
                                    {"player", opt(1) | opt(5), 0}, {"player_card", opt(1) | opt(5), 0},
                                    {"player_kit", opt(1) | opt(5), opt(7)}, {"group", opt(9), 0},
                                    {"group_drawings", opt(9), opt(11)},     {"series", opt(4) | opt(12), 0},
                                    {"series_drawings", opt(4) | opt(12), opt(14)}};
    return build(o, inc, exp);
}
// The options play no part here: images are listed for every match, and kMatchSteps decides by
// flag 5 whether their items are fetched.
std::string match_query(const DocQueryOptions&) {
    RequestParamWriter w;
    w.add_include("images", true);
    return w.finish();
}
// With flag 15 clear the query text is empty rather than an explicit false.
std::string graphic_query(const DocQueryOptions& o) { return o.flag(15) ? "data=true" : ""; }
// Flag 18 lists the drawings without expanding them; flag 19 does both, and is also the flag on
// which kStructSteps fetches their data.
std::string struct_query(const DocQueryOptions& o) {
    static const Include inc[] = {{kL, opt(18) | opt(19)}};
    static const Expansion exp[] = {{"item", opt(17), 0}, {"item_drawings", opt(19), 0}};
    return build(o, inc, exp);
}
std::string picture_query(const DocQueryOptions& o) {
    return std::string("thumb=") + ((o.flags & (opt(5) | opt(20))) ? kTrueText : kFalseText);
}
std::string graph_query(const DocQueryOptions& o) {
    static const Include inc[] = {{kL, opt(13) | opt(14)}};
    static const Expansion exp[] = {{"layout", opt(12), 0}, {"layout_drawings", opt(14), 0}};
    return build(o, inc, exp);
}
// Shared by the companion and player queries, so a change here alters the requests of both stores.
const Include kPersonIncludes[] = {{kL, opt(6) | opt(7) | opt(15)}, {kP, opt(5)}, {"groups", opt(8) | opt(9)},
                                   {"records", opt(10) | opt(11) | opt(18) | opt(19)}, {kI, opt(5) | opt(20)}};
std::string companion_query(const DocQueryOptions& o) {
    static const Expansion exp[] = {{"card", opt(5), 0}, {"card_texts", opt(5), 0}};
    return build(o, kPersonIncludes, exp);
}
std::string player_query(const DocQueryOptions& o) {
    static const Expansion exp[] = {{"card", opt(5), 0},         {"card_texts", opt(5), 0}, {"card_drawings", opt(5), opt(7)},
                                    {"equipment", opt(17), 0}, {"equipment_drawings", opt(17), opt(19)}};
    return build(o, kPersonIncludes, exp);
}

// ---- attribute writers ----------------------------------------------------------------------

enum AttributeForm : uint8_t { kTeamForm, kMatchForm, kStructForm };

// Writes a filter only when it differs from its none value in DocQuery; the link bytes and the
// version have no such test and go out with every listing. The form decides which keys the name
// filter and second text use and whether the variant is sent.
void write_attributes_as(const DocQuery& q, RequestParamWriter& w, AttributeForm form) {
    if (q.int_filter != -1) w.add_int("owner", q.int_filter);
    if (!q.text_filter.empty()) w.add_text("search", q.text_filter);
    if (form == kStructForm) {
        if (!q.name_filter.empty()) w.add_text(k::kStructTextA, q.name_filter);
        if (!q.second_text.empty()) w.add_text(k::kStructTextB, q.second_text);
    } else if (!q.name_filter.empty()) {
        w.add_text(k::kName, q.name_filter);
    }
    if (q.u8_filter != 0) w.add_int("rank", q.u8_filter);
    // Any variant other than 0 and 2 is sent as the other variant. The match and struct forms drop
    // the field silently.
    if (form == kTeamForm && q.variant != 2) w.add_text(k::kVariant, q.variant == 0 ? k::kVariantPlain : k::kVariantOther);
    if (q.kind != DocQuery::kNoKind) w.add_text("kind", doc_kind_name(q.kind));
    if (!q.formatted.empty()) w.add_text("tag", q.formatted.substr(0, 260));
    w.add_text(k::kLinkBytes, LinkBytes::to_text(q.link_bytes));
    // 255 leaves the switch out, 1 sends true, and every other value, 0 included, sends false.
    if (q.switch_a != 255) w.add_bool("official", q.switch_a == 1);
    if (q.switch_b != 255) w.add_bool("shared", q.switch_b == 1);
    if (q.small != -1) w.add_int("level", q.small);
    w.add_int("version", q.word);
}
// The companion and player rows use this writer too, so the team form's variant applies to three
// stores.
void team_attributes(const DocQuery& q, RequestParamWriter& w) { write_attributes_as(q, w, kTeamForm); }

// The picture store lists by the engine's record attribute visitor: the query is filled into a
// document record (fields the query lacks at their none values) whose present fields the visitor
// hands to the request's parameter writer.
class ParamVisitor : public AttributeVisitor {
public:
    // Keeps a reference, so the writer must outlive the visitor.
    explicit ParamVisitor(RequestParamWriter& w) : w_(w) {}
    bool text_attribute(const NameArg& key, const NameArg& text) override {
        // A null text becomes an empty one, since the writer takes a std::string, which cannot be
        // built from a null pointer.
        w_.add_text(key.c_str(), text.c_str() ? text.c_str() : "");
        return true;
    }
    bool int_attribute(const NameArg& key, uint32_t value) override {
        w_.add_int(key.c_str(), value);
        return true;
    }
    bool bool_attribute(const NameArg& key, bool value) override {
        w_.add_bool(key.c_str(), value);
        return true;
    }

private:
    RequestParamWriter& w_;
};

// Cuts the text to N - 1 bytes and terminates it, so a longer filter is shortened without notice.
// Bytes after the terminator keep their old content.
template <size_t N>
void copy_text(char (&field)[N], const std::string& text) {
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

void picture_attributes(const DocQuery& q, RequestParamWriter& w) {
    auto r = std::make_unique<DocumentRecord>();
    // Must come before the assignments below: it gives the fields the query does not fill their
    // none values, and run later it would wipe the filters.
    r->init_none();
    r->entry_id = static_cast<uint32_t>(q.int_filter);  // -1 is none
    copy_text(r->text_a, q.text_filter);
    copy_text(r->text_b, q.name_filter);
    copy_text(r->text_c, q.second_text);
    r->level = q.u8_filter;
    r->side = q.variant;
    r->region = q.kind;
    r->small_a = q.small;
    copy_text(r->label, q.formatted);
    std::memcpy(r->stamp, q.link_bytes, sizeof q.link_bytes);
    r->choice_a = q.switch_a;
    r->choice_b = q.switch_b;
    r->version = q.word;
    ParamVisitor v(w);
    visit_record_attributes(*r, v);
}
// Also the writer of the graphic and graph rows, which likewise send no variant.
void match_attributes(const DocQuery& q, RequestParamWriter& w) { write_attributes_as(q, w, kMatchForm); }
void struct_attributes(const DocQuery& q, RequestParamWriter& w) { write_attributes_as(q, w, kStructForm); }

// ---- walkers --------------------------------------------------------------------------------

constexpr uint32_t kNone = 0;
// Items of a listed picture: with flag 20 both, else the picture deleted and the thumbnail kept.
#define PICTURE_STEPS(list, guard)                                        \
    WalkStep{{guard, opt(20), 0}, kNone, list, nullptr, kA, 20480, 0, nullptr},  \
    WalkStep{{guard, opt(20), 0}, kNone, list, nullptr, kB, 524288, 0, nullptr}, \
    WalkStep{{guard, 0, 0}, opt(20), list, nullptr, kB, 0, 0, nullptr},          \
    WalkStep{{guard, 0, 0}, opt(20), list, nullptr, kA, 20480, 0, nullptr}

// The bits within one mask are alternatives, while the masks of a step must all be met. Flags 8
// and 9 fetch the data of the groups and of the drawings nested in them; flag 8 alone fetches only
// the groups' data, and flag 9 alone neither.
const WalkStep kPlayerSteps[] = {
    {{opt(5), 0, 0}, kNone, nullptr, nullptr, kD, 10240, 0, nullptr},
    {{opt(6), 0, 0}, kNone, kL, nullptr, kD, 307200, 0, nullptr},
    {{opt(16) | opt(8), 0, 0}, kNone, kG, nullptr, kD, 307200, 0, nullptr},
    {{opt(16) | opt(8), opt(17) | opt(9), 0}, kNone, kG, kL, kD, 307200, 0, nullptr},
    PICTURE_STEPS(kI, opt(5)),
};
// A named object because kTeamSteps stores its address to walk each listed player; the player
// store's row copies the same table, so both walks change together.
const WalkTable kPlayerWalk{kPlayerSteps, static_cast<int32_t>(std::size(kPlayerSteps))};
// Flags 4, 12 and 14 stand in separate masks, so the series drawings need all three set. The
// player step has no key or size of its own: its sub table does the fetching, tested against the
// same job options.
const WalkStep kTeamSteps[] = {
    {{opt(0), 0, 0}, kNone, nullptr, nullptr, kD, 51200, 0, nullptr},
    {{opt(1), 0, 0}, kNone, kP, nullptr, nullptr, 0, 0, &kPlayerWalk},
    {{opt(3), 0, 0}, kNone, kL, nullptr, kD, 10240, 0, nullptr},
    {{opt(4), opt(12), 0}, kNone, kS, nullptr, kD, 307200, 0, nullptr},
    {{opt(4), opt(12), opt(14)}, kNone, kS, kL, kD, 307200, 0, nullptr},
};
const WalkStep kMatchSteps[] = {PICTURE_STEPS(kI, opt(5))};
const WalkStep kGraphicSteps[] = {{{opt(15), 0, 0}, kNone, nullptr, nullptr, kD, 10240, 0, nullptr}};
const WalkStep kStructSteps[] = {
    {{opt(17), 0, 0}, kNone, nullptr, nullptr, kD, 102400, 0, nullptr},
    {{opt(19), 0, 0}, kNone, kL, nullptr, kD, 307200, 0, nullptr},
};
// Guard 0 sets no condition and the null list means the entry itself. With flag 20 each entry
// reserves 20480 + 524288 = 544768 bytes; without it the picture item is deleted and 20480 bytes
// are reserved for the thumbnail.
const WalkStep kPictureSteps[] = {PICTURE_STEPS(nullptr, 0)};
const WalkStep kGraphSteps[] = {
    {{opt(12), 0, 0}, kNone, nullptr, nullptr, kD, 102400, 0, nullptr},
    {{opt(14), 0, 0}, kNone, kL, nullptr, kD, 307200, 0, nullptr},
};
// The data step sets keep_seen, unlike every other step in these tables: a payload already
// requested in this job is left in the entry as listed.
const WalkStep kCompanionSteps[] = {
    {{opt(5), 0, 0}, kNone, nullptr, nullptr, kD, 102400, 1, nullptr},
    PICTURE_STEPS(kI, opt(5)),
};
#undef PICTURE_STEPS

// The table keeps only a pointer to the steps, so the array must have static storage; the length
// comes from the array type and cannot drift from it.
template <size_t N>
constexpr WalkTable table(const WalkStep (&s)[N]) {
    return WalkTable{s, static_cast<int32_t>(N)};
}

// ---- the least converter --------------------------------------------------------------------

int32_t id_item(const cJSON* e, const char* key) {
    const cJSON* item = cJSON_GetObjectItem(e, key);
    if (cJSON_IsNumber(item)) return item->valueint;
    if (cJSON_IsString(item) && item->valuestring && item->valuestring[0])
        return static_cast<int32_t>(std::strtol(item->valuestring, nullptr, 10));
    return -1;
}

// Reads comma-separated decimal ids and keeps those before the first part that is not a number:
// "12,7,x,9" gives 12 and 7. A trailing comma adds nothing, and a missing or non-text item gives
// an empty list.
std::vector<int32_t> id_list_item(const cJSON* e, const char* key) {
    std::vector<int32_t> ids;
    const cJSON* item = cJSON_GetObjectItem(e, key);
    if (!cJSON_IsString(item) || !item->valuestring) return ids;
    for (const char* p = item->valuestring; *p;) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        // No digits were consumed, so p would not move and the loop would never end without this
        // exit.
        if (end == p) break;
        ids.push_back(static_cast<int32_t>(v));
        p = *end == ',' ? end + 1 : end;
    }
    return ids;
}

// The cached document of the entry's id (created when new): ready once its data item is present;
// its graphic ids are kept, and graphics not yet cached and ready are asked for.
template <DocKind Kind>
CachedDocumentRef convert_entry(cJSON* e, const DocConvertContext& context) {
    DocumentCache& cache = context.cache;
    DocChildOps& children = context.children;
    CachedDocumentRef doc;
    if constexpr (Kind == DocKind::kPicture) {
        const cJSON* id = cJSON_GetObjectItem(e, k::kPictureId);
        const std::string text = cJSON_IsString(id) && id->valuestring ? id->valuestring : "";
        // The 32 digits split into two 64-bit halves that form the cache key. A text of any other
        // length gives 0 for both halves.
        const uint64_t high = text.size() == 32 ? read_hex64(text.substr(0, 16).c_str()) : 0;
        const uint64_t low = text.size() == 32 ? read_hex64(text.substr(16).c_str()) : 0;
        // The lookup inserts an empty reference for a new key, so the next line must fill it
        // before anything reads the cache.
        CachedDocumentRef& slot = cache.pictures[{high, low}];
        if (!slot) slot = std::make_shared<CachedDocument>();
        doc = slot;
        doc->kind = Kind;
        doc->picture_high = high;
        doc->picture_low = low;
        const cJSON* picture = cJSON_GetObjectItem(e, kB);
        // False when the walker deleted the picture item because flag 20 was clear. The document
        // is marked ready either way, so ready alone does not tell that the full picture is there.
        doc->has_picture = cJSON_IsString(picture) && picture->valuestring && picture->valuestring[0];
        doc->ready = 1;
        return doc;
    } else {
        doc = cache.find_or_create(Kind, id_item(e, k::kPictureId));
        const cJSON* data = cJSON_GetObjectItem(e, kD);
        // An entry listed without data leaves the data and ready byte of an earlier conversion in
        // place.
        if (cJSON_IsString(data) && data->valuestring && data->valuestring[0]) {
            doc->data = data->valuestring;
            doc->ready = 1;
        }
        // Replaced on every conversion, unlike the data: an entry without the list empties it.
        doc->graphic_ids = id_list_item(e, k::kGraphicIds);
        const std::vector<int32_t> items = id_list_item(e, k::kStructIds);
        // Only the first id of the list is used, and an empty list keeps the id already stored.
        if (!items.empty()) doc->struct_item_id = items.front();
        for (int32_t g : doc->graphic_ids) {
            const CachedDocumentRef gd = cache.find(DocKind::kVectorGraphic, g);
            // A plain child operation succeeds on its first update after the start and asks for
            // ids, which is what puts this graphic into a batched fetch.
            if (!gd || !gd->ready)
                children.push_back(std::make_unique<DocChildOp>(g, static_cast<uint8_t>(DocKind::kVectorGraphic), k::kGraphicIds));
        }
        return doc;
    }
}

// The check of a restored record's name that the listing did not vouch for, run by the job with
// its other child operations: the job ends only once the check has; the document and its entry
// table then carry the result.
class NameCheckOp : public DocChildOp {
public:
    // The order matters: the base reads document->id and job_ copies the reference before
    // document_ moves it away. Members are initialised in declaration order, so declaring
    // document_ ahead of job_ would hand the check a moved-from reference.
    NameCheckOp(MatchDocumentRef document, lua_State* L)
        : DocChildOp(document->id, static_cast<uint8_t>(DocKind::kMatch), TextCheckJob::kRequestName),
          job_(document, 0),
          document_(std::move(document)),
          L_(L) {}
    void start() override {
        job_.start();
        state_ = 1;
    }
    // Returns true once the check has ended, whether or not it succeeded; the job's end state is
    // taken over, and only state 3 refreshes the document's fields.
    bool update(float) override {
        if (!job_.update()) return false;
        state_ = job_.state();
        if (state_ == 3) document_->refresh_check_fields(L_);
        return true;
    }
    bool asks_for_ids() const override { return false; }

private:
    TextCheckJob job_;
    MatchDocumentRef document_;
    // Not owned: the script state must still exist when a successful check refreshes the fields.
    lua_State* L_;
};

// Match entries go through the match document reader, which keeps its document in the cache's
// match map; the cached document it returns is ready once the record's data was restored. A
// record restored from an entry the service has not checked has its name checked (unless the
// listing's check results are to be taken as they stand).
CachedDocumentRef convert_match(cJSON* e, const DocConvertContext& context) {
    // Has to run before the lookup below, since it is what puts the document in the cache's match
    // map.
    const MatchDocumentRef m = MatchDocument::read_from_entry(e, context.converter_flag, context.cache, context);
    if (m->data_loaded && !m->checked && context.converter_flag == 0)
        context.children.push_back(std::make_unique<NameCheckOp>(m, context.L));
    return context.cache.find(DocKind::kMatch, m->id);
}

// The rows must stand in DocKind order, because doc_store_kind indexes by the enum value. The four
// numbers after the name are the ready, graphics, pictures and struct flags, then hex_ids: the
// player row needs flag 5 for ready, 7 for graphics, 20 for pictures and 16 for its struct item.
const DocStoreKind kKinds[] = {
    {DocKind::kTeam, "TeamDocStore", 0, -1, -1, -1, 0, team_query, team_attributes, table(kTeamSteps),
     convert_entry<DocKind::kTeam>},
    {DocKind::kMatch, "MatchDocStore", 21, -1, -1, -1, 0, match_query, match_attributes, table(kMatchSteps),
     convert_match},
    {DocKind::kVectorGraphic, "VectorGraphicDocStore", 15, -1, -1, -1, 0, graphic_query, match_attributes,
     table(kGraphicSteps), convert_entry<DocKind::kVectorGraphic>},
    {DocKind::kStructItem, "StructItemDocStore", 17, 19, -1, -1, 0, struct_query, struct_attributes, table(kStructSteps),
     convert_entry<DocKind::kStructItem>},
    {DocKind::kPicture, "PictureDocStore", 20, -1, -1, -1, 1, picture_query, picture_attributes, table(kPictureSteps),
     convert_entry<DocKind::kPicture>},
    {DocKind::kGraph, "GraphDocStore", 12, 14, -1, -1, 0, graph_query, match_attributes, table(kGraphSteps),
     convert_entry<DocKind::kGraph>},
    {DocKind::kCompanion, "TeamCompanionDocStore", 5, 7, 20, -1, 0, companion_query, team_attributes,
     table(kCompanionSteps), convert_entry<DocKind::kCompanion>},
    {DocKind::kPlayer, "PlayerDocStore", 5, 7, 20, 16, 0, player_query, team_attributes, kPlayerWalk,
     convert_entry<DocKind::kPlayer>},
};
// Catches a missing or extra row, but not two rows swapped.
static_assert(std::size(kKinds) == static_cast<size_t>(DocKind::kCount));

}  // namespace

// The index is not checked, so kind must be below kCount. The row has static storage, which lets a
// job keep the reference for its whole life.
const DocStoreKind& doc_store_kind(DocKind kind) { return kKinds[static_cast<int>(kind)]; }

// Index 2 gives "club"; a value outside 0 to 4, kNoKind included, gives an empty text.
std::string doc_kind_name(int32_t kind) {
    static const char* const kNames[] = {"limited", "test", "club", "school", "exhibition"};
    return kind >= 0 && kind < 5 ? kNames[kind] : std::string();
}
