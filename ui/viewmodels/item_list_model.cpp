/*
 * Keeps an ordered collection of list items beside a number and a flag, and exposes them to data
 * binding and to Lua. A script call such as add_text2 lands in a small wrapper that checks its
 * arguments; the model then creates the item and append hands it over to the collection. Setters
 * store the value first and announce the member name afterwards, so a listener that reads back
 * gets the new value. Appending does not itself announce the items member; notify_items_changed is
 * the separate call for that. The per-frame update is passed on to the items one by one.
 */
#include "ui/viewmodels/item_list_model.h"

#include "objects/core/fw_notifying.h"
#include "script/binding/named_resource_script.h"
#include "ui/viewmodels/view_model_script.h"

namespace {
constexpr const char kItemListFile[] = "ui/viewmodels/item_list_model.cpp";
constexpr int32_t kCollectionIndexLine = 52;
}  // namespace

// Only this constructor creates the collection. The Detached one leaves items null, which is why
// detach, append and update test the pointer before using it.
ItemListModel::ItemListModel() { fw_publish(items, fw_new<ItemListCollection>()); }
ItemListModel::ItemListModel(Detached d) : ViewModelBase(d) {}
ItemListModel::~ItemListModel() { items.reset(); }

FwType* ItemListModel::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "ItemListModel", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(ViewModelBase::type());
        using M = ItemListModel;
        FwMemberRecord::add_accessor(c, FwMemberKind::kFloatAccessor, kNumberMember, fw_getter<&M::get_number>(),
                                     fw_setter<&M::set_number>());
        FwMemberRecord::add_accessor(c, FwMemberKind::kByteAccessor, kFlagMember, fw_getter<&M::get_flag>(),
                                     fw_setter<&M::set_flag>());
        // The items are exposed as a plain field at an offset, without accessor functions, and
        // under the general collection type rather than ItemListCollection.
        FwMemberRecord::add_field(c, FwMemberKind::kObjectField, kItemsMember, fw_field_offset(&M::items),
                                  FwCollection::type());
    });
}

// There is no test for an unchanged value: storing the same number again is announced again.
void ItemListModel::set_number(float value) {
    number = value;
    fw_notify_property_changed(this, kNumberMember);
}

// Announces even when the value stays the same, and normalises the byte to 0 or 1.
void ItemListModel::set_flag(bool value) {
    flag = value ? 1 : 0;
    fw_notify_property_changed(this, kFlagMember);
}

// A flag that is clear stays clear and nothing is announced. Otherwise listeners see two changes,
// to false and back to true, and the flag ends as it began.
void ItemListModel::pulse_flag() {
    if (!flag) return;
    set_flag(false);
    set_flag(true);
}

// Empties the list while the model is still attached, then lets the base detach. The collection
// object itself stays in place until the destructor resets the pointer.
void ItemListModel::detach() {
    if (items && items->count() > 0) items->clear();
    ViewModelBase::detach();
}

// Takes over the caller's creation reference, so the caller must not release the item again. The
// release comes after the insertion so that the collection already has its hold on the item;
// without a collection, the release simply gives up the new item.
void ItemListModel::append(ListItem* item) {
    if (!item) return;
    if (items) items->insert(items->count(), item);
    item->release();
}

void ItemListModel::notify_items_changed() { fw_notify_property_changed(this, kItemsMember); }

void ItemListModel::update(float seconds) {
    if (!items) return;
    // The count is taken once, so items appended by an item's own update wait for the next call.
    // With n = 5 and an update that cuts the list to 3, indices 3 and 4 are each reported and
    // passed over.
    const uint32_t n = items->count();
    for (uint32_t i = 0; i < n; ++i) {
        // An item's update may shorten the list; indices past its end are reported and skipped.
        if (i >= items->count()) {
            fw_assert_failed(kItemListFile, kCollectionIndexLine, 0, "index < count");
            continue;
        }
        // The cast relies on append, which accepts nothing but ListItem objects; anything else put
        // into this collection would break it.
        if (auto* item = static_cast<ListItem*>(items->at(i))) item->update(seconds);
    }
}

// ---- script class ---------------------------------------------------------------------------------

LuaBoundClass g_item_list_model_class;

