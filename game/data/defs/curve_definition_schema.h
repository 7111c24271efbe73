#pragma once
// Schema pieces of a CurveDefinition for the records that embed one: its grid (one block of raw
// cell bytes), its counted list of 16-bit codes and its header (the 240 header bytes as sixty
// 32-bit words, so that a blob of the other byte order reads back its floats and integers).
#include "game/data/defs/match_progress.h"
#include "records/layouts/schema_blob.h"

namespace CurveDefinitionSchema {

inline constexpr const char* kLayoutName = "CurveDefinitionLayout";
inline constexpr const char* kGridLayoutName = "QuantizedGridLayout";
inline constexpr const char* kShortListLayoutName = "CountedShortListLayout";
inline constexpr const char* kHeaderLayoutName = "CurveDefinitionHeaderLayout";
inline constexpr const char* kGridField = "grid";
inline constexpr const char* kShortListField = "short_list";
inline constexpr const char* kHeaderField = "header";

// A field `name` of one CurveDefinition in ctx.layout (the definition's layout declared when new).
void declare_member(SchemaContext& ctx, const NameArg& name);
// The definition at ctx.base + the member's offset.
void write_member(SchemaContext& ctx, const CurveDefinition& definition, const NameArg& name);
// Fills what the saved layouts hold; a missing member, a missing definition layout or a missing
// piece leaves that part of the definition unchanged.
void read_member(SchemaContext& ctx, CurveDefinition& definition, const NameArg& name);

}  // namespace CurveDefinitionSchema
