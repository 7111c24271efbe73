#pragma once
// Body definitions and their export to a body builder: the global registry of named definitions
// (each with name-keyed bodies and links), the owner that knows which definitions have a link
// context, single records, and the two exports that hand bodies and links to a builder one call
// at a time in a fixed order.
#include <cstddef>
#include <cstdint>

#include "script/binding/name_hash_map.h"

// The component that receives exported bodies; its inner working is its own.
class BodyBuilder {
public:
    virtual ~BodyBuilder() = default;
    virtual void begin(int32_t mode) = 0;
    virtual void add_body(int32_t mode, const char* name, int32_t a, int32_t b, float x, float y, float z) = 0;
    virtual void add_link(int32_t mode, const char* second, void* link_context, const char* first, const char* third,
                          const void* link_data) = 0;
    virtual void finish(uint64_t value) = 0;
};

// A body map entry: {name key, x, y, z, a, b}.
struct BodyDefBody {
    NameHandle* name;
    float x, y, z;
    int32_t a, b;
};
static_assert(sizeof(BodyDefBody) == 32);
// A link map entry: {first name key, second, third, link data}.
struct BodyDefLink {
    static constexpr int32_t kDataBytes = 24;
    NameHandle* first;
    NameHandle* second;
    NameHandle* third;
    uint8_t data[kDataBytes];
};
static_assert(sizeof(BodyDefLink) == 48);

// Bodies and links keyed by name.
struct BodyDefParts {
    NameHashMap bodies;  // BodyDefBody entries
    NameHashMap links;   // BodyDefLink entries

    void init();
    void release();
    // New or replaced entries (names referenced).
    bool set_body(const char* name, float x, float y, float z, int32_t a, int32_t b);
    bool set_link(const char* first, const char* second, const char* third, const void* data);
};

struct BodyDefinition {
    NameHandle* name;
    BodyDefParts parts;
};

// The registry: name -> BodyDefinition* (owned).
struct BodyDefinitionRegistry {
    NameHashMap definitions;

    void init();
    void release();
    // The definition of the name, made empty when new; null when no slot can be had.
    BodyDefinition* definition(const char* name);
};
extern BodyDefinitionRegistry g_body_definitions;

// A definition record: a link context and an optional part of bodies and links.
struct BodyDefinitionRecord {
    void* link_context = nullptr;
    BodyDefParts* part = nullptr;
};

// The owner: records found by definition name hash, and the value that finishes an export.
struct BodyDefinitionOwner {
    static constexpr int32_t kCapacity = 32;
    struct Key {
        int32_t hash;
        int32_t index;
    };
    int32_t count = 0;
    Key keys[kCapacity] = {};
    BodyDefinitionRecord* records[kCapacity] = {};
    uint64_t finish_value = 0;

    // False when full.
    bool add(const char* definition_name, BodyDefinitionRecord* record);
    BodyDefinitionRecord* find(int32_t name_hash) const;
};

namespace BodyDefinitionExport {
// begin(0); every definition's bodies, then its links when the owner has a record with a link
// context for it; finish(the owner's value).
void export_registry(BodyBuilder& builder, const BodyDefinitionRegistry& registry, const BodyDefinitionOwner& owner);
// begin(1); without a part nothing else; else the part's bodies, then its links with the
// record's link context. No finish.
void export_record(BodyBuilder& builder, const BodyDefinitionRecord& record);
}  // namespace BodyDefinitionExport

struct LuaBoundClass;
extern LuaBoundClass g_body_builder_class;
extern LuaBoundClass g_body_definition_owner_class;
extern LuaBoundClass g_body_definition_record_class;
