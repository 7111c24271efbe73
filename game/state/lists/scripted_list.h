#pragma once
// A list record that scripts fill from tables: ordered names, named entries with two byte values,
// a tag set and one tag set per group (the owner group enumeration has one group). Scripts then
// ask whether a tag is present and in which group.
#include <cstddef>
#include <cstdint>

#include "game/data/tags/mask128.h"
#include "script/binding/dyn_array.h"
#include "script/modules/entry_owner.h"

struct ScriptedListEntry {
    NameHandle* name;
    uint8_t first;
    uint8_t second;
    uint8_t pad[6];
};
static_assert(sizeof(ScriptedListEntry) == 16);

struct alignas(16) ScriptedList {
    DynArray8 names;  // NameHandle*
    DynArray16B entries;
    Mask128 tags;
    Mask128 group_tags[kOwnerGroupCount];

    // Both arrays empty (doubling), both masks 0.
    void init();
    // Releases the entries' names and storage, then the names and their storage.
    void destroy();

    NameHandle* name_at(int32_t i) const { return names.as<NameHandle*>(i); }
    const ScriptedListEntry& entry_at(int32_t i) const { return entries.as<ScriptedListEntry>(i); }
    // The first entry whose name has this text, or null.
    const ScriptedListEntry* find_entry(const char* text) const;

    bool has_tag(uint32_t tag) const { return tags.test_bit(tag); }
    // 0 when the first group mask holds the tag, 1 otherwise.
    int32_t record_tags_lack_bit(uint32_t tag) const { return group_tags[0].test_bit(tag) ? 0 : 1; }
    bool has_group_tag(uint32_t tag) const { return record_tags_lack_bit(tag) != 1; }
    // The first group whose mask holds the tag; the group count when none does.
    int32_t group_of_tag(uint32_t tag) const;
};
static_assert(sizeof(ScriptedList) == 80 && offsetof(ScriptedList, tags) == 48 &&
              offsetof(ScriptedList, group_tags) == 64);

extern LuaBoundClass g_scripted_list_class;
