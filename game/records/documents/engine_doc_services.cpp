// The engine's document record services and their installation at boot.
#include "game/records/documents/engine_doc_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/bindings/graph_slot.h"
#include "game/bindings/graph_slot_schema.h"
#include "game/records/documents/team_record.h"
#include "game/records/graphs/setup_graph.h"
#include "records/layouts/schema_blob.h"
#include "records/structs/struct_schema.h"
#include "script/binding/engine_services.h"
#include "vector/graphics/graphic_item.h"
#include "vector/scene/vector_scene.h"

namespace {

// The graphic ids of a record kind that carries them, or null.
int32_t* graphic_ids_of(DocKind kind, void* record) {
    // The kind alone decides the cast, so the record must really be of the type that goes with it;
    // a mismatched pair would read unrelated memory as ids.
    switch (kind) {
        case DocKind::kCompanion: return static_cast<TeamCompanionRecord*>(record)->graphic_ids;
        case DocKind::kPlayer: return static_cast<PlayerCardRecord*>(record)->graphic_ids;
        case DocKind::kStructItem: return static_cast<StructItemRecord*>(record)->graphic_ids;
        default: return nullptr;
    }
}
// Both id loops walk this many entries of whichever array graphic_ids_of returns, so the arrays of
// all three record types must hold at least four.
constexpr int32_t kRecordGraphicIds = 4;

VectorScene* scene_of(const void* scene) { return static_cast<VectorScene*>(const_cast<void*>(scene)); }

// Least significant byte first: 0x1234 is appended as 34 12 00 00.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The u32 at `at`, advancing it; false when it does not fit.
bool take_u32(const uint8_t* bytes, size_t size, size_t& at, uint32_t& v) {
    // Testing size first keeps size - 4 from wrapping. With size 10, an offset of 6 still fits
    // (bytes 6 to 9) and 7 does not.
    if (size < 4 || at > size - 4) return false;
    v = uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 3]} << 24;
    at += 4;
    return true;
}

// u32 n, the record's schema blob; false when it could not be built.
bool put_blob(std::vector<uint8_t>& out, const SchemaRecordType& type, const void* object) {
    ByteBuffer blob;
    blob.init();
    if (!SchemaBlob::save(type, object, blob)) return false;
    put_u32(out, blob.size);
    out.insert(out.end(), blob.data, blob.data + blob.size);
    blob.release();
    return true;
}
// The schema blob of a form read into the object: the bytes at `at` after their length.
bool take_blob(const uint8_t* bytes, size_t size, size_t& at, const SchemaRecordType& type, void* object) {
    uint32_t n = 0;
    // After a successful take_u32 the offset is at most size, so size - at cannot wrap, and a
    // length larger than the remaining bytes is refused before the load sees it.
    if (!take_u32(bytes, size, at, n) || n > size - at) return false;
    const SchemaLoadResult r = SchemaBlob::load(type, object, RecordBlob{bytes + at, n});
    at += n;
    return r.status == SchemaLoadStatus::Loaded;
}

EngineDocRecordServices g_engine_services;
DocRecordServices* g_previous = nullptr;

ServiceStart doc_services_start(EngineRun&) {
    // The services replaced here are kept so that stop can put them back; stop therefore relies on
    // start having run.
    g_previous = set_doc_record_services(&g_engine_services);
    return ServiceStart::running;
}
void doc_services_stop(EngineRun&) { set_doc_record_services(g_previous); }
void doc_services_describe(char* out, size_t capacity) {
    std::snprintf(out, capacity, "graphic and graph forms, graphic ids, team summaries, structure texts");
}

// Constant initialisation makes the descriptor complete before the registration object below is
// constructed. There is no frame callback because the services only work when called.
constinit const EngineService kDocServices{.name = "document records",
                                           .boot = BootStage::records,
                                           .frame_stage = FrameStage::none,
                                           .start = doc_services_start,
                                           .frame = nullptr,
                                           .stop = doc_services_stop,
                                           .publish = nullptr,
                                           .describe = doc_services_describe};
EngineServiceRegistration s_doc_services(kDocServices);

}  // namespace

void EngineDocRecordServices::collect_graphic_ids(DocKind kind, const void* record, const void* scene,
                                                  HeapIntHashMap& map) {
    const int32_t* ids = graphic_ids_of(kind, const_cast<void*>(record));
    if (!ids) return;
    for (int32_t i = 0; i < kRecordGraphicIds; ++i) {
        const uint32_t x = static_cast<uint32_t>(ids[i]);
        // The unsigned view lets one test drop several cases: 0 fails the lower bound, while -1
        // turns into 0xFFFFFFFF and fails the upper one together with the published ids.
        if (x < 1 || x >= kFirstPublishedGraphicId) continue;
        // Built-in ids keep this -1; the branch below looks up ids from kFirstLocalGraphicId on in
        // the scene.
        int32_t value = -1;
        if (x >= kFirstLocalGraphicId) {
            // Without a scene no user id can be resolved, so all of them are left out and only
            // built-in ids are collected.
            const GraphicItem* item = scene ? scene_of(scene)->object_by_id(static_cast<int32_t>(x)) : nullptr;
            if (!item) continue;
            value = item->header.in_force() ? item->header.document_id : -1;
        }
        int32_t key = static_cast<int32_t>(x);
        bool found = false;
        // Whether the key was already there is not consulted: an id that occurs twice lands in the
        // same slot and its value is simply written again.
        const int32_t slot = map.find_or_insert(&key, &found);
        if (slot < 0) continue;
        // A slot is used as two consecutive int32 values, key then value, so the map passed in
        // must have been set up with entries of at least eight bytes.
        int32_t* entry = reinterpret_cast<int32_t*>(map.slot(slot));
        entry[0] = key;
        entry[1] = value;
    }
}

