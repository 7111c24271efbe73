#pragma once
// The weighted choice of data-blob entries: of the entries a blob lists under a name, those whose
// range conditions pass are sorted into marked and unmarked ones (by the marker parameter), the
// choice history narrows them, and the pick enters the history with the time of the pick.
#include <cstdint>

#include "script/binding/lua_class.h"

struct BlobEntry;
struct DataBlob;
struct NameValueMap;
struct SelectionContext;
struct WeightedList;
struct ChoiceWindow;

namespace entry_choice {
inline constexpr float kTolerance = 1.2f;
// Appends the entries the blob lists under the name, then drops those whose range conditions fail.
void collect_blob_candidates(const SelectionContext& query, const DataBlob& blob, const char* name, WeightedList* list);
// The same without the marked entries.
void collect_unmarked_candidates(const SelectionContext& query, const DataBlob& blob, const char* name,
                                 WeightedList* list);
// Enters every listed entry's name that the history lacks (count 0, never used).
void add_listed_names(NameValueMap& history, const WeightedList& list);
}  // namespace entry_choice

// The chosen entry, recorded in the history with `now`; null, with the history untouched, when no
// candidate is left. While the window's `until` lies ahead (and marked entries are not forced)
// only unmarked entries are candidates; otherwise the marked ones not used within `seconds` are
// preferred, and the unmarked ones are the fallback.
const BlobEntry* choose_blob_entry(NameValueMap& history, const char* name, const SelectionContext& query,
                                   const DataBlob& blob, int64_t now, float seconds, const ChoiceWindow& window);

extern LuaBoundClass g_entry_chooser_class;
