#pragma once
// The view models of one section of the root view model: the graded value (a text, a value, its
// level and a second value), its two extensions the entry (four figure texts) and the detail (two
// number groups, codes, a reading), the record (fourteen plain values) and the section itself
// (colours, texts, two images that arrive from named resources, and its children).
//
// All of them announce their own changes: a setter stores, then raises the member's name through
// `fw_notify_property_changed`; no setter compares with the old value unless it says so.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/program/fw_values.h"
#include "objects/program/reflected_enums.h"
#include "objects/ui/fw_image_source.h"
#include "script/binding/named_resource_service.h"

// The enumerations the members are typed by: five values (level, choices a and c), eight values
// (choice b), thirteen values (the detail's codes) and two values declared in the order 1, 0 (the
// detail's code flag).
inline const ReflectedEnumDescription& kFiveValueEnum = kReflectedEnumB;
inline const ReflectedEnumDescription& kEightValueEnum = kReflectedEnumC;
inline const ReflectedEnumDescription& kThirteenValueEnum = kReflectedEnumK;
inline const ReflectedEnumDescription& kTwoValueEnum = kReflectedEnumD;

// The one-character text that figures and the record's texts a, d and f start with.
constexpr const char kViewModelBlankText[] = "-";

// ---- graded value ------------------------------------------------------------------------------

class ViewModelGradedValue : public NotifyingObject {
public:
    // The level thresholds: below kLevel1 (or NaN) level 0, then 1, 2, and 3 from kLevel3 on.
    static constexpr float kLevel1 = 25.0f;
    static constexpr float kLevel2 = 50.0f;
    static constexpr float kLevel3 = 75.0f;
    static constexpr const char* kTextMember = "Text";
    static constexpr const char* kValueMember = "Value";
    static constexpr const char* kSecondValueMember = "SecondValue";
    static constexpr const char* kLevelMember = "Level";

    static FwType* type();
    FwType* get_type() const override { return type(); }

    void set_text(const char* text);
    // Stores the value, raises it, then sets and raises the level (always).
    void set_value(float value);
    void set_second_value(float value);
    // text, then second value, then value (and level).
    void set_all(const char* text, float second_value, float value);

    const char* get_text() const { return text.c_str(); }
    int32_t get_level() const { return level; }
    float get_value() const { return value; }
    float get_second_value() const { return second_value; }

    FwString23 text;
    int32_t level = 0;
    float value = 0.0f;
    float second_value = 0.0f;

protected:
    ~ViewModelGradedValue() override = default;
};
// The class registry's name for the graded value.
using ViewModelItem = ViewModelGradedValue;

// Sets a text field and raises its member (shared by the text setters below).
void view_model_assign_text(NotifyingObject* owner, FwString* field, const char* text, const char* member);

class ViewModelEntry final : public ViewModelGradedValue {
public:
    ViewModelEntry();
    static FwType* type();
    FwType* get_type() const override { return type(); }

    static constexpr const char* kFigureMembers[4] = {"Figure1", "Figure2", "Figure3", "Figure4"};
    // Decimal text of the value into the figure, raised once.
    void set_figure_1(uint32_t value) { set_figure(0, value); }
    void set_figure_2(uint32_t value) { set_figure(1, value); }
    void set_figure_3(uint32_t value) { set_figure(2, value); }
    void set_figure_4(uint32_t value) { set_figure(3, value); }
    void set_figure(int index, uint32_t value);
    // Member setters and getters.
    void set_figure_text(int index, const char* text);
    template <int I>
    void set_figure_text_at(const char* text) {
        set_figure_text(I, text);
    }
    template <int I>
    const char* figure_text_at() const {
        return figures[I].c_str();
    }

    FwString23 figures[4];
};

class ViewModelDetail final : public ViewModelGradedValue {
public:
    ViewModelDetail();
    static FwType* type();
    FwType* get_type() const override { return type(); }