// Rewrites the record in place, so a caller that still needs the scene's ids must pass a copy. It
// is meant to run once per record: an id that came out as -1 would become 0 on a second pass.
void EngineDocRecordServices::remap_graphic_ids(DocKind kind, void* record, const void* scene) {
    int32_t* ids = graphic_ids_of(kind, record);
    if (!ids) return;
    for (int32_t i = 0; i < kRecordGraphicIds; ++i) {
        int32_t& x = ids[i];
        if (x == -1) {
            x = 0;
        } else if (static_cast<uint32_t>(x) >= kFirstLocalGraphicId && static_cast<uint32_t>(x) < kFirstPublishedGraphicId) {
            x = GraphSlot::published_id_of(scene_of(scene), x);
        }
    }
}

TeamSummary EngineDocRecordServices::team_summary(const TeamRecord& team, const void*) {
    TeamSummary summary;
    const int32_t squad = TeamRecord::used(team.squad.count, TeamRecord::kSquad);
    summary.count = static_cast<uint8_t>(squad);
    for (int32_t i = 0; i < squad; ++i) summary.lists[1].push_back(team.squad.entries[i]);
    // Without a line-up, lists 0 and 2 stay empty while the count and list 1 still describe the
    // squad.
    if (TeamRecord::used(team.sheets.count, TeamRecord::kSheets) > 0) {
        const TeamSheet& first = team.sheets.entries[0];
        // The stored count is bounded at both ends before it is used as an index limit, so a
        // negative one yields no players and a large one stops at the capacity.
        const int32_t n = std::clamp(first.count, 0, TeamSheet::kCapacity);
        for (int32_t i = 0; i < n; ++i) summary.lists[0].push_back(first.players[i]);
        for (int32_t role : first.role_players)
            if (role != 0) summary.lists[2].push_back(role);
    }
    return summary;
}

// An empty result means failure. A form that was written has at least its two length words, so it
// is never empty, even for a graphic without a path stream.
std::vector<uint8_t> EngineDocRecordServices::serialize_graphic(const GraphicItem& item) {
    std::vector<uint8_t> out;
    if (!put_blob(out, kGraphicItemRecord, &item)) return {};
    const uint32_t n = item.data ? item.data->used : 0;
    put_u32(out, n);
    if (n) out.insert(out.end(), item.data->bytes(), item.data->bytes() + n);
    return out;
}

std::vector<uint8_t> EngineDocRecordServices::write_graph_slot(const GraphSlot& slot) {
    std::vector<uint8_t> out;
    if (!put_blob(out, kGraphSlotRecord, &slot)) return {};
    const uint32_t n = slot.graph ? slot.graph->encoded_size() : 0;
    put_u32(out, n);
    if (n) {
        // The offset is noted before the resize and the pointer taken after it, because growing
        // the vector may move its storage. encoded_size and encode_be must agree on n, since
        // exactly that much room is made.
        const size_t at = out.size();
        out.resize(at + n);
        slot.graph->encode_be(out.data() + at, 0);
    }
    return out;
}

std::string EngineDocRecordServices::struct_text(const StructItemRecord& record, const char* field_name) {
    const StructKind* kind = record.content.kind();
    if (!kind || !field_name) return std::string();
    int32_t index = 0;
    const StructField* field = StructSchema::find_field_indexed(*kind, field_name, &index);
    if (!field) return std::string();
    // The cast only satisfies field_string's parameter type. The text is copied into the returned
    // string, so the result does not depend on the record's lifetime.
    const char* text = StructSchema::field_string(const_cast<StructValue*>(&record.content), *field, index);
    return text ? std::string(text) : std::string();
}

bool EngineDocRecordServices::picture_accepts(const void*, uint64_t high, uint64_t low) { return (high | low) != 0; }

bool read_graphic_form(const uint8_t* bytes, size_t size, GraphicItem& item, std::vector<uint8_t>& stream) {
    size_t at = 0;
    uint32_t n = 0;
    stream.clear();
    if (!take_blob(bytes, size, at, kGraphicItemRecord, &item) || !take_u32(bytes, size, at, n) || n > size - at)
        return false;
    stream.assign(bytes + at, bytes + at + n);
    // Bytes left over after the stream make the form invalid, although item and stream are already
    // filled by then; callers must check the result before using either.
    return at + n == size;
}

bool read_graph_slot_form(const uint8_t* bytes, size_t size, GraphSlot& slot) {
    size_t at = 0;
    uint32_t n = 0;
    if (!take_blob(bytes, size, at, kGraphSlotRecord, &slot) || !take_u32(bytes, size, at, n) || n > size - at)
        return false;
    // A zero length stands for a slot saved without a graph, and then nothing may follow it.
    if (n == 0) return at == size;
    // Setup bytes need a graph to decode into; this function does not create one itself.
    if (!slot.graph) return false;
    const uint32_t end = slot.graph->decode_be(RecordBlob{bytes + at, n}, 0);
    // The decoder must end exactly at n, so a graph that stops short of its stated length is
    // refused as well as one followed by extra bytes.
    return end == n && at + n == size;
}
