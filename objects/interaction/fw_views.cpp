#include "objects/interaction/fw_views.h"

FwProperty* g_fw_prop_filtered_filter;
FwProperty* g_fw_prop_filtered_source;
FwProperty* g_fw_prop_filtered_result;
FwProperty* g_fw_prop_sorted_comparer;
FwProperty* g_fw_prop_sorted_source;
FwProperty* g_fw_prop_sorted_result;

namespace {
constexpr const char kFile[] = "objects/interaction/fw_views.cpp";

template <typename I>
I* as(FwObject* object) {
    return static_cast<I*>(fw_dynamic_cast(I::type(), object));
}

// Calls f(item) for each item of the list; the items stay the list's.
template <typename F>
void for_each_item(FwListInterface* list, F f) {
    const int32_t n = list->item_count();
    for (int32_t i = 0; i < n; ++i) {
        FwObject* item = nullptr;
        list->item_at(&item, i);
        if (!item) continue;
        f(item);
        item->release();
    }
}

void observable_init(FwTypeInitContext* c) {
    c->set_base(fw_collection_base_type());
    fw_type_add_interface(c->type, FwListInterface::type(), fw_interface_offset<FwObservableCollection, FwListInterface>());
    fw_type_add_interface(c->type, FwCollectionNotifier::type(),
                          fw_interface_offset<FwObservableCollection, FwCollectionNotifier>());
}
void result_list_init(FwTypeInitContext* c) { c->set_base(FwObservableCollection::type()); }
void observable_object_init(FwTypeInitContext* c) {
    c->set_base(FwPropertyObject::type());
    fw_type_add_interface(c->type, FwPropertyNotifier::type(), fw_interface_offset<FwObservableObject, FwPropertyNotifier>());
}
}  // namespace

FwType* FwListInterface::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "IFwList", fw_type_factory_interface, fw_type_init_empty);
}
FwType* FwCollectionNotifier::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "IFwCollectionNotifier", fw_type_factory_interface, fw_type_init_empty);
}
FwType* FwPropertyNotifier::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "IFwPropertyNotifier", fw_type_factory_interface, fw_type_init_empty);
}

// ---- observable collections -------------------------------------------------------------------

FwType* FwObservableCollection::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwObservableCollection", fw_type_factory_class, observable_init);
}

bool FwObservableCollection::insert(uint32_t index, FwObject* item) {
    if (!FwCollection::insert(index, item)) return false;
    collection_change.raise(this, {0, static_cast<int32_t>(index), nullptr, item});
    return true;
}

bool FwObservableCollection::replace_at(uint32_t index, FwObject* item) {
    FwPtr<FwObject> old(at(index));
    if (!FwCollection::replace_at(index, item)) return false;
    collection_change.raise(this, {2, static_cast<int32_t>(index), old.get(), item});
    return true;
}

bool FwObservableCollection::remove_at(uint32_t index) {
    FwPtr<FwObject> old(at(index));
    if (!FwCollection::remove_at(index)) return false;
    collection_change.raise(this, {1, static_cast<int32_t>(index), old.get(), nullptr});
    return true;
}

void FwObservableCollection::clear() {
    collection_change.raise(this, {5, -1, nullptr, nullptr});
    FwCollection::clear();
    collection_change.raise(this, {4, -1, nullptr, nullptr});
}

FwObject* FwObservableCollection::item_at(FwObject** out, int32_t index) {
    FwObject* item = index >= 0 ? at(static_cast<uint32_t>(index)) : nullptr;
    if (item) item->add_ref();
    *out = item;
    return item;
}

FwType* FwViewResultList::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwViewResultList", fw_type_factory_class, result_list_init);
}

FwType* FwObservableObject::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwObservableObject", fw_type_factory_class, observable_object_init);
}

void FwObservableObject::on_property_changed(FwProperty* property, const FwPropertyChangedArgs&) {
    property_change.raise(this, {property ? property->name : kFwNoSymbol});
}

