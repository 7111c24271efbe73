#pragma once
// Two small data files: the tuning record of sixteen 32-bit words, and the name table whose
// records fill a map of small value records and a map of the names as 32-byte texts.
#include <cstdint>

#include "script/binding/name_hash_map.h"

struct TuningRecord {
    static constexpr const char* kPath = "data/tuning.bin";
    uint32_t w[16];  // scripts read w0 and w3..w15 as floats

    void load(const NameHashMap* devices);
};
static_assert(sizeof(TuningRecord) == 64);

struct NameValue {
    uint8_t a, b, c, pad;
    int32_t d, e, f, g;
};
static_assert(sizeof(NameValue) == 20);

struct NameTable {
    static constexpr const char* kPath = "data/names.bin";
    static constexpr int32_t kNameBytes = 32;
    // The most entries reserved ahead from the file's count; more grow the maps as they come.
    static constexpr int32_t kMaxReserve = 4096;

    NameHashMap values;  // {name, NameValue}
    NameHashMap texts;   // {name, 32-byte text}

    void init();
    void release();
    // A name that occurs twice keeps the values of its last record.
    void load(const NameHashMap* devices);
    const NameValue* find_value(const NameArg& name) const;
    const char* find_text(const NameArg& name) const;
};

// The script class of the tuning record (instances are the engine's).
struct LuaBoundClass;
extern LuaBoundClass g_tuning_record_class;
