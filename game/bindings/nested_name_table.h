#pragma once
// Records addressed by an outer and an inner name, and a table of name aliases. The first value
// stored under a key stays. A nil outer name is a key of its own.
#include <cstdint>

#include "script/binding/name_hash_map.h"
#include "script/binding/value_classes.h"

struct alignas(16) FramePairRecord {
    Float3x4Value first;
    Float3x4Value second;
    float weight;
};
static_assert(sizeof(FramePairRecord) == 112);

struct NestedNameTable {
    NameHashMap records;    // {outer name, inner NameHashMap of {inner name, record}}, 48-byte entries
    NameHashMap aliases;    // {name, target name}, 16-byte entries
    NameHashMap nil_outer;  // the inner map of the nil outer name

    static constexpr int32_t kOuterEntry = 48;
    static constexpr int32_t kInnerEntry = 128;
    static constexpr int32_t kRecordOffset = 16;  // in an inner entry

    NestedNameTable();
    ~NestedNameTable();
    NestedNameTable(const NestedNameTable&) = delete;
    NestedNameTable& operator=(const NestedNameTable&) = delete;

    // Null outer text: the nil outer key. Stores only when (outer, inner) holds nothing yet.
    void set(const char* outer, const char* inner, const Float3x4Value& first, const Float3x4Value& second, float weight);
    FramePairRecord* get(const char* outer, const char* inner) const;
    void set_alias(const char* name, const char* target);
    NameHandle* get_alias(const char* name) const;
    void clear();

private:
    NameHashMap* inner_map(const char* outer, bool create);
};

extern LuaBoundClass g_nested_name_table_class;
extern LuaBoundClass g_frame_pair_record_class;
