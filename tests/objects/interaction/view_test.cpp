/*
 * Checks how a sorted and a filtered view keep their result lists in step with one observable
 * source collection. Items carry a single int key; the comparer orders by it, the filter accepts
 * even values, and both name "Key" as the only relevant property. A filter watches the source and
 * its items and raises its own changed event, so a filtered view without a filter does not follow
 * additions, while a sorted view follows its source even without a comparer. Tests compare the
 * keys in the result, and often the address of the list too, which tells an edit in place from a
 * rebuild.
 */
#include "objects/interaction/fw_views.h"
#include "tests/objects/interaction/interaction_test_support.h"

namespace {

// Filled when KeyItem::type() declares the property, so that has to run before any key is read or
// written.
FwProperty* g_key;

// An item with one int property, Key.
class KeyItem final : public FwObservableObject {
public:
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "TestKeyItem", fw_type_factory_class, [](FwTypeInitContext* c) {
            c->set_base(FwObservableObject::type());
            // This enters type() again while its own initializer is running, which works only
            // because the call can be answered with the type still being set up.
            FwPropertyTable* t = FwPropertyTable::attach(c, KeyItem::type());
            const int32_t zero = 0;
            fw_declare_property(t, &g_key, "Key", fw_type_int_value(), new FwIntTraits(), &zero, nullptr);
        });
    }
    FwType* get_type() const override { return type(); }
    static FwPtr<KeyItem> make(int32_t key) {
        auto p = FwPtr<KeyItem>::adopt(fw_new<KeyItem>());
        // The key is set before the item joins a source, so this write reaches no view, comparer
        // or filter.
        FwValue::set_int(p.get(), g_key, key);
        return p;
    }
    int32_t key() { return FwValue::get_int(this, g_key); }
};

// The cast is unchecked and the pointer is used at once, so callers must pass a KeyItem that is
// not null.
int32_t key_of(FwObject* o) { return static_cast<KeyItem*>(o)->key(); }

class KeyComparer final : public FwCollectionComparer {
public:
    // Only the sign matters: keys 1 and 3 give -2, so 1 sorts first. A null on either side counts
    // as equal, which the search past the end of a list relies on.
    int32_t compare(FwObject* a, FwObject* b) override {
        calls += 1;
        return a && b ? key_of(a) - key_of(b) : 0;
    }
    bool relevant(FwObject*, const char* name) override { return std::string(name) == "Key"; }
    int calls = 0;
};

class EvenFilter final : public FwCollectionFilter {
public:
    bool accepts(FwObject* item) override { return key_of(item) % 2 == 0; }
    bool relevant(FwObject*, const char* name) override { return std::string(name) == "Key"; }
};

// A null list and an empty one both give an empty vector, so tests that care about the difference
// check result() itself.
std::vector<int32_t> keys(FwCollection* list) {
    std::vector<int32_t> out;
    for (uint32_t i = 0; list && i < list->count(); ++i) out.push_back(key_of(list->at(i)));
    return out;
}

class ViewTest : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        KeyItem::type();
        source = FwPtr<FwObservableCollection>::adopt(fw_new<FwObservableCollection>());
    }
    // Many callers drop the returned pointer, and from then on the source alone keeps the item
    // alive.
    FwPtr<KeyItem> add(int32_t key) {
        auto item = KeyItem::make(key);
        source->add(item.get());
        return item;
    }
    FwPtr<FwObservableCollection> source;
};

TEST_F(ViewTest, SortedViewWithoutComparerKeepsSourceOrder) {
    add(3), add(1), add(2);
    auto view = FwPtr<FwSortedView>::adopt(fw_new<FwSortedView>());
    FwValue::set_object(view.get(), g_fw_prop_sorted_source, source.get());
    EXPECT_EQ(keys(view->result()), std::vector<int32_t>({3, 1, 2}));
    // The view still follows the source without a comparer: losing index 0 turns 3, 1, 2 into 1,
    // 2.
    source->remove_at(0);
    EXPECT_EQ(keys(view->result()), std::vector<int32_t>({1, 2}));
}

