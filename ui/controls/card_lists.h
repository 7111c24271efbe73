#pragma once
// Scroll lists with a header card above their items: the header (two texts and a picture loaded by
// name) written once for the timestamp details list, the star card list and the meter card list.
// The timestamp list adds a table of label and value rows describing one entry, its last row the
// entry's age; the star card shows five stars, the meter card a segmented meter.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/os/time.h"
#include "ui/widgets/ui_scroll_list.h"
#include "script/binding/record_arrays.h"

class NamedResourceHandle;
class NamedResourceService;

// Card layout.
constexpr float kCardUnit = 32.0f;
constexpr float kCardCentreRatio = 0.5f;
constexpr float kCardTitleRow = 0.1f;
constexpr float kCardTextWidth = 0.6f;
constexpr float kPictureSize = 96.0f;
constexpr float kPictureRaise = 8.0f;
constexpr float kStarsRight = 200.0f;
constexpr float kMeterRow = 0.7f;
constexpr float kMeterHeight = 24.0f;
constexpr float kMeterInset = 16.0f;
constexpr float kMeterGroupScale = 0.2f;
constexpr float kSegmentGap = 2.0f;
constexpr float kSegmentTop = 4.0f;
constexpr float kSegmentHeight = 16.0f;
constexpr int32_t kMeterGroups[5] = {4, 4, 4, 4, 4};
constexpr Colour32 kCardTint{255, 255, 255, 255};
// Timestamp table layout.
constexpr float kDetailsShiftStep = 20.0f;
constexpr float kDetailsTableTop = 120.0f;
constexpr float kDetailsRowStep = 30.0f;
constexpr float kDetailsMargin = 10.0f;
constexpr int32_t kDetailsBandSprite = 718;
constexpr int32_t kDetailsFont = 5;
constexpr Colour32 kDetailsBandColour{230, 234, 236, 255};

// Keys of the details rows' labels (rows 1 to 6) and of the formats of rows 3 and 5.
namespace details_keys {
constexpr const char* kLabels[6] = {"ui_details_label_1", "ui_details_label_2", "ui_details_label_3",
                                    "ui_details_label_4", "ui_details_label_5", "ui_details_label_age"};
constexpr const char* kFormat3 = "ui_details_format_3";
constexpr const char* kFormat5 = "ui_details_format_5";
}  // namespace details_keys

// Seconds from a local calendar time to now (negative for a time still to come).
int64_t ui_age_seconds(const host::SystemTime& local_time, int64_t now_unix_seconds);
// The first "%s" of `format` replaced by `argument`; nothing else in the text is a directive.
std::string ui_format_one(const char* format, const char* argument);

// The header shared by the three lists.
class UiHeaderList : public UiScrollList {
public:
    UiHeaderList() = default;
    explicit UiHeaderList(UiEnvironment* environment);
    ~UiHeaderList() override;

    void dispose() override;
    // Stores the texts (an equal name stays in place), gives the old picture back and loads the
    // named one. False when there is no texture service: no picture is kept then.
    bool set_header(NameHandle* title, NameHandle* text, NameHandle* image_name);
    void release_image();

    NamedResourceService* image_service = nullptr;  // borrowed from the environment
    NamedResourceHandle* image = nullptr;           // owned reference
    NameHandle* name_c = name_add_ref(g_empty_name);
    NameHandle* header_title = name_add_ref(g_empty_name);
    NameHandle* header_text = name_add_ref(g_empty_name);

protected:
    // The title and text of a card drawn from (tx, ty); the title wraps to `wrap_width`.
    void draw_card_texts(UiContext* ctx, float tx, float ty, float wrap_width, float scale, float alpha);
    // The picture quad; false while it loads.
    bool draw_picture(float x, float y, float alpha);
};

class UiTimestampList : public UiHeaderList {
public:
    UiTimestampList() { rows.init(-1); }
    explicit UiTimestampList(UiEnvironment* environment) : UiHeaderList(environment) { rows.init(-1); }
    ~UiTimestampList() override;

    void clear();
    // Rebuilds the rows. `now_unix` is the current time the age is measured against.
    void set_details(NameHandle* const texts[5], const host::SystemTime& time, bool hide_age, NameHandle* format_key,
                     int64_t now_unix);
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    float layout_shift = 0.0f;
    NamedList rows;  // name_a the label, name_b the value (both owned); no items

private:
    void clear_rows();
};

class UiStarCardList : public UiHeaderList {
public:
    UiStarCardList() = default;
    explicit UiStarCardList(UiEnvironment* environment) : UiHeaderList(environment) {}
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    float rating = 0.0f;
    uint8_t show_rating = 1;
    uint8_t content_flag = 0;
    float layout_shift = 0.0f;
};

class UiMeterCardList : public UiHeaderList {
public:
    UiMeterCardList() = default;
    explicit UiMeterCardList(UiEnvironment* environment) : UiHeaderList(environment) {}
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    float meter_cap = -1.0f;
    float meter_fill = 0.0f;
    float meter_width = 480.0f;
};

extern LuaBoundClass g_ui_timestamp_list_class;
extern LuaBoundClass g_ui_star_card_list_class;
extern LuaBoundClass g_ui_meter_card_list_class;
