#pragma once
// The records the document stores write that no other code defines yet: the team companion, the
// player card (the 2,740-byte player record of the documents), the struct item and the picture
// record, with the optional flag of the submit methods and the engine services the document
// builders call (graphic-id collection, summaries, serialisers, struct texts, tables). The
// services are an interface the program and tests install; the default answers "nothing".
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/records/graphic_header.h"
#include "records/structs/struct_schema.h"
#include "script/binding/int_hash_map.h"

struct TeamRecord;
struct GraphSlot;
struct GraphicItem;
struct GraphTable;
struct SchemaRecordType;

// The optional boolean argument of the submit methods.
struct OptionalFlag {
    uint8_t value = 0;
    bool present = false;
};

// A counted byte list of the companion record.
struct CountedBytes16 {
    int32_t count;
    uint8_t bytes[16];
};

// The property set of companion and player records: the picture id and the struct item id.
struct DocPropertySet {
    uint64_t picture_low;
    uint64_t picture_high;
    int32_t struct_item_id;
};

struct TeamCompanionRecord {
    static constexpr int32_t kTextBytes = 20;
    int32_t id;
    char first_text[kTextBytes];
    char second_text[32];
    uint8_t variant_flag;
    DocPropertySet properties;
    CountedBytes16 first_bytes;
    CountedBytes16 second_bytes;
    int32_t graphic_ids[4];

    void init() {
        std::memset(this, 0, sizeof *this);
    }
    // Counts of both byte lists to 0, nothing else.
    void release() { first_bytes.count = second_bytes.count = 0; }
};

// One 1,104-byte entry of a player card (the entry type of the team record's choices).
struct PlayerCardEntry {
    int32_t words[276];
};

// The player record of the documents and the career.
struct PlayerCardRecord {
    DocPropertySet properties;
    int32_t count_word;
    uint8_t variant_flag;
    char first_text[20];
    char second_text[32];
    GraphicHeader link;
    int32_t entry_count;
    int32_t entry_capacity;
    uint8_t reserved[8];
    PlayerCardEntry entries[2];
    int32_t local_player_id;
    int32_t trailing_number;
    int32_t graphic_ids[4];
    uint8_t tail[380];

    void init() {
        std::memset(this, 0, sizeof *this);
        link.init();
        entry_capacity = 2;
    }
    // The third word of each used entry (from the last) to 0, the entry count and the count word
    // after the property set to 0.
    void clear_entries() {
        const int32_t n = entry_count < 0 ? 0 : entry_count > 2 ? 2 : entry_count;
        for (int32_t i = n - 1; i >= 0; --i) entries[i].words[2] = 0;
        entry_count = 0;
        count_word = 0;
    }
    GraphicHeader* link_address() { return &link; }
};

struct StructItemRecord {
    static constexpr uint16_t kContentBytes = 181;
    int32_t word_a;
    int32_t word_b;
    uint8_t byte_a;
    StructValue content;
    uint8_t content_bytes[kContentBytes];
    uint8_t byte_b;
    GraphicHeader link;
    int32_t graphic_ids[4];

    void init() {
        std::memset(this, 0, sizeof *this);
        content.set_length(kContentBytes);
        link.init();
    }
    // Member by member; the content's kind byte and as many field bytes as the source's length
    // (at most 181), the destination keeping its own length field.
    void assign(const StructItemRecord& src);
};

// An encoded image of a picture record: its JPEG bytes and whether it has pixels.
struct EncodedImage {
    std::vector<uint8_t> jpeg;
    bool has_pixels = false;
    void clear() {
        jpeg.clear();
        has_pixels = false;
    }
};

struct PictureRecord {
    uint64_t id_low = 0;
    uint64_t id_high = 0;
    EncodedImage picture;
    EncodedImage thumbnail;
};

// Least saved forms of the records above (one raw image member each; the engine's real layouts
// replace them).
namespace doc_record_schema {
extern const SchemaRecordType kCompanion;
extern const SchemaRecordType kPlayerCard;
extern const SchemaRecordType kStructItem;
extern const SchemaRecordType kTeam;
}  // namespace doc_record_schema

// The count byte and three lists of up to 35 ids the team document carries.
struct TeamSummary {
    uint8_t count = 0;
    std::vector<int32_t> lists[3];
};

enum class DocKind : uint8_t { kTeam, kMatch, kVectorGraphic, kStructItem, kPicture, kGraph, kCompanion, kPlayer, kCount };

class DocRecordServices {
public:
    virtual ~DocRecordServices() = default;
    // {graphic id -> document id or -1} of the graphics a record uses (8-byte entries), then the
    // record's graphic ids rewritten to document ids.
    virtual void collect_graphic_ids(DocKind, const void* record, const void* scene, HeapIntHashMap& map);
    virtual void remap_graphic_ids(DocKind, void* record, const void* scene);
    // {graph id -> document id or -1} of a team's setup graphs, then rewritten.
    virtual void collect_graph_ids(const TeamRecord&, const GraphTable&, HeapIntHashMap&) {}
    virtual void adjust_graph_ids(TeamRecord&, const GraphTable&) {}
    virtual TeamSummary team_summary(const TeamRecord&, const void* player_table);
    // The serialised form of a graphic and of a graph slot with its graph.
    virtual std::vector<uint8_t> serialize_graphic(const GraphicItem& item);
    virtual std::vector<uint8_t> write_graph_slot(const GraphSlot& slot);
    // The text of a struct field (the name may carry a "#" element index).
    virtual std::string struct_text(const StructItemRecord&, const char* field_name);
    virtual const StructItemRecord* find_struct_item(const void* table, int32_t id);
    virtual void remap_struct_item(PlayerCardRecord&, const void*) {}
    // The engine's picture check of one cached picture against the save context's further table.
    virtual bool picture_accepts(const void* further_table, uint64_t high, uint64_t low);
};
DocRecordServices& doc_record_services();
// The team document's summary part: its layout table and record (count byte, three counted id lists).
std::vector<uint8_t> team_summary_blob(const TeamSummary& summary);
// Installs the services (null: the defaults); returns the previous ones.
DocRecordServices* set_doc_record_services(DocRecordServices* services);
