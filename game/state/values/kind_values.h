#pragma once
// Small value records that scripts make and edit: four integers addressed by a value kind (with
// a saved form as a counted member of a record layout), and an optional integer with a tag.
#include <cstddef>
#include <cstdint>

#include "script/binding/name_handle.h"

struct SchemaContext;

// The four value kinds, written once.
#define VALUE_KIND_LIST(X) X(Base, 0) X(Bonus, 1) X(Penalty, 2) X(Limit, 3)
constexpr int32_t kValueKindCount = 4;

struct KindValues4 {
    int32_t values[kValueKindCount];

    // The saved form of a member named `name`: a count member and a member of four 32-bit
    // integers; writing stores count 4; reading takes min(stored count, 4) elements of any stored
    // width (sign-extended), the others keep their values, and nothing changes without the member.
    static void declare_member(SchemaContext& ctx, const NameArg& name);
    static void write_member(SchemaContext& ctx, const KindValues4& values, const NameArg& name);
    static void read_member(SchemaContext& ctx, KindValues4& values, const NameArg& name);
};
static_assert(sizeof(KindValues4) == 16);

struct OptionalValueTag {
    static constexpr int32_t kDefaultTag = 54;

    int32_t value = 0;
    uint8_t present = 0;
    uint8_t pad[3] = {};
    int32_t tag = kDefaultTag;
};
static_assert(sizeof(OptionalValueTag) == 12 && offsetof(OptionalValueTag, present) == 4 &&
              offsetof(OptionalValueTag, tag) == 8);
