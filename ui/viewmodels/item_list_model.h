#pragma once
// The item list view model: scripts fill its ordered list of items (texts, images, values) and
// run its per-frame update; the interface binds to the items, the number and the flag.
#include <cstdint>

#include "objects/view_model_base.h"
#include "ui/viewmodels/list_items.h"

// The collection of the items (a class of its own; it answers the collection type).
class ItemListCollection final : public FwCollection {};

class ItemListModel final : public ViewModelBase {
public:
    ItemListModel();
    explicit ItemListModel(Detached);
    ~ItemListModel() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    static constexpr const char* kNumberMember = "Number";
    // The same name as the scrolling ticker's running flag.
    static constexpr const char* kFlagMember = "Running";
    static constexpr const char* kItemsMember = "Items";
    static constexpr float kDefaultNumber = 50.0f;

    void set_number(float value);
    void set_flag(bool value);
    float get_number() const { return number; }
    bool get_flag() const { return flag != 0; }
    // With the flag set: false then true, each announced.
    virtual void pulse_flag();
    void detach() override;

    void add_text1(const char* a) { append(fw_new<TextItem1>(a)); }
    void add_text2(const char* a, const char* b) { append(fw_new<TextItem2>(a, b)); }
    void add_text3(const char* a, const char* b, const char* c) { append(fw_new<TextItem3>(a, b, c)); }
    void add_text1_a(const char* a) { append(fw_new<TextItem1A>(a)); }
    void add_text2_a(const char* a, const char* b) { append(fw_new<TextItem2A>(a, b)); }
    void add_text3_a(const char* a, const char* b, const char* c) { append(fw_new<TextItem3A>(a, b, c)); }
    void add_text1_b(const char* a) { append(fw_new<TextItem1B>(a)); }
    void add_text2_b(const char* a, const char* b) { append(fw_new<TextItem2B>(a, b)); }
    void add_text3_b(const char* a, const char* b, const char* c) { append(fw_new<TextItem3B>(a, b, c)); }
    void add_image_from_resource(NamedResourceHandle* handle) { append(fw_new<ImageItem>(handle)); }
    void add_image_from_resource_scaled(NamedResourceHandle* handle, float scale) {
        append(fw_new<ImageItem>(handle, scale));
    }
    void add_image_from_path(const char* path) { append(fw_new<ImageItem>(path)); }
    void add_image_from_path_scaled(const char* path, float scale) { append(fw_new<ImageItem>(path, scale)); }
    void add_value(float value) { append(fw_new<ValueItem>(value)); }
    void notify_items_changed();
    // Updates every item in index order.
    void update(float seconds);

    float number = kDefaultNumber;
    uint8_t flag = 0;
    FwPtr<ItemListCollection> items;

private:
    // Inserts at the end and drops the creation reference.
    void append(ListItem* item);
};

extern LuaBoundClass g_item_list_model_class;