// ---- watchers ---------------------------------------------------------------------------------

FwCollectionWatcher::~FwCollectionWatcher() { watch(nullptr); }

void FwCollectionWatcher::watch_item(FwObject* item, bool add) {
    FwPropertyNotifier* n = as<FwPropertyNotifier>(item);
    if (!n) return;
    const auto d = FwItemPropertyEvent::Delegate::member<&FwCollectionWatcher::on_item_changed>(this);
    if (add) {
        n->property_changed()->add(d);
    } else {
        n->property_changed()->remove(d);
    }
}

void FwCollectionWatcher::watch_items(bool add) {
    FwListInterface* list = as<FwListInterface>(watched_.get());
    if (!list) return;
    for_each_item(list, [this, add](FwObject* item) { watch_item(item, add); });
}

void FwCollectionWatcher::watch(FwObject* collection) {
    const auto d = FwCollectionChangeEvent::Delegate::member<&FwCollectionWatcher::on_collection_changed>(this);
    watch_items(false);
    if (FwCollectionNotifier* n = as<FwCollectionNotifier>(watched_.get())) n->collection_changed()->remove(d);
    if (collection != watched_.get()) watched_.assign(collection);
    if (FwCollectionNotifier* n = as<FwCollectionNotifier>(watched_.get())) n->collection_changed()->add(d);
    watch_items(true);
}

void FwCollectionWatcher::on_item_changed(FwObject* item, const FwItemPropertyChange& change) {
    const char* text;
    {
        std::lock_guard<std::mutex> lock(g_fw_symbol_lock);
        text = g_fw_symbol_names[change.property];
    }
    if (relevant(item, text)) item_changed();
}

FwType* FwCollectionFilter::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwCollectionFilter", fw_type_factory_class, fw_type_init_base_object);
}

void FwCollectionFilter::react(const FwCollectionChangeArgs& a) {
    switch (a.kind) {
        case 0: watch_item(a.new_item, true); dirty = 1; break;
        case 1: watch_item(a.old_item, false); dirty = 1; break;
        case 2:
            watch_item(a.old_item, false);
            watch_item(a.new_item, true);
            dirty = 1;
            break;
        case 4: watch_items(true); dirty = 1; break;
        case 5: watch_items(false); break;
        default: break;
    }
    raise_when_due();
}

void FwCollectionFilter::raise_when_due() {
    if (suspended || !dirty) return;
    suspended = 0;
    dirty = 0;
    changed.raise(this);
}

void FwCollectionFilter::item_changed() {
    dirty = 1;
    raise_when_due();
}

FwType* FwCollectionComparer::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwCollectionComparer", fw_type_factory_class, fw_type_init_base_object);
}

void FwCollectionComparer::react(const FwCollectionChangeArgs& a) {
    switch (a.kind) {
        case 1: watch_item(a.old_item, false); break;
        case 2:
            watch_item(a.old_item, false);
            watch_item(a.new_item, true);
            break;
        case 3: break;
        case 4: watch_items(true); break;
        case 5: watch_items(false); break;
        default: watch_item(a.new_item, true); break;
    }
}

// ---- views ------------------------------------------------------------------------------------

