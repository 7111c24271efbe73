#pragma once
// Named record table: integer values collected under names formed from a base name and a tag;
// and the visitor that turns a document record into named attributes.
#include <cstddef>
#include <cstdint>

#include "script/binding/name_hash_map.h"

constexpr int32_t kRecordValueCapacity = 32;

struct RecordValueList {
    int32_t count;
    int32_t capacity;
    uint8_t spare[8];
    int32_t values[kRecordValueCapacity];
    // Appends a value; false (value dropped) when the list is full.
    bool push(int32_t v) {
        if (count >= capacity || count >= kRecordValueCapacity) return false;
        values[count++] = v;
        return true;
    }
};

struct NamedRecordEntry {
    NameHandle* name;
    uint8_t tag;
    NameHandle* base;
    RecordValueList values;
};
static_assert(sizeof(NamedRecordEntry) == 168);

// The fixed entry-name format: the base name, '#', the tag as an unsigned number.
constexpr const char* kRecordEntryNameFormat = "%s#%u";

struct NamedRecordTable {
    NameHashMap map;

    void init_empty();
    void destroy();
    // Files the value under the formatted name; false when the entry's list was full.
    bool upsert_formatted(const NameArg& base, int32_t value, uint8_t tag);
    const NamedRecordEntry* find(const char* name) const;
    int32_t count() const { return map.count; }
};

// The receiver of a record's attributes; keys and texts are name arguments.
class AttributeVisitor {
public:
    virtual ~AttributeVisitor() = default;
    virtual bool text_attribute(const NameArg& key, const NameArg& text) = 0;
    virtual bool int_attribute(const NameArg& key, uint32_t value) = 0;
    virtual bool reserved_a() { return false; }
    virtual bool reserved_b() { return false; }
    virtual bool bool_attribute(const NameArg& key, bool value) = 0;
};

constexpr int32_t kDocumentTextBytes = 256;
constexpr int32_t kRegionNone = 5;

// The document record fields the visitor reads (the rest of the 1.7 KB record is the saved
// documents' own).
struct DocumentRecord {
    uint32_t entry_id;  // 0xFFFFFFFF = none
    char text_a[kDocumentTextBytes];
    char text_b[kDocumentTextBytes];
    char text_c[kDocumentTextBytes];
    uint8_t level;
    uint8_t flag_a;
    uint8_t side;  // 0, 1, or 2 = none
    int32_t region;  // 0 to 4, 5 = none
    uint32_t count_a;
    uint32_t count_b;
    int8_t small_a, small_b, small_c;  // -1 = none
    char label[kDocumentTextBytes];
    uint8_t stamp[4];
    uint8_t choice_a, choice_b;  // 255 = none, 1 = true
    uint16_t version;
    uint8_t rest[642];

    // Every optional field at its none value.
    void init_none();
};
static_assert(sizeof(DocumentRecord) == 1700);

// The stamp as a referenced name: its four bytes as eight hexadecimal digits.
NameHandle* stamp_to_name(const uint8_t (&stamp)[4]);

// Emits the record's present fields in their fixed order; the result is the last call's.
bool visit_record_attributes(const DocumentRecord& record, AttributeVisitor& visitor);

// Attribute keys and fixed texts.
namespace record_keys {
constexpr const char* kEntryId = "entry_id";
constexpr const char* kTextA = "text_a";
constexpr const char* kTextB = "text_b";
constexpr const char* kTextC = "text_c";
constexpr const char* kLevel = "level";
constexpr const char* kFlagA = "flag_a";
constexpr const char* kSide = "side";
constexpr const char* kRegion = "region";
constexpr const char* kCountA = "count_a";
constexpr const char* kCountB = "count_b";
constexpr const char* kSmallA = "small_a";
constexpr const char* kSmallB = "small_b";
constexpr const char* kSmallC = "small_c";
constexpr const char* kLabel = "label";
constexpr const char* kStamp = "stamp";
constexpr const char* kChoiceA = "choice_a";
constexpr const char* kChoiceB = "choice_b";
constexpr const char* kVersion = "version";
constexpr const char* kSideTexts[2] = {"home", "away"};
constexpr const char* kSideTextsSecond[2] = {"batting_first", "bowling_first"};
constexpr const char* kRegionNames[5] = {"north", "south", "east", "west", "central"};
}  // namespace record_keys
