#pragma once
// An Id16 as a member of a saved record: a counted byte array, a 16-bit count field (the member's
// name and "_size") and a 16-element byte field (the member's name and "_bytes"). The count written
// is always 16; reading copies the stored count of bytes, at most 16, and leaves the rest.
#include "online/platform/online_service.h"
#include "records/layouts/record_fields.h"

constexpr const char* kId16CountSuffix = "_size";
constexpr const char* kId16BytesSuffix = "_bytes";

void declare_id16_member(SchemaContext& ctx, const char* name);
void write_id16_member(SchemaContext& ctx, const char* name, const Id16& id);
void read_id16_member(const SchemaContext& ctx, const char* name, Id16* id);
