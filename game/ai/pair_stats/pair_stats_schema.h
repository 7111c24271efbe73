#pragma once
// The saved form of the pair statistics: eighteen named members in a schema blob, read back by
// name so that blobs of other layouts and of the other byte order load.
#include "game/ai/pair_stats/pair_stats.h"
#include "records/layouts/schema_blob.h"

namespace pair_stats_schema {

constexpr const char* kRoot = "PairStats";
constexpr const char* kKeysSuffix = "_keys";
// A setting whose saved hand is neither 0 nor 1 gets hand 0 when its name holds this text.
constexpr const char* kHandZeroMarker = "RH";

// The record type for SchemaBlob::save and SchemaBlob::load (the object is a PairStats).
extern const SchemaRecordType kType;

// The three routines over a context whose object is a PairStats.
void declare(SchemaContext& ctx);
void write(SchemaContext& ctx);
void read(SchemaContext& ctx);

}  // namespace pair_stats_schema
