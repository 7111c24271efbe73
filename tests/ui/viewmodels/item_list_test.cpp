// List items and the item list view model: texts inline and on the heap, image items pending on
// named resources, the list's number, flag and pulse, and the script class that fills a list and
// runs its update.
#include <gtest/gtest.h>

#include "script/binding/named_resource_script.h"
#include "tests/support/script_fixture.h"
#include "tests/ui/viewmodels/view_model_fixtures.h"
#include "ui/viewmodels/item_list_model.h"

namespace {

using Names = std::vector<std::string>;

// The cases sit on both sides of the limit: the alphabet up to "w" is 23 characters and still
// inline, while adding "x" makes 24 and moves the text to the heap. The empty text is inline too.
TEST(ListItems, TextsStayInlineTo23AndMoveToTheHeapFrom24) {
    struct Case {
        const char* text;
        bool inline_storage;
    };
    for (const Case& c : {Case{"", true}, Case{"abcdefghijklmnopqrstuvw", true}, Case{"abcdefghijklmnopqrstuvwx", false}}) {
        FwPtr<TextItem1> item = FwPtr<TextItem1>::adopt(fw_new<TextItem1>(c.text));
        EXPECT_STREQ(item->text.c_str(), c.text);
        EXPECT_EQ(item->text.is_inline(), c.inline_storage) << c.text;
        EXPECT_EQ(item->text.size(), std::strlen(c.text));
    }
    // Held through a pointer to the base item, so get_type has to report the derived type from the
    // object itself.
    FwPtr<TextItem3> three = FwPtr<TextItem3>::adopt(fw_new<TextItem3A>("a", "b", "c"));
    EXPECT_EQ(three->get_type(), TextItem3A::type());
    EXPECT_EQ(TextItem3A::type()->base(), TextItem3::type());
    EXPECT_NE(TextItem3A::type(), TextItem3B::type());
    // The first two texts carry the same member names in both two- and three-text items.
    for (FwType* t : {TextItem2::type(), TextItem3::type()}) {
        EXPECT_NE(fw_type_find_member(t, fw_symbol_from_name(ListItem::kFirstMember)), nullptr);
        EXPECT_NE(fw_type_find_member(t, fw_symbol_from_name(ListItem::kSecondMember)), nullptr);
    }
    FwMemberRecord* third = fw_type_find_member(TextItem3::type(), fw_symbol_from_name(ListItem::kThirdMember));
    ASSERT_NE(third, nullptr);
    FwString23 read;
    // The member is read through its type record, as a binding would do it, into a string of the
    // member's own type.
    third->get(three.get(), &read);
    EXPECT_STREQ(read.c_str(), "c");
}

// Follows the reference count through an image item's life. The test's get holds one use and a
// pending item adds a second. On completion the item's use is exchanged for the image proxy's, so
// the count stays at 2, and it falls back to 1 when the item goes.
TEST(ListItems, ImageItemUsesOfItsHandle) {
    TestResources resources;
    TestResource* r = resources.get("images/portrait");
    ASSERT_EQ(r->references, 1);
    {
        FwPtr<ImageItem> item = FwPtr<ImageItem>::adopt(fw_new<ImageItem>(r));
        EXPECT_EQ(item->scale, 100.0f);
        EXPECT_EQ(r->references, 2);
        ChangeLog log;
        log.watch(item.get());
        // The resource is not ready yet, so this update must leave the item pending and announce
        // nothing.
        item->update(0.1f);
        EXPECT_FALSE(item->image);
        EXPECT_EQ(item->pending_resource, r);
        r->ready = true;
        item->update(0.1f);
        EXPECT_EQ(log.take(), (Names{ListItem::kImageMember}));
        ASSERT_TRUE(item->image);
        EXPECT_EQ(item->pending_resource, nullptr);
        EXPECT_EQ(r->references, 2);  // the item's use went, the image's proxy holds one
        // With pending_resource cleared there is nothing left to complete, so the image is not
        // announced a second time.
        item->update(0.1f);
        EXPECT_TRUE(log.take().empty());
        // The image member reads the image.
        FwMemberRecord* m = fw_type_find_member(ImageItem::type(), fw_symbol_from_name(ListItem::kImageMember));
        FwObject* image = nullptr;
        m->get(item.get(), &image);
        EXPECT_EQ(image, item->image.get());
    }
    EXPECT_EQ(r->references, 1);
    {
        // This item is destroyed while still pending, which covers releasing the use it never
        // handed to an image.
        TestResource* never = resources.get("images/never");
        FwPtr<ImageItem> item = FwPtr<ImageItem>::adopt(fw_new<ImageItem>(never, 2.0f));
        EXPECT_EQ(never->references, 2);
        EXPECT_EQ(item->scale, 2.0f);
    }
    EXPECT_EQ(resources.get("images/never")->references, 2);  // ours plus the get above
}

// A path gives the item its image at construction, with no pending step, so a later update has
// nothing to announce. The 600 characters are far beyond the inline text size and would expose a
// cut-off path.
TEST(ListItems, ImageFromALongPathKeepsItWhole) {
    const std::string path(600, 'p');
    FwPtr<ImageItem> item = FwPtr<ImageItem>::adopt(fw_new<ImageItem>(path.c_str()));
    ASSERT_TRUE(item->image);
    EXPECT_EQ(std::string(item->image->path.c_str()), path);
    ChangeLog log;
    log.watch(item.get());
    item->update(1.0f);
    EXPECT_TRUE(log.take().empty());
}

TEST(ItemList, NumberFlagPulseAndDetach) {
    FwPtr<ItemListModel> list = FwPtr<ItemListModel>::adopt(fw_new<ItemListModel>());
    EXPECT_EQ(list->number, 50.0f);
    EXPECT_FALSE(list->get_flag());
    ASSERT_TRUE(list->items);
    EXPECT_EQ(list->items->count(), 0u);
    ChangeLog log;
    log.watch(list.get());
    // The flag is still false, and a pulse in that state is silent.
    list->pulse_flag();
    EXPECT_TRUE(log.take().empty());
    list->set_flag(true);
    list->pulse_flag();
    EXPECT_TRUE(list->get_flag());
    // Sets the value the number already has; "Number" in the log shows that the setter announces
    // without comparing.
    list->set_number(50.0f);
    // The three "Running" entries come from set_flag and the second pulse together, and the flag
    // is true again afterwards.
    EXPECT_EQ(log.take(), (Names{"Running", "Running", "Running", "Number"}));
    list->add_text1("x");
    list->add_text1_a("a");
    list->add_text1_b("b");
    EXPECT_TRUE(log.take().empty());  // adding announces nothing on the view model itself
    ASSERT_EQ(list->items->count(), 3u);
    EXPECT_EQ(list->items->at(0)->get_type(), TextItem1::type());
    EXPECT_EQ(list->items->at(1)->get_type(), TextItem1A::type());
    EXPECT_EQ(list->items->at(2)->get_type(), TextItem1B::type());
    list->notify_items_changed();
    EXPECT_EQ(log.take(), (Names{"Items"}));
    // Detaching empties the collection but keeps the collection object, which can still be asked
    // for its count.
    list->detach();
    EXPECT_EQ(list->items->count(), 0u);
    EXPECT_EQ(list->detached, 1);
}

class ItemListScript : public ScriptFixture {
protected:
    TestResources resources;
};

TEST_F(ItemListScript, AScriptFillsAListAndRunsItsUpdate) {
    TestResource* ready = resources.get("images/ready");
    TestResource* later = resources.get("images/later");
    push_named_resource(L, ready);
    lua_setglobal(L, "ready_image");
    push_named_resource(L, later);
    lua_setglobal(L, "later_image");
    // The calls fix the item order the checks below rely on: texts at 0 to 2, the ready image at
    // 3, the later one at 4, the path image at 5 and the value at 6.
    run(R"(
        list = ItemListModel.new()
        list:add_text1("a")
        list:add_text2_a("b", "c")
        list:add_text3_b("d", "e", "f")
        list:add_image_resource(ready_image)
        list:add_image_resource_scaled(later_image, 3)
        list:add_image_path("images/fixed.png")
        list:add_value(7.5)
        list.number = 12
        list.flag = 1
    )");
    // Leaves the list on top of the stack, where to_native reads it at index -1. After the pop,
    // the script's global still keeps the object alive, so the native pointer stays usable until
    // that global is cleared.
    run("return list", 1);
    auto* list = static_cast<ItemListModel*>(
        static_cast<FwObject*>(LuaBinding::to_native(L, &g_item_list_model_class.descriptor, -1, nullptr)));
    lua_pop(L, 1);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items->count(), 7u);
    EXPECT_EQ(list->number, 12.0f);
    // In Lua 1 == true is false, so this passes only if the flag set from 1 reads back as a
    // boolean.
    EXPECT_TRUE(truth("list.flag == true"));
    // One use is the test's get and one the pending item's; pushing the resource to the script
    // added none.
    EXPECT_EQ(ready->references, 2);
    ready->ready = true;
    run("list:update(0.016)");
    auto* first = static_cast<ImageItem*>(list->items->at(3));
    auto* second = static_cast<ImageItem*>(list->items->at(4));
    EXPECT_TRUE(first->image);
    EXPECT_EQ(first->pending_resource, nullptr);
    EXPECT_FALSE(second->image);
    EXPECT_EQ(second->pending_resource, later);
    EXPECT_EQ(second->scale, 3.0f);
    EXPECT_EQ(static_cast<ValueItem*>(list->items->at(6))->value, 7.5f);
    EXPECT_EQ(static_cast<FwObject*>(list)->get_type(), ItemListModel::type());
    // The list lives as long as its script value.
    run("list = nil");
    // Clearing the global only makes the list unreachable; the collection is what destroys it and
    // releases its items' uses.
    collect();
    // This item never completed, so its pending use was released with it.
    EXPECT_EQ(later->references, 1);
    EXPECT_EQ(ready->references, 1);  // the completed image's proxy went with the list
}

TEST_F(ItemListScript, WrongArgumentsRaiseBeforeAnythingChanges) {
    // Creates the list by calling the class itself, where the test above goes through new.
    run("list = ItemListModel()");
    EXPECT_NE(run_error("list:add_image_resource(nil)").find("NamedResource"), std::string::npos);
    EXPECT_NE(run_error("list:add_value('x')").find("number"), std::string::npos);
    run_error("list:add_text2('only one')");
    // A trivial expression that shows the script state still evaluates after the three errors.
    EXPECT_EQ(number("#{}"), 0);
    run("return list", 1);
    auto* list = static_cast<ItemListModel*>(
        static_cast<FwObject*>(LuaBinding::to_native(L, &g_item_list_model_class.descriptor, -1, nullptr)));
    lua_pop(L, 1);
    EXPECT_EQ(list->items->count(), 0u);
}

}  // namespace
