#pragma once
// The engine's document record services: the saved forms the graphic and graph documents carry,
// the graphic ids of the records the documents name, the team summary, the structure texts and the
// picture check. The program installs them at boot (set_doc_record_services) in place of the
// defaults, which answer "nothing".
//
// The saved form of a graphic: u32 n, the schema blob of its GraphicItem record (n bytes), u32 m,
// its path stream (m bytes). The saved form of a graph slot: u32 n, the schema blob of its
// GraphSlot record, u32 m, its setup graph in the big-endian format (m bytes, 0 without a graph).
// All lengths little-endian.
#include <cstdint>
#include <vector>

#include "game/records/documents/doc_records.h"

class EngineDocRecordServices final : public DocRecordServices {
public:
    // Records with graphic ids (team companion, player and struct item records): every id from 1
    // to 0x3FFFFF, built-in ids with -1, user ids the scene holds with their graphic's document id
    // while its link is in force (else -1); user ids the scene lacks are not collected.
    void collect_graphic_ids(DocKind kind, const void* record, const void* scene, HeapIntHashMap& map) override;
    // The same records' ids rewritten for a document: -1 becomes 0, user ids their graphic's
    // document id (-1 while unpublished), built-in and published ids stay.
    void remap_graphic_ids(DocKind kind, void* record, const void* scene) override;
    // Count: the squad's size (at most 35); lists: the first line-up's players, the squad, the
    // first line-up's role players (those that are set).
    TeamSummary team_summary(const TeamRecord& team, const void* player_table) override;
    std::vector<uint8_t> serialize_graphic(const GraphicItem& item) override;
    std::vector<uint8_t> write_graph_slot(const GraphSlot& slot) override;
    // The text of the record's structure field (a "#n" suffix picks element n); empty when the
    // structure's kind or the field is unknown.
    std::string struct_text(const StructItemRecord& record, const char* field_name) override;
    // A picture is one that has an identifier (its two halves are not both 0).
    bool picture_accepts(const void* further_table, uint64_t high, uint64_t low) override;
};

// Reads the saved forms back: false (the outputs as far as they were read) for bytes that do
// not hold one whole.
bool read_graphic_form(const uint8_t* bytes, size_t size, GraphicItem& item, std::vector<uint8_t>& stream);
bool read_graph_slot_form(const uint8_t* bytes, size_t size, GraphSlot& slot);