namespace {
void view_level_init(FwTypeInitContext* c) { c->set_base(FwElementDerivedA::type()); }

void filtered_init(FwTypeInitContext* c) {
    c->set_base(FwViewBase::type());
    FwPropertyTable* table = FwPropertyTable::attach(c, FwFilteredView::type());
    FwObject* none = nullptr;
    fw_declare_property(table, &g_fw_prop_filtered_filter, "Filter", FwCollectionFilter::type(),
                        new FwObjectTraits(FwCollectionFilter::type()), &none, &FwFilteredView::on_filter_changed);
    fw_declare_property(table, &g_fw_prop_filtered_source, "Source", fw_core_object_type(), new FwObjectTraits(),
                        &none, &FwFilteredView::on_source_changed);
    fw_declare_property(table, &g_fw_prop_filtered_result, "Result", FwViewResultList::type(),
                        new FwObjectTraits(FwViewResultList::type()), &none, nullptr);
}

void sorted_init(FwTypeInitContext* c) {
    c->set_base(FwViewBase::type());
    FwPropertyTable* table = FwPropertyTable::attach(c, FwSortedView::type());
    FwObject* none = nullptr;
    fw_declare_property(table, &g_fw_prop_sorted_comparer, "Comparer", FwCollectionComparer::type(),
                        new FwObjectTraits(FwCollectionComparer::type()), &none, &FwSortedView::on_comparer_changed);
    fw_declare_property(table, &g_fw_prop_sorted_source, "Source", fw_core_object_type(), new FwObjectTraits(),
                        &none, &FwSortedView::on_source_changed);
    fw_declare_property(table, &g_fw_prop_sorted_result, "Result", FwViewResultList::type(),
                        new FwObjectTraits(FwViewResultList::type()), &none, nullptr);
}

FwObject* old_of(const FwPropertyChangedArgs& a) {
    return a.old_value ? *static_cast<FwObject* const*>(a.old_value) : nullptr;
}
FwObject* new_of(const FwPropertyChangedArgs& a) {
    return a.new_value ? *static_cast<FwObject* const*>(a.new_value) : nullptr;
}

// The stored object of a property (borrowed).
FwObject* stored(FwObject* object, FwProperty* property) {
    void* slot = fw_property_storage(object, property, sizeof(FwObject*));
    return slot ? *static_cast<FwObject**>(slot) : nullptr;
}

// A view lets go of its watcher (filter or comparer): the watcher no longer rebuilds the view and
// no longer watches the view's source.
template <typename Delegate>
void drop_watcher(FwCollectionWatcher* watcher, Delegate rebuild) {
    if (!watcher) return;
    watcher->changed.remove(rebuild);
    watcher->watch(nullptr);
}

// A watcher (filter or comparer) of a view changed: the view's rebuild delegate moves from the old
// watcher to the new one, which is pointed at the view's source.
template <typename Watcher, typename Delegate>
void replace_watcher(const FwPropertyChangedArgs& args, Delegate rebuild, FwObject* source) {
    drop_watcher(as<Watcher>(old_of(args)), rebuild);
    if (auto* next = as<Watcher>(new_of(args))) {
        next->watch(source);
        next->changed.add(rebuild);
    }
}

// Stores a new result list (the handle checked first, line 69).
void publish_result(FwObject* view, FwProperty* property, FwViewResultList* list) {
    if (!property) {
        fw_assert_failed(kFile, 69, 0, "property != nullptr");
        return;
    }
    FwValue::set_object_impl(view, property, list, 0);
}

// Empty source: a non-empty result is cleared in place. True when the rebuild is over.
bool clear_for_empty(FwObject* view, FwProperty* result_property, FwListInterface* list) {
    if (list && list->item_count() != 0) return false;
    auto* result = static_cast<FwViewResultList*>(fw_dynamic_cast(FwViewResultList::type(), stored(view, result_property)));
    if (result && result->count() != 0) result->clear();
    return true;
}

// Builds a view's result afresh from its source: an empty source clears the result in place;
// otherwise `place(made, item)` puts each of the source's items into a new list, which is stored.
template <typename Place>
void rebuild_result(FwObject* view, FwProperty* source_property, FwProperty* result_property, Place place) {
    FwListInterface* list = as<FwListInterface>(stored(view, source_property));
    if (clear_for_empty(view, result_property, list)) return;
    FwViewResultList* made = fw_new<FwViewResultList>();
    if (!made) return;
    for_each_item(list, [&](FwObject* item) { place(made, item); });
    publish_result(view, result_property, made);
    made->release();
}

FwObject* item_of(FwCollection* list, int32_t index) {
    if (index < 0 || static_cast<uint32_t>(index) >= list->count()) {
        fw_assert_failed(kFile, 52, 0, "index < count");
        return nullptr;
    }
    return list->at(static_cast<uint32_t>(index));
}
}  // namespace

