#pragma once
// Collection views: a filtered view keeps the source items that its filter accepts, in source
// order; a sorted view keeps all source items ordered by its comparer, maintained incrementally
// by binary insertion as the source changes. Both publish their result as a fresh
// `FwViewResultList` in their result property on every rebuild, so a binding sees a new value.
//
// Filters and comparers watch the source collection and every item in it; an item property
// change that their relevance test accepts asks the views to rebuild (through `changed`). A
// filter that is `suspended` only marks itself `dirty` until it is resumed by a later change.
//
// Sources are objects offering `FwListInterface` and, to be followed, `FwCollectionNotifier`
// (`FwObservableCollection` offers both). Change kinds: 0 added, 1 removed, 2 replaced, 3 moved,
// 4 reset, 5 about to be cleared.
//
// Reports: 31 removal position outside the list; 52 search index beyond the count; 69 result
// property missing; 131 insertion position beyond the count.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/interaction/fw_attachable.h"

struct FwCollectionChangeArgs {
    int32_t kind;
    int32_t word;
    FwObject* old_item;
    FwObject* new_item;
};
using FwCollectionChangeEvent = FwEvent<void(FwObject* sender, const FwCollectionChangeArgs&)>;

// What a property-changed event hands its handlers: the changed property's name.
struct FwItemPropertyChange {
    FwSymbol property;
};
using FwItemPropertyEvent = FwEvent<void(FwObject* item, const FwItemPropertyChange&)>;

class FwListInterface : public FwInterface {
public:
    static FwType* type();
    // The item at `index` with one reference left in *out (null when out of range).
    virtual FwObject* item_at(FwObject** out, int32_t index) = 0;
    virtual int32_t item_count() = 0;

protected:
    ~FwListInterface() = default;
};

class FwCollectionNotifier : public FwInterface {
public:
    static FwType* type();
    virtual FwCollectionChangeEvent* collection_changed() = 0;

protected:
    ~FwCollectionNotifier() = default;
};

class FwPropertyNotifier : public FwInterface {
public:
    static FwType* type();
    virtual FwItemPropertyEvent* property_changed() = 0;

protected:
    ~FwPropertyNotifier() = default;
};

// A collection that is a list and tells about its changes (kinds 0, 1, 2, 5 then 4 on clear).
class FwObservableCollection : public FwCollection, public FwListInterface, public FwCollectionNotifier {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FW_OBJECT_WITH_INTERFACES

    bool insert(uint32_t index, FwObject* item) override;
    bool replace_at(uint32_t index, FwObject* item) override;
    bool remove_at(uint32_t index) override;
    void clear() override;

    FwObject* item_at(FwObject** out, int32_t index) override;
    int32_t item_count() override { return static_cast<int32_t>(count()); }
    FwCollectionChangeEvent* collection_changed() override { return &collection_change; }

    FwCollectionChangeEvent collection_change;
};

// The list a view publishes.
class FwViewResultList final : public FwObservableCollection {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

// A property object that tells about its property changes.
class FwObservableObject : public FwPropertyObject, public FwPropertyNotifier {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FW_OBJECT_WITH_INTERFACES
    void on_property_changed(FwProperty* property, const FwPropertyChangedArgs& args) override;
    FwItemPropertyEvent* property_changed() override { return &property_change; }
    FwItemPropertyEvent property_change;
};

// ---- filters and comparers --------------------------------------------------------------------

// The part that filters and comparers share: watching a collection and its items.
class FwCollectionWatcher : public FwObject {
public:
    ~FwCollectionWatcher() override;
    // Replaces the watched collection (null: none); re-subscribes even when it is the same.
    void watch(FwObject* collection);
    FwObject* watched() const { return watched_.get(); }
    // Whether a change of that property of that item can change the result.
    virtual bool relevant(FwObject* item, const char* property) = 0;

    FwEvent<void(FwObject*)> changed;

protected:
    virtual void react(const FwCollectionChangeArgs& args) = 0;
    virtual void item_changed() = 0;
    void watch_item(FwObject* item, bool add);
    void watch_items(bool add);

private:
    void on_collection_changed(FwObject*, const FwCollectionChangeArgs& args) { react(args); }
    void on_item_changed(FwObject* item, const FwItemPropertyChange& change);
    FwPtr<FwObject> watched_;
};

class FwCollectionFilter : public FwCollectionWatcher {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    virtual bool accepts(FwObject* item) = 0;
    bool relevant(FwObject*, const char*) override { return false; }

    uint8_t suspended = 0;
    uint8_t dirty = 0;

protected:
    void react(const FwCollectionChangeArgs& args) override;
    void item_changed() override;
    void raise_when_due();
};

class FwCollectionComparer : public FwCollectionWatcher {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    // Negative, 0 or positive.
    virtual int32_t compare(FwObject* a, FwObject* b) = 0;
    bool relevant(FwObject*, const char*) override { return false; }

protected:
    void react(const FwCollectionChangeArgs& args) override;
    void item_changed() override { changed.raise(this); }
};

// ---- views ------------------------------------------------------------------------------------

extern FwProperty* g_fw_prop_filtered_filter;
extern FwProperty* g_fw_prop_filtered_source;
extern FwProperty* g_fw_prop_filtered_result;
extern FwProperty* g_fw_prop_sorted_comparer;
extern FwProperty* g_fw_prop_sorted_source;
extern FwProperty* g_fw_prop_sorted_result;

// The view level: attachable objects that carry a view.
class FwViewBase : public FwElementDerivedA {
public:
    FwViewBase() : FwElementDerivedA(nullptr) {}
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

class FwFilteredView final : public FwViewBase {
public:
    FwFilteredView();
    ~FwFilteredView() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void rebuild();
    FwViewResultList* result();
    static void on_filter_changed(FwObject* view, const FwPropertyChangedArgs& args);
    static void on_source_changed(FwObject* view, const FwPropertyChangedArgs& args);

private:
    void rebuild_from(FwObject*) { rebuild(); }
    FwEvent<void(FwObject*)>::Delegate rebuild_delegate() {
        return FwEvent<void(FwObject*)>::Delegate::member<&FwFilteredView::rebuild_from>(this);
    }
};

class FwSortedView final : public FwViewBase {
public:
    FwSortedView();
    ~FwSortedView() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void rebuild();
    FwViewResultList* result();
    static void on_comparer_changed(FwObject* view, const FwPropertyChangedArgs& args);
    static void on_source_changed(FwObject* view, const FwPropertyChangedArgs& args);
    void on_collection_changed(FwObject* sender, const FwCollectionChangeArgs& args);

    static int32_t insertion_index(FwCollectionComparer* comparer, FwCollection* list, FwObject* item, int32_t lo,
                                   int32_t hi);
    static void insert_sorted(FwCollectionComparer* comparer, FwCollection* list, FwObject* item);
    static void remove_sorted(FwCollectionComparer* comparer, FwCollection* list, FwObject* item);

private:
    void rebuild_from(FwObject*) { rebuild(); }
    FwEvent<void(FwObject*)>::Delegate rebuild_delegate() {
        return FwEvent<void(FwObject*)>::Delegate::member<&FwSortedView::rebuild_from>(this);
    }
    FwCollectionChangeEvent::Delegate change_delegate() {
        return FwCollectionChangeEvent::Delegate::member<&FwSortedView::on_collection_changed>(this);
    }
};
