#pragma once
// The saved form of the id-map member of a record's set-up: the graphic id map (its count, keys
// and values as parallel arrays) and the two-slot entry list (its count and entries).
#include <cstdint>

#include "game/records/match_record.h"

namespace IdMapMember {

constexpr const char* kLayout = "IdMapMember";
constexpr const char* kMapLayout = "IdMap";
constexpr const char* kMapField = "id_table";
constexpr const char* kIdsName = "ids";
constexpr const char* kEntriesName = "entries";

// Declares the member's layouts when new and adds the member (1 element) to the owner.
void declare_schema(RecordLayout& owner, RecordDatabase& db, const NameArg& name);
// Writes the member; returns the byte size of its layout.
uint32_t write_schema(const RecordLayout& owner, RecordDatabase& db, ByteBuffer& buffer, uint32_t position,
                      const IdMap7088& ids, const TextEntryList& list, const NameArg& name);
// 0 when the owner has no such member (nothing changed); else the stored member size. The map
// is rebuilt once its layout is present (at most 665 pairs are read); the list takes the stored
// count (at most 2) and the stored entries, stepped by the stored entry size.
uint32_t read_schema(const RecordLayout& owner, RecordDatabase& db, const RecordBlob& blob, uint32_t position,
                     IdMap7088& ids, TextEntryList& list, const NameArg& name);

}  // namespace IdMapMember
