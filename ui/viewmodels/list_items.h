#pragma once
// The items of an item list: text items with one, two or three texts (each in a plain kind and
// two kinds A and B that differ from it only by their type), an image item that shows an image
// from a path or waits for a named resource to load, and a value item. Each is a counted framework
// object with its own type whose field members the interface reads by name.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/ui/fw_image_source.h"
#include "script/binding/named_resource_service.h"

class ListItem : public NotifyingObject {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    // Per-frame work; items without any do nothing.
    virtual void update(float seconds) { (void)seconds; }

    // Member names shared with other modules' types (Text, Value) and the items' own.
    static constexpr const char* kTextMember = "Text";
    static constexpr const char* kFirstMember = "First";
    static constexpr const char* kSecondMember = "Second";
    static constexpr const char* kThirdMember = "Third";
    static constexpr const char* kImageMember = "Bitmap";
    static constexpr const char* kValueMember = "Value";

protected:
    ~ListItem() override = default;
};

// Moves a C string into a field through a temporary with 23 characters of inline room (a text
// of 24 characters or more goes to the heap, whose block the field takes over).
void list_item_set_text(FwString* field, const char* text);

class TextItem1 : public ListItem {
public:
    explicit TextItem1(const char* a) { list_item_set_text(&text, a); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FwString23 text;
};

class TextItem2 : public ListItem {
public:
    TextItem2(const char* a, const char* b) {
        list_item_set_text(&text1, a);
        list_item_set_text(&text2, b);
    }
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FwString23 text1;
    FwString23 text2;
};

class TextItem3 : public ListItem {
public:
    TextItem3(const char* a, const char* b, const char* c) {
        list_item_set_text(&text1, a);
        list_item_set_text(&text2, b);
        list_item_set_text(&text3, c);
    }
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FwString23 text1;
    FwString23 text2;
    FwString23 text3;
};

#define LIST_ITEM_KINDS(X) \
    X(TextItem1A, TextItem1) X(TextItem1B, TextItem1) X(TextItem2A, TextItem2) X(TextItem2B, TextItem2) \
    X(TextItem3A, TextItem3) X(TextItem3B, TextItem3)
#define LIST_ITEM_KIND_DECLARE(Kind, Base)                  \
    class Kind final : public Base {                        \
    public:                                                 \
        using Base::Base;                                   \
        static FwType* type();                              \
        FwType* get_type() const override { return type(); } \
    };
LIST_ITEM_KINDS(LIST_ITEM_KIND_DECLARE)
#undef LIST_ITEM_KIND_DECLARE

class ImageItem final : public ListItem {
public:
    static constexpr float kDefaultScale = 100.0f;
    // An image made from the path at once.
    explicit ImageItem(const char* path, float scale = kDefaultScale);
    // Waits for the handle (one use taken).
    explicit ImageItem(NamedResourceHandle* handle, float scale = kDefaultScale);
    ~ImageItem() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    // Completes a pending resource on the first update after it reports ready.
    void update(float seconds) override;

    FwPtr<FwImageSource> image;
    NamedResourceHandle* pending_resource = nullptr;
    float scale = kDefaultScale;
};

class ValueItem final : public ListItem {
public:
    explicit ValueItem(float v) : value(v) {}
    static FwType* type();
    FwType* get_type() const override { return type(); }
    float value;
};