FwType* FwViewBase::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwCollectionViewBase", fw_type_factory_class, view_level_init);
}

FwType* FwFilteredView::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwFilteredView", fw_type_factory_class, filtered_init);
}

FwFilteredView::FwFilteredView() { type(); }

FwFilteredView::~FwFilteredView() {
    drop_watcher(as<FwCollectionFilter>(stored(this, g_fw_prop_filtered_filter)), rebuild_delegate());
}

FwViewResultList* FwFilteredView::result() {
    return as<FwViewResultList>(stored(this, g_fw_prop_filtered_result));
}

void FwFilteredView::rebuild() {
    auto* filter = as<FwCollectionFilter>(stored(this, g_fw_prop_filtered_filter));
    rebuild_result(this, g_fw_prop_filtered_source, g_fw_prop_filtered_result,
                   [filter](FwViewResultList* made, FwObject* item) {
                       if (!filter || filter->accepts(item)) made->insert(made->count(), item);
                   });
}

void FwFilteredView::on_filter_changed(FwObject* object, const FwPropertyChangedArgs& args) {
    auto* view = static_cast<FwFilteredView*>(object);
    replace_watcher<FwCollectionFilter>(args, view->rebuild_delegate(), stored(view, g_fw_prop_filtered_source));
    view->rebuild();
}

void FwFilteredView::on_source_changed(FwObject* object, const FwPropertyChangedArgs& args) {
    auto* view = static_cast<FwFilteredView*>(object);
    if (auto* f = as<FwCollectionFilter>(stored(view, g_fw_prop_filtered_filter))) f->watch(new_of(args));
    view->rebuild();
}

FwType* FwSortedView::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwSortedView", fw_type_factory_class, sorted_init);
}

FwSortedView::FwSortedView() { type(); }

FwSortedView::~FwSortedView() {
    drop_watcher(as<FwCollectionComparer>(stored(this, g_fw_prop_sorted_comparer)), rebuild_delegate());
    if (auto* n = as<FwCollectionNotifier>(stored(this, g_fw_prop_sorted_source))) {
        n->collection_changed()->remove(change_delegate());
    }
}

FwViewResultList* FwSortedView::result() { return as<FwViewResultList>(stored(this, g_fw_prop_sorted_result)); }