    // The sample content: the code flag, the two groups (t2 into group 1, t1 into group 2), the
    // codes, the reading, then set_all with a fixed text and number. Frees the two texts' storage.
    static constexpr const char* kSampleText = "Sample";
    static constexpr float kSampleNumber = 72.0f;
    void fill_sample(FwString& t1, FwString& t2);

#define VIEW_MODEL_DETAIL_MEMBERS(TEXT, INT, CODE, FLOAT, FLAG)                                      \
    TEXT(group_1_text, "Group1Text") INT(group_1_first, "Group1First") INT(group_1_second, "Group1Second") \
    CODE(code_1, "Code1") CODE(code_2, "Code2") INT(group_2_first, "Group2First")                     \
    INT(group_2_second, "Group2Second") TEXT(group_2_text, "Group2Text") FLOAT(reading, "Reading")    \
    TEXT(unit_text, "UnitText") FLAG(code_flag, "CodeFlag")
#define VM_TEXT_ACCESS(f, n)                                                          \
    void set_##f(const char* t) { view_model_assign_text(this, &f, t, n); }           \
    const char* get_##f() const { return f.c_str(); }
#define VM_VALUE_ACCESS(T, f, n)                       \
    void set_##f(T v) {                                \
        f = v;                                         \
        fw_notify_property_changed(this, n);           \
    }                                                  \
    T get_##f() const { return f; }
#define VM_INT_ACCESS(f, n) VM_VALUE_ACCESS(int32_t, f, n)
#define VM_FLOAT_ACCESS(f, n) VM_VALUE_ACCESS(float, f, n)
    VIEW_MODEL_DETAIL_MEMBERS(VM_TEXT_ACCESS, VM_INT_ACCESS, VM_INT_ACCESS, VM_FLOAT_ACCESS, VM_INT_ACCESS)

    FwString23 group_1_text;
    int32_t group_1_first = 0;
    int32_t group_1_second = 0;
    FwString23 group_2_text;
    int32_t group_2_first = 0;
    int32_t group_2_second = 0;
    int32_t code_1 = 3;
    int32_t code_2 = 3;
    float reading = 0.0f;
    FwString23 unit_text;
    int32_t code_flag = 0;
};

// ---- record -------------------------------------------------------------------------------------

class ViewModelRecord final : public NotifyingObject {
public:
    ViewModelRecord();
    static FwType* type();
    FwType* get_type() const override { return type(); }

    static constexpr const char* kTextEDefault = "Undecided";  // nine characters
    static constexpr const char* kFillTextB = "Ready";
    // Fixed content: numbers a, b, c; texts a, b, c; numbers e, d; the three choices (2, 3, 0).
    void fill(int32_t value_c, int32_t value_e, const char* text);

// Members in declaration order: (kind, field, name).
#define VIEW_MODEL_RECORD_MEMBERS(INT, TEXT, CHOICE5, CHOICE8)                                      \
    INT(number_a, "NumberA") INT(number_b, "NumberB") INT(number_c, "NumberC") TEXT(text_a, "TextA") \
    TEXT(text_b, "TextB") CHOICE5(choice_a, "ChoiceA") CHOICE8(choice_b, "ChoiceB")                  \
    CHOICE5(choice_c, "ChoiceC") TEXT(text_c, "TextC") INT(number_d, "NumberD") INT(number_e, "NumberE") \
    TEXT(text_d, "TextD") TEXT(text_e, "TextE") TEXT(text_f, "TextF")
    VIEW_MODEL_RECORD_MEMBERS(VM_INT_ACCESS, VM_TEXT_ACCESS, VM_INT_ACCESS, VM_INT_ACCESS)

    int32_t number_a = 0;
    int32_t number_b = 0;
    int32_t number_c = 0;
    FwString23 text_a;
    FwString23 text_b;
    int32_t number_d = 0;
    int32_t number_e = 0;
    FwString23 text_c;
    FwString23 text_d;
    FwString23 text_e;
    FwString23 text_f;
    int32_t choice_a = 2;
    int32_t choice_b = 4;
    int32_t choice_c = 2;
};

// ---- section ------------------------------------------------------------------------------------

// The two item-typed collections of a section; both answer the generic collection type.
class ViewModelDetailCollection final : public FwCollection {};
class ViewModelEntryCollection final : public FwCollection {};

