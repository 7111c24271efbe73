#pragma once
// The saved form of an innings statistics block and of one player's figures as schema record
// types (the object is an InningsStats, or a PlayerInningsStats).
#include "game/bindings/innings_stats.h"
#include "records/layouts/schema_blob.h"

namespace innings_stats_schema {
extern const SchemaRecordType kType;
extern const SchemaRecordType kPlayerType;
}  // namespace innings_stats_schema