TEST_F(ViewTest, SortedViewInsertsIncrementallyAndEqualItemGoesAfter) {
    add(5), add(1), add(3);
    auto view = FwPtr<FwSortedView>::adopt(fw_new<FwSortedView>());
    auto cmp = FwPtr<KeyComparer>::adopt(fw_new<KeyComparer>());
    FwValue::set_object(view.get(), g_fw_prop_sorted_source, source.get());
    FwValue::set_object(view.get(), g_fw_prop_sorted_comparer, cmp.get());
    // Kept as a plain pointer so that later checks can tell whether the view still uses the same
    // list object.
    FwViewResultList* first = view->result();
    EXPECT_EQ(keys(first), std::vector<int32_t>({1, 3, 5}));
    auto equal = add(3);
    EXPECT_EQ(view->result(), first);  // edited in place, not rebuilt
    EXPECT_EQ(keys(first), std::vector<int32_t>({1, 3, 3, 5}));
    EXPECT_EQ(first->at(2), equal.get());  // after the equal element
    // One key below and one above all the others, so that insertion at both ends is covered.
    add(0), add(9);
    EXPECT_EQ(keys(first), std::vector<int32_t>({0, 1, 3, 3, 5, 9}));
}

TEST_F(ViewTest, RemovingOneOfEqualKeysRemovesThatObject) {
    auto a = add(2);
    auto b = add(2);
    auto c = add(2);
    auto view = FwPtr<FwSortedView>::adopt(fw_new<FwSortedView>());
    auto cmp = FwPtr<KeyComparer>::adopt(fw_new<KeyComparer>());
    FwValue::set_object(view.get(), g_fw_prop_sorted_comparer, cmp.get());
    FwValue::set_object(view.get(), g_fw_prop_sorted_source, source.get());
    // The keys are all equal, so a search by key can land on any of the three. Removing the first
    // and the last of the run works only if the search then goes on to the very object asked for.
    for (KeyItem* gone : {a.get(), c.get()}) {
        source->remove(gone);
        FwViewResultList* r = view->result();
        EXPECT_EQ(r->index_of(gone), -1);
    }
    ASSERT_EQ(view->result()->count(), 1u);
    EXPECT_EQ(view->result()->at(0), b.get());
    // A removal that failed to find its item would have left a report here.
    EXPECT_TRUE(reports().empty());
}

TEST_F(ViewTest, RemoveSortedOfAnAbsentItemReports31) {
    auto list = FwPtr<FwViewResultList>::adopt(fw_new<FwViewResultList>());
    auto cmp = FwPtr<KeyComparer>::adopt(fw_new<KeyComparer>());
    auto a = KeyItem::make(1);
    auto stranger = KeyItem::make(1);
    list->add(a.get());
    // The stranger has the same key as the listed item but is another object, so nothing is
    // removed and the miss is reported.
    FwSortedView::remove_sorted(cmp.get(), list.get(), stranger.get());
    EXPECT_EQ(reports(), std::vector<int32_t>({31}));
    EXPECT_EQ(list->count(), 1u);
}

TEST_F(ViewTest, SearchBeyondTheCountReports52AndSeesNull) {
    auto list = FwPtr<FwViewResultList>::adopt(fw_new<FwViewResultList>());
    auto cmp = FwPtr<KeyComparer>::adopt(fw_new<KeyComparer>());
    auto a = KeyItem::make(1);
    auto b = KeyItem::make(3);
    list->add(a.get());
    list->add(b.get());
    auto probe = KeyItem::make(9);
    // hi beyond the list: the middle element does not exist, the comparer sees null (answer 0).
    EXPECT_EQ(FwSortedView::insertion_index(cmp.get(), list.get(), probe.get(), 0, 5), 3);
    // The middle of 0 to 5 is index 2, past the two items, so that one lookup reports 52. The
    // comparer then sees null and answers 0, which counts as equal, and the new place is the one
    // after it: 2 + 1 = 3.
    EXPECT_EQ(reports(), std::vector<int32_t>({52}));
    // The upper bound is the index of the last element, not the count, so 1 leads to position 2,
    // the end of this list.
    EXPECT_EQ(FwSortedView::insertion_index(nullptr, list.get(), probe.get(), 0, 1), 2);  // no comparer: after hi
}