class ViewModelSection final : public NotifyingObject {
public:
    ViewModelSection();
    ~ViewModelSection() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    static constexpr const char* kTagTextMember = "TagText";
    static constexpr const char* kRecordMember = "Record";
    static constexpr const char* kColourBMember = "ColourB";
    static constexpr const char* kImageBMember = "ImageB";
    static constexpr const char* kImageAMember = "ImageA";
    static constexpr const char* kTitleTextMember = "TitleText";
    static constexpr const char* kEntryListMember = "EntryList";
    static constexpr const char* kDetailListMember = "DetailList";
    // The first colour's member bears the colour type's own name.
    static const char* colour_a_member();

    // Equal colours change nothing; otherwise all four are stored and the change raised once.
    void set_colour_a(const FwColourValue* colour);
    void set_colour_b(const FwColourValue* colour);
    // Equal texts ignoring the case of A-Z change nothing.
    void set_tag_text(const char* text);
    void set_title_text(const char* text);
    // Keeps the image (a reference added) when it differs; always raises.
    void set_image_a(FwImageSource* image);
    void set_image_b(FwImageSource* image);
    // Replaces both pending handles (each new one gains a use, each old one is released); a null
    // handle leaves its slot empty.
    void set_pending_images(NamedResourceHandle* a, NamedResourceHandle* b);
    // Applies each pending handle that reports ready (a, then b).
    void poll_images();

    ViewModelRecord* get_record() const { return record.get(); }
    // Item 0 of the detail list, item 0 or 1 of the entry list; null (after the collection's index
    // report) when the list is shorter.
    ViewModelDetail* detail() const;
    ViewModelEntry* entry(uint32_t index) const;

    const FwColourValue* get_colour_a() const { return &colour_a; }
    const FwColourValue* get_colour_b() const { return &colour_b; }
    const char* get_tag_text() const { return tag_text.c_str(); }
    const char* get_title_text() const { return title_text.c_str(); }
    FwObject* get_image_a() const { return image_a.get(); }
    FwObject* get_image_b() const { return image_b.get(); }
    void set_image_a_object(FwObject* image) { set_image_a(fw_cast<FwImageSource>(image)); }
    void set_image_b_object(FwObject* image) { set_image_b(fw_cast<FwImageSource>(image)); }
    FwObject* get_entry_list() const { return entry_list.get(); }
    FwObject* get_detail_list() const { return detail_list.get(); }
    FwObject* get_record_object() const { return record.get(); }

    FwColourValue colour_a{1.0f, 1.0f, 1.0f, 1.0f};
    FwColourValue colour_b{1.0f, 1.0f, 1.0f, 1.0f};
    FwString23 tag_text;
    FwString23 title_text;
    FwPtr<FwImageSource> image_a;
    NamedResourceHandle* pending_a = nullptr;
    FwPtr<FwImageSource> image_b;
    NamedResourceHandle* pending_b = nullptr;
    FwPtr<ViewModelDetailCollection> detail_list;
    FwPtr<ViewModelEntryCollection> entry_list;
    FwPtr<ViewModelDetail> detail_model;
    FwPtr<ViewModelEntry> entry_0;
    FwPtr<ViewModelEntry> entry_1;
    FwPtr<ViewModelRecord> record;

private:
    void set_image(FwPtr<FwImageSource>& slot, FwImageSource* image, const char* member);
};

// ---- images from named resources ------------------------------------------------------------------

// A new image (one reference for the caller) over a proxy of the handle (which takes one more use
// of it); null when an allocation fails.
FwImageSource* image_from_resource(NamedResourceHandle* handle);
// Builds the image, stores it in the slot when it differs, raises `name` on the owner, drops the
// temporary references. The handle stays the caller's.
void apply_loaded_image(NotifyingObject* owner, FwPtr<FwImageSource>* slot, NamedResourceHandle* handle,
                        const NameHandle* name);
// The same for view models on the script-visible base.
class FwScriptObject;
void apply_loaded_image(FwScriptObject* owner, FwPtr<FwImageSource>* slot, NamedResourceHandle* handle,
                        const NameHandle* name);
