#pragma once
// Collections of framework objects and the event registry.
//
// `FwCollection` holds one reference per item, in order, and raises `changed` after every change
// (add, insert, remove, clear) with the change's kind, index and item.
//
// The event registry keeps handlers of named events per source object (`fw_event_add_handler`),
// for events that a class does not hold in a field of its own. A source's handlers are dropped
// when the source is destroyed.
#include <cstdint>

#include "objects/core/fw_delegate.h"
#include "objects/core/fw_list.h"
#include "objects/core/fw_object.h"
#include "objects/core/fw_type.h"

class FwCollection;

enum class FwCollectionChange : int32_t { kAdded, kRemoved, kCleared };

struct FwCollectionChangedArgs {
    FwCollectionChange change;
    int32_t index;
    FwObject* item;
};

using FwCollectionChangedEvent = FwEvent<void(FwCollection*, const FwCollectionChangedArgs&)>;

class FwCollection : public FwObject {
public:
    FwCollection() = default;
    ~FwCollection() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    uint32_t count() const { return items_.count; }
    FwObject* at(uint32_t index) const { return index < items_.count ? items_[index] : nullptr; }
    int32_t index_of(const FwObject* item) const;
    // Items of another type than the element type (when set) are refused: false. Insertion,
    // replacement, removal and clearing are virtual so that derived collections can act around
    // them (add and remove go through them).
    bool add(FwObject* item);
    virtual bool insert(uint32_t index, FwObject* item);
    bool remove(FwObject* item);
    virtual bool remove_at(uint32_t index);
    virtual void clear();
    // Replaces the item at `index` (raises a removal, then an addition).
    virtual bool replace_at(uint32_t index, FwObject* item);

    // Null accepts every object.
    FwType* element_type = nullptr;
    FwCollectionChangedEvent changed;

private:
    FwList<FwObject*> items_{};
};

// The core's construct, destruct and add operations over collections.
void fw_collection_base_construct(FwCollection* memory);
void fw_collection_base_destruct(FwCollection* collection);
FwType* fw_collection_base_type();
bool fw_collection_add(FwCollection* collection, FwObject* item);

// ---- event registry ---------------------------------------------------------------------------

// An event identity: one static record per routed event. Events that a type declares start
// zeroed and are filled by fw_event_declare; the others carry their name from the start.
struct FwEventId {
    const char* name;
    int32_t routing = 0;     // the routing kind given at declaration
    FwType* owner = nullptr; // the declaring type, once declared
};

class FwPropertyTable;
// Declares a routed event of the table's owner type: fills the id with the name, the routing kind
// and the owner. A second declaration of the same id changes nothing.
void fw_event_declare(FwPropertyTable* table, FwEventId* id, const char* name, int32_t routing);

using FwRoutedHandler = FwDelegate<void(FwObject* sender, void* args)>;

void fw_event_add_handler(FwObject* source, const FwEventId* event, const FwRoutedHandler& handler);
void fw_event_remove_handler(FwObject* source, const FwEventId* event, const FwRoutedHandler& handler);
// Calls the source's handlers of the event with (source, args).
void fw_event_raise(FwObject* source, const FwEventId* event, void* args);
// Handlers registered for the source and event.
uint32_t fw_event_handler_count(FwObject* source, const FwEventId* event);