int32_t FwSortedView::insertion_index(FwCollectionComparer* comparer, FwCollection* list, FwObject* item, int32_t lo,
                                      int32_t hi) {
    if (!comparer) return hi + 1;
    while (hi > lo) {
        const int32_t mid = (lo + hi) / 2;
        const int32_t c = comparer->compare(item, item_of(list, mid));
        if (c == 0) return mid + 1;
        if (c > 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return comparer->compare(item, item_of(list, lo)) >= 0 ? lo + 1 : lo;
}

void FwSortedView::insert_sorted(FwCollectionComparer* comparer, FwCollection* list, FwObject* item) {
    const int32_t count = static_cast<int32_t>(list->count());
    const int32_t position = count == 0 ? 0 : insertion_index(comparer, list, item, 0, count - 1);
    if (position > count) {
        fw_assert_failed(kFile, 131, 0, "position <= count");
        return;
    }
    list->insert(static_cast<uint32_t>(position), item);
}

void FwSortedView::remove_sorted(FwCollectionComparer* comparer, FwCollection* list, FwObject* item) {
    const int32_t count = static_cast<int32_t>(list->count());
    int32_t position = -1;
    if (count > 0) {
        const int32_t guess = insertion_index(comparer, list, item, 0, count - 1) - 1;
        // Equal keys: the element just before the insertion place may be another object with the
        // same key; the item is searched for in the whole range of equal elements around it.
        if (guess >= 0 && guess < count && list->at(static_cast<uint32_t>(guess)) == item) {
            position = guess;
        } else if (!comparer) {
            position = list->index_of(item);
        } else if (guess >= 0 && guess < count) {
            for (int32_t i = guess; i >= 0 && comparer->compare(item, list->at(static_cast<uint32_t>(i))) == 0; --i) {
                if (list->at(static_cast<uint32_t>(i)) == item) {
                    position = i;
                    break;
                }
            }
            for (int32_t i = guess + 1;
                 position < 0 && i < count && comparer->compare(item, list->at(static_cast<uint32_t>(i))) == 0; ++i) {
                if (list->at(static_cast<uint32_t>(i)) == item) position = i;
            }
        }
    }
    if (position < 0 || position >= count) {
        fw_assert_failed(kFile, 31, 0, "0 <= position < count");
        return;
    }
    list->remove_at(static_cast<uint32_t>(position));
}

void FwSortedView::rebuild() {
    auto* comparer = as<FwCollectionComparer>(stored(this, g_fw_prop_sorted_comparer));
    rebuild_result(this, g_fw_prop_sorted_source, g_fw_prop_sorted_result,
                   [comparer](FwViewResultList* made, FwObject* item) { insert_sorted(comparer, made, item); });
}

void FwSortedView::on_comparer_changed(FwObject* object, const FwPropertyChangedArgs& args) {
    auto* view = static_cast<FwSortedView*>(object);
    replace_watcher<FwCollectionComparer>(args, view->rebuild_delegate(), stored(view, g_fw_prop_sorted_source));
    view->rebuild();
}

void FwSortedView::on_source_changed(FwObject* object, const FwPropertyChangedArgs& args) {
    auto* view = static_cast<FwSortedView*>(object);
    if (auto* n = as<FwCollectionNotifier>(old_of(args))) n->collection_changed()->remove(view->change_delegate());
    if (auto* n = as<FwCollectionNotifier>(new_of(args))) n->collection_changed()->add(view->change_delegate());
    if (auto* c = as<FwCollectionComparer>(stored(view, g_fw_prop_sorted_comparer))) c->watch(new_of(args));
    view->rebuild();
}

void FwSortedView::on_collection_changed(FwObject*, const FwCollectionChangeArgs& args) {
    FwViewResultList* list = result();
    auto* comparer = as<FwCollectionComparer>(stored(this, g_fw_prop_sorted_comparer));
    // A view over a source that was empty has no result yet: the first item builds one, or the
    // view would never show anything.
    if (!list && (args.kind == 0 || args.kind == 2)) {
        rebuild();
        return;
    }
    switch (args.kind) {
        case 0:
            if (list) insert_sorted(comparer, list, args.new_item);
            break;
        case 1:
            if (list) remove_sorted(comparer, list, args.old_item);
            break;
        case 2:
            if (list) {
                remove_sorted(comparer, list, args.old_item);
                insert_sorted(comparer, list, args.new_item);
            }
            break;
        case 4: rebuild(); break;
        default: break;
    }
}

namespace {
const FwTypeRegistration s_view_types[] = {
    FwTypeRegistration([] { FwListInterface::type(); }),      FwTypeRegistration([] { FwCollectionNotifier::type(); }),
    FwTypeRegistration([] { FwPropertyNotifier::type(); }),   FwTypeRegistration([] { FwObservableCollection::type(); }),
    FwTypeRegistration([] { FwViewResultList::type(); }),     FwTypeRegistration([] { FwObservableObject::type(); }),
    FwTypeRegistration([] { FwCollectionFilter::type(); }),   FwTypeRegistration([] { FwCollectionComparer::type(); }),
    FwTypeRegistration([] { FwViewBase::type(); }),           FwTypeRegistration([] { FwFilteredView::type(); }),
    FwTypeRegistration([] { FwSortedView::type(); }),
};
}  // namespace
