#pragma once
// The option list: a list view whose rows come from stored match documents, each with three
// texts, two five-star ratings and a number; a filter keeps entries by record name and flag. Rows
// sort by the folded text of the sort column with fixed tie-breaks and are drawn with the shared
// row drawing of the text-row lists.
#include <cstdint>
#include <vector>

#include "game/data/sharing/match_document.h"
#include "script/binding/optional_value.h"
#include "ui/elements/column_list.h"

// Entry fields of `load`.
namespace option_entry_keys {
constexpr const char* kDocument = "document";
constexpr const char* kRatingA = "rating_a";
constexpr const char* kRatingB = "rating_b";
constexpr const char* kText1 = "text_1";
constexpr const char* kText2 = "text_2";
constexpr const char* kText3 = "text_3";
constexpr const char* kValue = "value";
}  // namespace option_entry_keys

constexpr float kRatingKeyFactor = 10.0f;
constexpr float kStarStep = 26.0f;
constexpr float kStarSize = 24.0f;
constexpr float kOptionLeadOffset = 24.0f;
constexpr uint8_t kRecordFlaggedBit = 4;
constexpr int32_t kOptionColumns = 8;

struct OptionFilter {
    OptionFilter();
    OptionFilter(const OptionFilter& other);
    OptionFilter& operator=(const OptionFilter& other);
    ~OptionFilter();
    // Copies the name and each option that is present in `other`.
    void set(const OptionFilter& other);

    NameHandle* name;
    OptionalBool only_flagged{0, 0};
    OptionalBool second_option{0, 0};
};

struct OptionRow {
    OptionRow();
    OptionRow(const OptionRow& other);
    OptionRow& operator=(const OptionRow& other);
    ~OptionRow();

    NameHandle* texts[kOptionColumns];
    int32_t keys[kOptionColumns] = {};
    // The row holds its document while it points into the document's record.
    MatchDocumentRef document;
    const MatchRecord* record = nullptr;
    NameHandle* text_1;
    NameHandle* text_2;
    NameHandle* text_3;
    float rating_a = 0.0f;
    float rating_b = 0.0f;
    int32_t value_c = 0;
    int32_t value_d = 0;
    int32_t link_id = -1;
};

// One entry handed to `load`, as read from its script table.
struct OptionEntry {
    MatchDocumentRef document;
    float rating_a = 0.0f, rating_b = 0.0f;
    const char* text_1 = "";
    const char* text_2 = "";
    const char* text_3 = "";
    int32_t value = 0;
};

// The filter's name test: the record name contains the filter name, ignoring ASCII case.
bool option_name_matches(const char* record_name, const char* filter_name);

class UiOptionList : public UiRowListView {
public:
    UiOptionList() = default;
    explicit UiOptionList(UiEnvironment* environment) : UiRowListView(environment, 2048, 1024) {}

    int32_t item_count() override { return static_cast<int32_t>(rows.size()); }
    NameHandle* cell_text(int32_t row, int32_t column_id) override;
    void sort_rows() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    void load(const std::vector<OptionEntry>& entries, const OptionFilter& filter, const OptionalInt32& select_id);
    bool is_last_selected() const { return selected == static_cast<int32_t>(rows.size()) - 1; }
    const OptionRow* selected_row() const {
        return selected >= 0 && selected < static_cast<int32_t>(rows.size()) ? &rows[static_cast<size_t>(selected)]
                                                                              : nullptr;
    }

    std::vector<OptionRow> rows;

protected:
    bool draw_cell(UiContext* ctx, int32_t row, const ColumnSpec& column, float cell_x, float row_top, float row_h,
                   Colour32 colour, float alpha, float scale) override;
    int32_t row_text_style(int32_t row, bool selected) override;
};

extern LuaBoundClass g_ui_option_list_class;
extern LuaBoundClass g_option_filter_class;
extern LuaBoundClass g_option_row_class;