namespace {
ItemListModel* self(lua_State* L) { return view_model_self<ItemListModel>(L, g_item_list_model_class); }

int get_flag(lua_State* L) {
    lua_pushboolean(L, self(L)->get_flag());
    return 1;
}
int set_flag(lua_State* L) { return script_call_member_bool<&ItemListModel::set_flag>(L, self(L)); }
int get_number(lua_State* L) {
    lua_pushnumber(L, self(L)->get_number());
    return 1;
}
int set_number(lua_State* L) {
    ItemListModel* m = self(L);
    m->set_number(view_model_float_arg(L, 2));
    return 0;
}

// The add method is a template argument, not a runtime value, so each instance is an ordinary
// function with the signature Lua expects and can stand in the method table.
template <void (ItemListModel::*Add)(const char*)>
int add1(lua_State* L) {
    // Stack index 1 holds the model, so script arguments start at 2. A bad string raises a Lua
    // error before the add method runs, and so before any item exists.
    ItemListModel* m = self(L);
    (m->*Add)(luaL_checkstring(L, 2));
    return 0;
}
template <void (ItemListModel::*Add)(const char*, const char*)>
int add2(lua_State* L) {
    ItemListModel* m = self(L);
    // Read in a statement of its own because C++ does not fix the order in which call arguments
    // are evaluated; this way a bad first string is reported before a bad second one.
    const char* a = luaL_checkstring(L, 2);
    (m->*Add)(a, luaL_checkstring(L, 3));
    return 0;
}
template <void (ItemListModel::*Add)(const char*, const char*, const char*)>
int add3(lua_State* L) {
    ItemListModel* m = self(L);
    const char* a = luaL_checkstring(L, 2);
    const char* b = luaL_checkstring(L, 3);
    (m->*Add)(a, b, luaL_checkstring(L, 4));
    return 0;
}
int add_resource(lua_State* L) {
    ItemListModel* m = self(L);
    m->add_image_from_resource(named_resource_arg(L, 2));
    return 0;
}
int add_resource_scaled(lua_State* L) {
    ItemListModel* m = self(L);
    // The handle is fetched before the scale for the same reason: arguments are checked in the
    // order the script wrote them.
    NamedResourceHandle* h = named_resource_arg(L, 2);
    m->add_image_from_resource_scaled(h, view_model_float_arg(L, 3));
    return 0;
}
int add_path(lua_State* L) {
    ItemListModel* m = self(L);
    m->add_image_from_path(luaL_checkstring(L, 2));
    return 0;
}
int add_path_scaled(lua_State* L) {
    ItemListModel* m = self(L);
    const char* path = luaL_checkstring(L, 2);
    m->add_image_from_path_scaled(path, view_model_float_arg(L, 3));
    return 0;
}
int add_value(lua_State* L) {
    ItemListModel* m = self(L);
    m->add_value(view_model_float_arg(L, 2));
    return 0;
}
int notify_items(lua_State* L) {
    self(L)->notify_items_changed();
    return 0;
}
int update(lua_State* L) {
    ItemListModel* m = self(L);
    m->update(view_model_float_arg(L, 2));
    return 0;
}

constexpr LuaProperty kProperties[] = {{"flag", get_flag, set_flag}, {"number", get_number, set_number}};
constexpr LuaMethod kMethods[] = {
    {"add_text1_a", add1<&ItemListModel::add_text1_a>},
    {"add_text2_a", add2<&ItemListModel::add_text2_a>},
    {"add_text3_a", add3<&ItemListModel::add_text3_a>},
    {"add_text1_b", add1<&ItemListModel::add_text1_b>},
    {"add_text2_b", add2<&ItemListModel::add_text2_b>},
    {"add_text3_b", add3<&ItemListModel::add_text3_b>},
    {"add_text1", add1<&ItemListModel::add_text1>},
    {"add_text2", add2<&ItemListModel::add_text2>},
    {"add_text3", add3<&ItemListModel::add_text3>},
    {"add_image_resource", add_resource},
    {"add_image_resource_scaled", add_resource_scaled},
    {"add_image_path", add_path},
    {"add_image_path_scaled", add_path_scaled},
    {"add_value", add_value},
    {"notify_items_changed", notify_items},
    {"update", update},
};
// Stops the build when an entry is added to or dropped from either table without updating the
// counts here.
static_assert(sizeof(kProperties) / sizeof(kProperties[0]) == 2 && sizeof(kMethods) / sizeof(kMethods[0]) == 16);

const LuaClassSpec kItemListSpec =
    view_model_class_spec<ItemListModel>("ItemListModel", &g_item_list_model_class, kMethods, kProperties);
const FwTypeRegistration s_item_list_type([] { ItemListModel::type(); });
}  // namespace

FW_REGISTER_SCRIPT_CLASS(kItemListSpec, ItemListModel::type);
