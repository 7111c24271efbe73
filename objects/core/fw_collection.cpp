/*
 * Keeps an ordered list of reference-counted objects and, separately, a process-wide table of
 * routed event handlers keyed by source and event. The collection owns one reference per slot, and
 * a change raises `changed` only after the list has been altered, so handlers see the new
 * contents. A table entry is made with the first handler for its pair and stays until
 * fw_event_registry_forget drops all entries of that source.
 */
#include "objects/core/fw_collection.h"

#include "objects/core/fw_property.h"

#include <new>

FwCollection::~FwCollection() {
    // Goes from last to first; testing before the decrement lets the unsigned index stop after 0
    // and skips an empty list.
    for (uint32_t i = items_.count; i-- > 0;) items_[i]->release();
    items_.release();
}

FwType* FwCollection::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "Collection", fw_type_factory_class, fw_type_init_base_object);
}

// Compares pointers, so an object added twice is found at its first slot; remove() takes out that
// one and leaves the other.
int32_t FwCollection::index_of(const FwObject* item) const {
    for (uint32_t i = 0; i < items_.count; ++i) {
        if (items_[i] == item) return static_cast<int32_t>(i);
    }
    return -1;
}

bool FwCollection::add(FwObject* item) { return insert(items_.count, item); }

bool FwCollection::insert(uint32_t index, FwObject* item) {
    if (!item || index > items_.count) return false;
    // A null element_type accepts objects of any type.
    if (element_type && !fw_dynamic_cast(element_type, item)) return false;
    // The push only makes room at the end. Inserting X at 1 into [A, B, C] gives [A, B, C, X]; the
    // shift makes it [A, B, B, C], and slot 1 then takes X.
    items_.push(item);
    item->add_ref();
    for (uint32_t i = items_.count - 1; i > index; --i) items_[i] = items_[i - 1];
    items_[index] = item;
    // The raise holds its own reference, so a handler that clears the collection is safe.
    FwPtr<FwObject> hold(item);
    changed.raise(this, {FwCollectionChange::kAdded, static_cast<int32_t>(index), item});
    return true;
}

bool FwCollection::remove(FwObject* item) {
    const int32_t i = index_of(item);
    return i >= 0 && remove_at(static_cast<uint32_t>(i));
}

bool FwCollection::remove_at(uint32_t index) {
    if (index >= items_.count) return false;
    // The collection's reference, given back after the raise (also when a handler raises).
    const FwPtr<FwObject> removed = FwPtr<FwObject>::adopt(items_[index]);
    // Taken out before the raise, so a handler sees the shorter list together with the index the
    // item used to have.
    items_.remove_at(index);
    changed.raise(this, {FwCollectionChange::kRemoved, static_cast<int32_t>(index), removed.get()});
    return true;
}

bool FwCollection::replace_at(uint32_t index, FwObject* item) {
    if (!item || index >= items_.count) return false;
    if (element_type && !fw_dynamic_cast(element_type, item)) return false;
    // Adopting takes over the slot's reference without adding one, and the new item gets its own
    // below, so replacing an item by itself keeps the count balanced.
    FwPtr<FwObject> old = FwPtr<FwObject>::adopt(items_[index]);
    item->add_ref();
    items_[index] = item;
    // A replacement is announced as a removal and an addition at the same index. The new item
    // already fills the slot at the first of them, so the list is never seen one shorter.
    changed.raise(this, {FwCollectionChange::kRemoved, static_cast<int32_t>(index), old.get()});
    old.reset();
    FwPtr<FwObject> hold(item);
    changed.raise(this, {FwCollectionChange::kAdded, static_cast<int32_t>(index), item});
    return true;
}

void FwCollection::clear() {
    // The collection's references, given back after the raise (also when a handler raises).
    struct Cleared {
        FwList<FwObject*> items;
        ~Cleared() {
            for (uint32_t i = items.count; i-- > 0;) items[i]->release();
            items.release();
        }
    } old{items_};
    // The collection gets an empty list before the raise, so items a handler adds land there and
    // are not released with the old ones. Clearing an empty collection raises too.
    items_ = {};
    changed.raise(this, {FwCollectionChange::kCleared, -1, nullptr});
}

