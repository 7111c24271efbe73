// Least saved forms of the document records, their copies, the team summary blob and the default
// record services.
#include "game/records/documents/doc_records.h"

#include <algorithm>

#include "game/records/documents/team_record.h"
#include "records/layouts/schema_blob.h"

// Copies struct items and gives the document records a saved form through declare, write and read
// callbacks that share one SchemaContext. Companion, player card and struct item are stored as one
// raw block of memory, while the team is stored as separately named members. Members are found by
// name at write and read time, and one that is absent or lies outside the buffer is skipped
// without an error. The team summary builds a layout database of its own and returns table and
// record as one byte vector. The record services fall back to a default object until others are
// installed.
void StructItemRecord::assign(const StructItemRecord& src) {
    word_a = src.word_a;
    word_b = src.word_b;
    byte_a = src.byte_a;
    // The content's length is the source's, at most the 181 bytes the record holds.
    content.kind_index = src.content.kind_index;
    // Only this many bytes are overwritten: a source length of 40 leaves bytes 40 to 180 of the
    // destination as they were.
    const uint16_t n = std::min<uint16_t>(src.content.length(), kContentBytes);
    std::memcpy(content_bytes, src.content_bytes, n);
    byte_b = src.byte_b;
    copy_graphic_header(link, src.link);
    std::memcpy(graphic_ids, src.graphic_ids, sizeof graphic_ids);
}

namespace {

// Declaring, writing and reading meet only through this name, so all three have to use the same
// one.
constexpr const char* kImage = "image";

// One raw member holding the record's bytes; a shorter stored member fills the front.
template <typename T>
void declare_image(SchemaContext& ctx) {
    // The size is passed on as a uint16_t, where 65,536 would turn into 0; a type that large stops
    // the build instead.
    static_assert(sizeof(T) <= 0xFFFF);
    ctx.layout->add_field(*ctx.db, record_name_hash(kImage), kRawLayout, static_cast<uint16_t>(sizeof(T)), kImage);
}
template <typename T>
void write_image(SchemaContext& ctx) {
    const RecordField* f = ctx.layout->find_field(kImage);
    // Summed in 64 bits so that a large base cannot wrap round and pass the test. A record that
    // does not fit whole is not written at all.
    if (!f || static_cast<uint64_t>(ctx.base) + f->offset + sizeof(T) > ctx.buffer->size) return;
    std::memcpy(ctx.buffer->data + ctx.base + f->offset, ctx.object, sizeof(T));
}
template <typename T>
void read_image(SchemaContext& ctx) {
    const RecordField* f = ctx.layout ? ctx.layout->find_field(kImage) : nullptr;
    // The count is used as a number of bytes below, which holds only for a raw member.
    if (!f || f->layout != kRawLayout) return;
    const uint64_t at = static_cast<uint64_t>(ctx.base) + f->offset;
    if (at >= ctx.blob->size) return;
    // The smallest of stored size, type size and bytes left wins: 100 stored bytes for a 120-byte
    // type with 60 left in the blob copy 60, and the rest of the object keeps its values. The
    // return above keeps the subtraction from going below zero.
    const uint64_t n = std::min<uint64_t>({f->count, sizeof(T), ctx.blob->size - at});
    std::memcpy(ctx.object, ctx.blob->data + at, n);
}

// The team's least saved form: its two ids, its name, its companion id and its link.
constexpr const char* kTeamIds = "ids";
constexpr const char* kTeamName = "name";
constexpr const char* kTeamCompanion = "companion";
constexpr const char* kTeamLink = "link";
constexpr const char* kTeamFlags = "flags";
// The counts must agree with the byte sizes in write_team and read_team (two ids as 8 bytes, the
// companion as 4, the flags as 2), because put and get check against the end of the data, not
// against the member's own size.
void declare_team(SchemaContext& ctx) {
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kTeamIds, 2);
    ctx.layout->add_field(*ctx.db, record_name_hash(kTeamName), kRawLayout, TeamInfo::kNameSize, kTeamName);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kTeamCompanion, 1);
    ctx.layout->add_field(*ctx.db, record_name_hash(kTeamLink), kRawLayout, sizeof(GraphicHeader), kTeamLink);
    RecordField::add_u16(*ctx.layout, *ctx.db, kTeamFlags, 1);
}
// All or nothing for one member; a member that is skipped does not stop the ones after it.
void put(SchemaContext& ctx, const char* name, const void* bytes, uint32_t n) {
    const RecordField* f = ctx.layout->find_field(name);
    if (f && static_cast<uint64_t>(ctx.base) + f->offset + n <= ctx.buffer->size)
        std::memcpy(ctx.buffer->data + ctx.base + f->offset, bytes, n);
}
// Unlike read_image, this takes no partial member: one cut off by the end of the blob leaves the
// target unchanged.
void get(SchemaContext& ctx, const char* name, void* bytes, uint32_t n) {
    const RecordField* f = ctx.layout ? ctx.layout->find_field(name) : nullptr;
    if (!f) return;
    const uint64_t at = static_cast<uint64_t>(ctx.base) + f->offset;
    if (at + n <= ctx.blob->size) std::memcpy(bytes, ctx.blob->data + at, n);
}
void write_team(SchemaContext& ctx) {
    const TeamRecord& t = *static_cast<const TeamRecord*>(ctx.object);
    const int32_t ids[2] = {t.id0, t.id1};
    put(ctx, kTeamIds, ids, sizeof ids);
    put(ctx, kTeamName, t.info.name, TeamInfo::kNameSize);
    put(ctx, kTeamCompanion, &t.companion_id, 4);
    put(ctx, kTeamLink, &t.link, sizeof t.link);
    put(ctx, kTeamFlags, &t.flags, 2);
}
void read_team(SchemaContext& ctx) {
    TeamRecord& t = *static_cast<TeamRecord*>(ctx.object);
    // Starts from the current ids, so that the assignments below change nothing when the member is
    // not found.
    int32_t ids[2] = {t.id0, t.id1};
    get(ctx, kTeamIds, ids, sizeof ids);
    t.id0 = ids[0];
    t.id1 = ids[1];
    get(ctx, kTeamName, t.info.name, TeamInfo::kNameSize);
    // The stored name may fill all its bytes without a closing zero.
    t.info.name[TeamInfo::kNameSize - 1] = 0;
    get(ctx, kTeamCompanion, &t.companion_id, 4);
    get(ctx, kTeamLink, &t.link, sizeof t.link);
    get(ctx, kTeamFlags, &t.flags, 2);
}