TEST_F(ViewTest, RelevantItemChangeRebuildsSortedView) {
    auto a = add(1);
    add(2);
    auto view = FwPtr<FwSortedView>::adopt(fw_new<FwSortedView>());
    auto cmp = FwPtr<KeyComparer>::adopt(fw_new<KeyComparer>());
    FwValue::set_object(view.get(), g_fw_prop_sorted_source, source.get());
    FwValue::set_object(view.get(), g_fw_prop_sorted_comparer, cmp.get());
    // Only the address is compared later, since the old list may no longer exist after the
    // rebuild.
    FwViewResultList* before = view->result();
    // A relevant change could leave the item out of order, so the view builds a new list instead
    // of editing this one. The source order is now 7, 2 and the result 2, 7.
    FwValue::set_int(a.get(), g_key, 7);
    EXPECT_NE(view->result(), before);
    EXPECT_EQ(keys(view->result()), std::vector<int32_t>({2, 7}));
}

TEST_F(ViewTest, FilteredViewFollowsItsFilterOnly) {
    add(1), add(2), add(4);
    auto view = FwPtr<FwFilteredView>::adopt(fw_new<FwFilteredView>());
    FwValue::set_object(view.get(), g_fw_prop_filtered_source, source.get());
    EXPECT_EQ(keys(view->result()), std::vector<int32_t>({1, 2, 4}));
    add(6);  // no filter: not followed
    EXPECT_EQ(keys(view->result()), std::vector<int32_t>({1, 2, 4}));
    auto filter = FwPtr<EvenFilter>::adopt(fw_new<EvenFilter>());
    // Setting the filter rebuilds from the source as it is now, which also brings in the 6 that
    // was missed and drops the 1.
    FwValue::set_object(view.get(), g_fw_prop_filtered_filter, filter.get());
    EXPECT_EQ(keys(view->result()), std::vector<int32_t>({2, 4, 6}));
    add(8);
    EXPECT_EQ(keys(view->result()), std::vector<int32_t>({2, 4, 6, 8}));
}

TEST_F(ViewTest, SuspendedFilterOnlyMarksDirty) {
    auto a = add(1);
    auto view = FwPtr<FwFilteredView>::adopt(fw_new<FwFilteredView>());
    auto filter = FwPtr<EvenFilter>::adopt(fw_new<EvenFilter>());
    FwValue::set_object(view.get(), g_fw_prop_filtered_source, source.get());
    FwValue::set_object(view.get(), g_fw_prop_filtered_filter, filter.get());
    EXPECT_TRUE(keys(view->result()).empty());
    filter->suspended = 1;
    // The key turns even, so the item would now be accepted. While suspended the filter only
    // records this in dirty, and the view keeps its old result.
    FwValue::set_int(a.get(), g_key, 2);
    EXPECT_EQ(filter->dirty, 1);
    EXPECT_TRUE(keys(view->result()).empty());
    // This is a plain field write that raises nothing, so the view stays stale until the next
    // change arrives.
    filter->suspended = 0;
    // That change rebuilds the whole result, so the earlier edit to 2 appears together with the
    // new 4.
    add(4);  // the next change raises
    EXPECT_EQ(filter->dirty, 0);
    EXPECT_EQ(keys(view->result()), std::vector<int32_t>({2, 4}));
}

TEST_F(ViewTest, SameSourceAgainDoesNotDuplicateItemSubscriptions) {
    auto a = add(1);
    auto filter = FwPtr<EvenFilter>::adopt(fw_new<EvenFilter>());
    filter->watch(source.get());
    // A second subscription would notify twice for one change, and a single removal would leave
    // one of them behind.
    filter->watch(source.get());
    EXPECT_EQ(a->property_change.handler_count(), 1u);
    EXPECT_EQ(source->collection_change.handler_count(), 1u);
}

