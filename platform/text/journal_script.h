#pragma once
// Script access to the event journal, the journal event class, and the registry that creates
// named objects and files them under their lower-cased names.
#include <cstdint>

#include "platform/text/event_journal.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_hash_map.h"

constexpr const char* kJournalModuleName = "Journal";
constexpr int32_t kJournalModuleUploadCapacity = 2097152;

extern LuaBoundClass g_event_entry_class;
extern LuaBoundClass g_journal_token_class;
extern const int64_t g_journal_time_scale;

// Creates objects for names (the container behind the registry).
class NamedObjectFactory {
public:
    virtual ~NamedObjectFactory() = default;
    virtual void* create(const char* name) = 0;
};

struct NamedObjectRegistry {
    NamedObjectFactory* factory;
    NameHashMap map;  // {lower-cased name, object pointer}

    void init(NamedObjectFactory* f) {
        factory = f;
        map.init(16, -1);
    }
    void destroy();
    // Creates an object for the name (case kept) and files it under the lower-cased name,
    // replacing an earlier object of that name; null when the factory gives none.
    void* create(const char* name);
    void* find(const char* lower_name) const;
};