DocRecordServices g_default_services;
// Null selects the defaults. The pointer is not owned, so installed services must outlive their
// use.
DocRecordServices* g_services = nullptr;

}  // namespace

namespace doc_record_schema {
const SchemaRecordType kCompanion{"TeamCompanionRecord", declare_image<TeamCompanionRecord>,
                                  write_image<TeamCompanionRecord>, read_image<TeamCompanionRecord>};
const SchemaRecordType kPlayerCard{"PlayerCardRecord", declare_image<PlayerCardRecord>, write_image<PlayerCardRecord>,
                                   read_image<PlayerCardRecord>};
const SchemaRecordType kStructItem{"StructItemRecord", declare_image<StructItemRecord>, write_image<StructItemRecord>,
                                   read_image<StructItemRecord>};
// Both callbacks cast the context's object without a check, so it has to be a TeamRecord.
const SchemaRecordType kTeam{"TeamRecord", declare_team, write_team, read_team};
}  // namespace doc_record_schema

namespace {
constexpr const char* kSummaryLayout = "TeamSummary";
constexpr const char* kSummaryCount = "count";
constexpr const char* kSummaryListCount[3] = {"list0_count", "list1_count", "list2_count"};
constexpr const char* kSummaryListValues[3] = {"list0_values", "list1_values", "list2_values"};
constexpr int32_t kSummaryIds = 35;
}  // namespace

std::vector<uint8_t> team_summary_blob(const TeamSummary& summary) {
    RecordDatabase db;
    db.init();
    bool existed = false;
    RecordLayout* layout = db.find_or_create_layout(kSummaryLayout, &existed);
    RecordField::add_u8(*layout, db, kSummaryCount, 1);
    for (int k = 0; k < 3; ++k) {
        RecordField::add_builtin(*layout, db, kSummaryListCount[k], BuiltinLayout::Int16, 1);
        RecordField::add_by_type_name_a(*layout, db, kSummaryListValues[k], kSummaryIds);
    }
    // Taken once all fields are declared, since the record starts right behind the finished table.
    const uint32_t table = db.serialized_size();
    ByteBuffer buffer;
    buffer.init();
    std::vector<uint8_t> out;
    // If the reservation fails, the result stays empty and the clean-up below still runs.
    if (buffer.reserve(table + db.largest_layout_size())) {
        db.write_table(buffer, 0);
        const RecordLayout& l = *db.find_layout(kSummaryLayout);
        std::memcpy(buffer.data + table + l.find_field(kSummaryCount)->offset, &summary.count, 1);
        for (int k = 0; k < 3; ++k) {
            // A list of 40 ids is stored as count 35 with its first 35 ids.
            const int16_t n = static_cast<int16_t>(std::min<size_t>(summary.lists[k].size(), kSummaryIds));
            std::memcpy(buffer.data + table + l.find_field(kSummaryListCount[k])->offset, &n, 2);
            // An empty vector may give a null data pointer, which memcpy must not receive even for
            // 0 bytes.
            if (n > 0)
                std::memcpy(buffer.data + table + l.find_field(kSummaryListValues[k])->offset, summary.lists[k].data(),
                            static_cast<size_t>(n) * 4);
        }
        out.assign(buffer.data, buffer.data + buffer.size);
    }
    buffer.release();
    db.destroy();
    return out;
}

void DocRecordServices::collect_graphic_ids(DocKind, const void*, const void*, HeapIntHashMap&) {}
void DocRecordServices::remap_graphic_ids(DocKind, void*, const void*) {}
TeamSummary DocRecordServices::team_summary(const TeamRecord&, const void*) { return {}; }
std::vector<uint8_t> DocRecordServices::serialize_graphic(const GraphicItem&) { return std::vector<uint8_t>(4, 0); }
std::vector<uint8_t> DocRecordServices::write_graph_slot(const GraphSlot&) { return std::vector<uint8_t>(4, 0); }
std::string DocRecordServices::struct_text(const StructItemRecord&, const char*) { return std::string(); }
// Callers have to expect null.
const StructItemRecord* DocRecordServices::find_struct_item(const void*, int32_t) { return nullptr; }

// Accepting every picture means the picture check in resolve_id_list drops no cached document by
// default.
bool DocRecordServices::picture_accepts(const void*, uint64_t, uint64_t) { return true; }

DocRecordServices& doc_record_services() { return g_services ? *g_services : g_default_services; }
// Handing the returned pointer back later restores the earlier state, also when it is null.
DocRecordServices* set_doc_record_services(DocRecordServices* services) {
    DocRecordServices* previous = g_services;
    g_services = services;
    return previous;
}