TEST_F(ViewTest, ClearUnwatchesWithoutRebuildAndResetRebuilds) {
    auto a = add(2);
    auto view = FwPtr<FwFilteredView>::adopt(fw_new<FwFilteredView>());
    auto filter = FwPtr<EvenFilter>::adopt(fw_new<EvenFilter>());
    FwValue::set_object(view.get(), g_fw_prop_filtered_source, source.get());
    FwValue::set_object(view.get(), g_fw_prop_filtered_filter, filter.get());
    // Counts how often the filter raises changed, which is the signal a view rebuilds on.
    int rebuilds = 0;
    filter->changed.add(FwEvent<void(FwObject*)>::Delegate::bind(&rebuilds, [](void* n, FwObject*) {
        ++*static_cast<int*>(n);
    }));
    FwCollectionChangeArgs about_to_clear{5, -1, nullptr, nullptr};
    // Kind 5 announces a clear that is about to happen. It is raised by hand, so the item is still
    // in the source and only the filter's reaction shows: it lets go of the items and stays
    // silent.
    source->collection_change.raise(source.get(), about_to_clear);
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(a->property_change.handler_count(), 0u);
    FwCollectionChangeArgs reset{4, -1, nullptr, nullptr};
    // Kind 4 is a reset: the filter subscribes to the current items again and raises changed once.
    source->collection_change.raise(source.get(), reset);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(a->property_change.handler_count(), 1u);
}

TEST_F(ViewTest, ReplacingTheFilterLetsTheOldOneGo) {
    auto item = add(2);
    auto view = FwPtr<FwFilteredView>::adopt(fw_new<FwFilteredView>());
    auto first = FwPtr<EvenFilter>::adopt(fw_new<EvenFilter>());
    auto second = FwPtr<EvenFilter>::adopt(fw_new<EvenFilter>());
    FwValue::set_object(view.get(), g_fw_prop_filtered_source, source.get());
    FwValue::set_object(view.get(), g_fw_prop_filtered_filter, first.get());
    EXPECT_EQ(first->watched(), source.get());
    // The test still holds the old filter, so its subscriptions cannot end with its destruction;
    // the replacement itself has to remove them.
    FwValue::set_object(view.get(), g_fw_prop_filtered_filter, second.get());
    EXPECT_EQ(first->watched(), nullptr);
    EXPECT_EQ(first->changed.handler_count(), 0u);
    EXPECT_EQ(item->property_change.handler_count(), 1u);  // only the second filter's
    EXPECT_EQ(source->collection_change.handler_count(), 1u);
}

TEST_F(ViewTest, ReplacedSourceItemMovesToItsPlace) {
    add(1);
    auto old_item = add(5);
    add(9);
    auto view = FwPtr<FwSortedView>::adopt(fw_new<FwSortedView>());
    auto cmp = FwPtr<KeyComparer>::adopt(fw_new<KeyComparer>());
    FwValue::set_object(view.get(), g_fw_prop_sorted_comparer, cmp.get());
    FwValue::set_object(view.get(), g_fw_prop_sorted_source, source.get());
    auto replacement = KeyItem::make(10);
    // The new item is placed by its key, not by the index it took over: the source reads 1, 10, 9
    // and the view 1, 9, 10.
    source->replace_at(1, replacement.get());
    EXPECT_EQ(keys(view->result()), std::vector<int32_t>({1, 9, 10}));
    EXPECT_EQ(view->result()->index_of(old_item.get()), -1);
    EXPECT_EQ(old_item->property_change.handler_count(), 0u);  // the comparer let it go
}

TEST_F(ViewTest, SortedViewOverAnEmptySourceFillsAsItemsArrive) {
    auto view = FwPtr<FwSortedView>::adopt(fw_new<FwSortedView>());
    auto cmp = FwPtr<KeyComparer>::adopt(fw_new<KeyComparer>());
    FwValue::set_object(view.get(), g_fw_prop_sorted_comparer, cmp.get());
    FwValue::set_object(view.get(), g_fw_prop_sorted_source, source.get());
    // A source that was empty from the start gives no list at all, so callers must expect null
    // until the first item arrives.
    EXPECT_EQ(view->result(), nullptr);
    add(4);
    add(2);
    EXPECT_EQ(keys(view->result()), std::vector<int32_t>({2, 4}));
}

TEST_F(ViewTest, EmptySourceClearsResultInPlace) {
    add(2);
    auto view = FwPtr<FwSortedView>::adopt(fw_new<FwSortedView>());
    FwValue::set_object(view.get(), g_fw_prop_sorted_source, source.get());
    FwViewResultList* r = view->result();
    source->clear();
    // Once a list exists it is emptied and kept, unlike the null result of a source that never had
    // items. Holders of the pointer see the change to zero items.
    EXPECT_EQ(view->result(), r);
    EXPECT_EQ(r->count(), 0u);
}

}  // namespace
