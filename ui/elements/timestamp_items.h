#pragma once
// Two list item kinds with a picture: a timestamp row (a title, two keyed-text lines and the age
// of a stored local time, or a label in its place) and a rating row (a title, a description, five
// rating pips and a labelled progress bar).
#include <cstdint>

#include "script/binding/named_resource_service.h"
#include "ui/widgets/ui_list_item.h"

// The calendar date-time value: eight 16-bit fields.
struct UiCalendarTime {
    uint16_t year, month, day_of_week, day, hour, minute, second, milliseconds;
};
static_assert(sizeof(UiCalendarTime) == 16);

constexpr float kTimestampTextIndent = 85.0f;
constexpr float kItemIconSize = 64.0f;
constexpr float kItemUiScale = 1.5f;
constexpr int64_t kSecondsPerDay = 86400;
constexpr const char* kTimestampLineFormat = "%s %s";
constexpr const char* kTimestampDetailKey = "ui_timestamp_detail";
constexpr const char* kTimestampLabelKey = "ui_timestamp_label";
constexpr const char* kTimestampTagKey = "ui_timestamp_tag";
// Rating pips: atlas pieces for the background, the fill and the overlay.
constexpr int32_t kPipBackground = 97;
constexpr int32_t kPipFill = 98;
constexpr int32_t kPipOverlay = 99;
constexpr int32_t kPipCount = 5;
constexpr float kPipSize = 18.0f;
constexpr float kPipMargin = 20.0f;
constexpr float kBarFraction = 0.3f;
constexpr float kBarHeight = 8.0f;
constexpr float kBarLabelGap = 8.0f;
constexpr uint32_t kBarBackColour = 0xFF404040u;
constexpr uint32_t kBarFillColourRating = 0xFF30C0F0u;

// Seconds between a local calendar time and now (positive for times in the past); 0 for a time
// the calendar cannot convert.
int64_t ui_age_of_local_time(const UiCalendarTime& stored, int64_t now_unix_seconds);

// The picture the two kinds share; given back when replaced and when the item goes.
class UiPictureRowItem : public UiListItem {
public:
    explicit UiPictureRowItem(NamedResourceService* service) : image_service(service) {}
    ~UiPictureRowItem() override;
    // Gives back the previous picture and asks the service for the named one.
    void set_image(const char* name);

    NamedResourceService* image_service;  // borrowed from the environment
    NamedResourceHandle* image = nullptr;  // owned
    float text_indent = kTimestampTextIndent;

protected:
    // Draws the picture centred in the icon box at the row's left; false when it is not ready.
    bool draw_image(const UiItemRow& row, float size);
};

class UiTimestampItem : public UiPictureRowItem {
public:
    explicit UiTimestampItem(NamedResourceService* service = nullptr);
    ~UiTimestampItem() override;
    bool draw(const UiItemRow& row, bool highlighted) override;

    float extra_value = 0;
    uint8_t scale_by_ui = 0;
    NameHandle* detail_text;
    UiCalendarTime timestamp;
    uint8_t show_label = 0;
    NameHandle* label_a;
    NameHandle* label_b;
};

class UiRatingItem : public UiPictureRowItem {
public:
    explicit UiRatingItem(NamedResourceService* service = nullptr);
    ~UiRatingItem() override;
    bool draw(const UiItemRow& row, bool highlighted) override;
    void draw_overlay(const UiItemRow& row, float offset_a, float offset_b, bool highlighted) override;

    float rating = 0;  // filled pips
    uint8_t scale_by_ui = 0;
    uint8_t hide_rating = 0;
    float bar_fraction = 0;
    NameHandle* bar_label;
};

extern LuaBoundClass g_ui_timestamp_item_class;
extern LuaBoundClass g_ui_rating_item_class;
