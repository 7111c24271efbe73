#pragma once
// Member routines shared by the saved forms that hold match rules and counted lists of day plans
// (the match configuration and the rules preset): a member of consecutive MatchRules records, a
// member of the one day-plan list wrapper type, and a 32-bit member with a fallback word.
#include <cstdint>

#include "game/records/match_rules.h"
#include "game/records/match_rules_schema.h"
#include "game/state/counted_array3080.h"

namespace NestedMembers {

// The wrapper type of a counted day-plan list and the base name of its two members; every owner
// of such a list shares both.
constexpr const char* kEntryListTypeName = "NestedSetList";
constexpr const char* kEntryListMemberName = "sets";

// Reads n (> 0) rules records at base + member offset + i * stored size; 0 and nothing changed
// when the member is missing or n is not positive; else n * stored size.
uint32_t read_element_array_g(const RecordLayout& stored, RecordDatabase& db, const RecordBlob& blob, uint32_t base,
                              MatchRules* first, const NameArg& name, int32_t n);
// Writes max(n, 0) rules records; the member must have been declared.
uint32_t write_element_array_g(const RecordLayout& layout, RecordDatabase& db, ByteBuffer& buffer, uint32_t base,
                               const MatchRules* first, const NameArg& name, int32_t n);

// Declares the wrapper type once per database and adds one member of it to the owner.
void declare_pair_member(RecordLayout& owner, RecordDatabase& db, const NameArg& name);
// Writes the count and the used entries; returns the member's size.
uint32_t write_pair_member(const RecordLayout& layout, RecordDatabase& db, ByteBuffer& buffer, uint32_t base,
                           const CountedArray3080& list, const NameArg& name);
// 0 and nothing changed when the member is missing; the stored size and nothing changed when the
// blob lacks the wrapper type; else reads at most five entries and returns the stored size.
uint32_t read_pair_member(const RecordLayout& stored, RecordDatabase& db, const RecordBlob& blob, uint32_t base,
                          CountedArray3080& list, const NameArg& name);

// A 32-bit member: missing copies the fallback (when given) and returns 0; stored width 4 is read
// as one word; other widths are zero-extended integers.
uint32_t read_float_or_default(const RecordLayout& stored, RecordDatabase& db, const RecordBlob& blob, uint32_t base,
                               void* out32, const NameArg& name, const uint32_t* fallback);

// One stored restriction entry at base, read through the stored entry type (absent: the entry
// keeps every value). The 16-bit members read 0 when missing, the maximum 0 and the mode 1; the
// range setters do not run, so a stored last number is kept as stored.
constexpr const char* kRulesEntryTypeName = match_rules_schema::kPeriodLayout;
void read_nested_member_f(MatchRulesEntry& entry, RecordDatabase& db, const RecordBlob& blob, uint32_t base);

}  // namespace NestedMembers