void fw_collection_base_construct(FwCollection* memory) { new (memory) FwCollection(); }
void fw_collection_base_destruct(FwCollection* collection) { collection->delete_object(0); }
FwType* fw_collection_base_type() { return FwCollection::type(); }
bool fw_collection_add(FwCollection* collection, FwObject* item) { return collection && collection->add(item); }

// ---- event registry ---------------------------------------------------------------------------

namespace {
struct RoutedEntry {
    FwObject* source;
    const FwEventId* event;
    FwEvent<void(FwObject*, void*)>* handlers;
};
constinit FwList<RoutedEntry> s_routed{};

RoutedEntry* find_entry(FwObject* source, const FwEventId* event) {
    for (RoutedEntry& e : s_routed) {
        if (e.source == source && e.event == event) return &e;
    }
    return nullptr;
}
}  // namespace

void fw_event_declare(FwPropertyTable* table, FwEventId* id, const char* name, int32_t routing) {
    // The first declaration with an owner wins. A null table leaves the owner null, so such an id
    // can still be declared again.
    if (!id || id->owner) return;
    id->name = name;
    id->routing = routing;
    id->owner = table ? table->owner : nullptr;
}

void fw_event_add_handler(FwObject* source, const FwEventId* event, const FwRoutedHandler& handler) {
    if (!source || !event || !handler.is_bound()) return;
    RoutedEntry* e = find_entry(source, event);
    if (!e) {
        // A handler whose entry cannot be had is the caller's failure, not one dropped unseen.
        void* memory = fw_mem_alloc(sizeof(FwEvent<void(FwObject*, void*)>));
        if (!memory) throw std::bad_alloc();
        auto* handlers = new (memory) FwEvent<void(FwObject*, void*)>();
        if (!s_routed.try_push({source, event, handlers})) {
            handlers->~FwEvent();
            fw_mem_free(memory);
            throw std::bad_alloc();
        }
        e = &s_routed[s_routed.count - 1];
        source->mark_routed_handlers();
    }
    e->handlers->add(handler);
}

// Removing the last handler leaves an empty entry in the table, which the next add for the same
// pair finds again.
void fw_event_remove_handler(FwObject* source, const FwEventId* event, const FwRoutedHandler& handler) {
    if (RoutedEntry* e = find_entry(source, event)) e->handlers->remove(handler);
}

void fw_event_raise(FwObject* source, const FwEventId* event, void* args) {
    RoutedEntry* e = find_entry(source, event);
    if (!e) return;
    // The raise holds the handler list itself, so a handler may add handlers (moving the entry
    // table) or destroy the source (dropping the slot) while it runs.
    FwEvent<void(FwObject*, void*)>* handlers = e->handlers;
    handlers->raise(source, args);
}

uint32_t fw_event_handler_count(FwObject* source, const FwEventId* event) {
    RoutedEntry* e = find_entry(source, event);
    return e ? e->handlers->handler_count() : 0;
}

void fw_event_registry_forget(FwObject* source) {
    // A source may have an entry for each of several events, so the scan goes on after a match.
    // Going backwards, a removal does not disturb the lower slots still to be visited.
    for (uint32_t i = s_routed.count; i-- > 0;) {
        if (s_routed[i].source != source) continue;
        // Copied out first, because the slot is gone after remove_at. The event was built by
        // placement new, so it needs the explicit destructor call before its memory is freed.
        FwEvent<void(FwObject*, void*)>* h = s_routed[i].handlers;
        s_routed.remove_at(i);
        h->~FwEvent();
        fw_mem_free(h);
    }
}

namespace {
const FwTypeRegistration s_collection_type([] { FwCollection::type(); });
}  // namespace
