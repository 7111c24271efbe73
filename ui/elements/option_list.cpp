// The option list: filter, rows built from match documents, the folded-text sort with its
// tie-breaks, and the cells (texts and two overlaid five-star ratings).
#include "ui/elements/option_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "vector/draw_list_2d.h"

OptionFilter::OptionFilter() : name(name_add_ref(g_empty_name)) {}
OptionFilter::OptionFilter(const OptionFilter& other) : OptionFilter() { *this = other; }
OptionFilter& OptionFilter::operator=(const OptionFilter& other) {
    if (this != &other) {
        name_assign(name, other.name);
        only_flagged = other.only_flagged;
        second_option = other.second_option;
    }
    return *this;
}
OptionFilter::~OptionFilter() { name_release_and_clear(name); }

void OptionFilter::set(const OptionFilter& other) {
    name_assign(name, other.name);
    if (other.only_flagged.present) only_flagged = other.only_flagged;
    if (other.second_option.present) second_option = other.second_option;
}

OptionRow::OptionRow()
    : text_1(name_add_ref(g_empty_name)), text_2(name_add_ref(g_empty_name)), text_3(name_add_ref(g_empty_name)) {
    for (NameHandle*& t : texts) t = name_add_ref(g_empty_name);
}
OptionRow::OptionRow(const OptionRow& other) : OptionRow() { *this = other; }
OptionRow& OptionRow::operator=(const OptionRow& other) {
    if (this == &other) return *this;
    for (int32_t i = 0; i < kOptionColumns; ++i) {
        name_assign(texts[i], other.texts[i]);
        keys[i] = other.keys[i];
    }
    document = other.document;
    record = other.record;
    name_assign(text_1, other.text_1);
    name_assign(text_2, other.text_2);
    name_assign(text_3, other.text_3);
    rating_a = other.rating_a;
    rating_b = other.rating_b;
    value_c = other.value_c;
    value_d = other.value_d;
    link_id = other.link_id;
    return *this;
}
OptionRow::~OptionRow() {
    name_release_and_clear(text_3);
    name_release_and_clear(text_2);
    name_release_and_clear(text_1);
    for (int32_t i = kOptionColumns; i-- > 0;) name_release_and_clear(texts[i]);
}

namespace {
int fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// ASCII case-insensitive byte comparison (A-Z folded to a-z).
int folded_compare(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int ca = fold(static_cast<unsigned char>(*a)), cb = fold(static_cast<unsigned char>(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

NameHandle* number_text(int32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", v);
    return StringPool::instance().intern(buffer);
}

void replace(NameHandle*& slot, NameHandle* made) {
    name_release(slot);
    slot = made;
}
}  // namespace

bool option_name_matches(const char* record_name, const char* filter_name) {
    const size_t n = std::strlen(filter_name);
    for (const char* p = record_name;; ++p) {
        size_t k = 0;
        while (k < n && p[k] && fold(static_cast<unsigned char>(p[k])) == fold(static_cast<unsigned char>(filter_name[k])))
            ++k;
        if (k == n) return true;
        if (!*p) return false;
    }
}

NameHandle* UiOptionList::cell_text(int32_t row, int32_t column_id) {
    if (row < 0 || row >= item_count() || column_id < 0 || column_id >= kOptionColumns) return g_empty_name;
    return rows[static_cast<size_t>(row)].texts[column_id];
}

void UiOptionList::load(const std::vector<OptionEntry>& entries, const OptionFilter& filter,
                        const OptionalInt32& select_id) {
    rows.clear();
    std::vector<int32_t> ids;
    ids.reserve(8);
    collect_ids(ids);
    const bool filter_name = filter.name && filter.name->length() != 0;
    const bool only_flagged = filter.only_flagged.present && filter.only_flagged.value;
    for (const OptionEntry& e : entries) {
        if (!e.document) continue;
        const MatchRecord& r = e.document->record;
        char record_name[sizeof r.name + 1];
        std::memcpy(record_name, r.name, sizeof r.name);
        record_name[sizeof r.name] = 0;
        if (filter_name && !option_name_matches(record_name, filter.name->c_str())) continue;
        if (only_flagged && !(r.flags & kRecordFlaggedBit)) continue;
        rows.emplace_back();
        OptionRow& row = rows.back();
        row.document = e.document;
        row.record = e.document->data_loaded ? &r : nullptr;
        replace(row.text_1, StringPool::instance().intern(e.text_1));
        replace(row.text_2, StringPool::instance().intern(e.text_2));
        replace(row.text_3, StringPool::instance().intern(e.text_3));
        row.rating_a = e.rating_a;
        row.rating_b = e.rating_b;
        row.value_c = e.value;
        row.value_d = 0;
        row.link_id = r.link.document_id;
        for (int32_t id : ids) {
            switch (id) {
            case 0:
                row.keys[0] = row.record ? row.record->slot : -1;
                replace(row.texts[0], number_text(row.keys[0]));
                break;
            case 1: replace(row.texts[1], fitted_text(context, 1, row.text_1->c_str())); break;
            case 2: row.keys[2] = ui_trunc_int(row.rating_a * kRatingKeyFactor); break;
            case 3:
                row.keys[3] = row.link_id;
                replace(row.texts[3], number_text(row.link_id));
                break;
            case 4:
                row.keys[4] = row.value_c;
                replace(row.texts[4], number_text(row.value_c));
                break;
            case 5:
                row.keys[5] = row.value_d;
                replace(row.texts[5], number_text(row.value_d));
                break;
            case 6: name_assign(row.texts[6], row.text_2); break;
            case 7: name_assign(row.texts[7], row.text_3); break;
            default: break;
            }
        }
    }
    sort_rows();
    if (select_id.present) {
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].record && rows[i].link_id == select_id.value) {
                select(static_cast<int32_t>(i));
                break;
            }
        }
    }
    refresh_selection();
    forget_drawing();
}

void UiOptionList::sort_rows() {
    if (sort_column < 0 || sort_column >= static_cast<int32_t>(columns.size())) return;
    const int32_t key = columns[static_cast<size_t>(sort_column)].id;
    const bool descending = sort_descending != 0;
    const auto text_of = [](const OptionRow& r, int32_t id) {
        return id >= 0 && id < kOptionColumns ? r.texts[id]->c_str() : "";
    };
    // Rows without a record compare equal among themselves, so the stable sort keeps their order.
    std::stable_sort(rows.begin(), rows.end(), [&](const OptionRow& p, const OptionRow& q) {
        if (!p.record) return false;
        if (!q.record) return true;
        for (int32_t id : {key, 1}) {
            const int c = folded_compare(text_of(p, id), text_of(q, id));
            if (c != 0) return descending ? c > 0 : c < 0;
        }
        return static_cast<uint32_t>(p.record->slot) < static_cast<uint32_t>(q.record->slot);
    });
    invalidate();
}

int32_t UiOptionList::row_text_style(int32_t row, bool sel) {
    return sel && rows[static_cast<size_t>(row)].record ? kRowSelectedTextStyle : kRowTextStyle;
}

bool UiOptionList::draw_cell(UiContext* ctx, int32_t index, const ColumnSpec& column, float cell_x, float row_top,
                             float row_h, Colour32 colour, float alpha, float scale) {
    const OptionRow& row = rows[static_cast<size_t>(index)];
    if (column.id == 1 || column.id == 4) {
        draw_row_text(ctx, row.texts[column.id]->c_str(), cell_x, row_top, row_h, colour, alpha, scale);
        return true;
    }
    if (column.id != 2) return true;
    const float sy = std::floor(row_top + (row_h - kStarSize) * kRowCentre);
    const Colour32 white{255, 255, 255, 255};
    // A piece of the star sprite cut to a share of its width from the left.
    const auto piece = [&](int32_t sprite, float x, float share) {
        if (share <= 0.0f) return;
        UiSpriteDesc d;
        UiAtlasRect r = ctx->atlas_rect(sprite);
        r.right = r.left + (r.right - r.left) * share;
        d.inline_rect = r;
        d.has_inline_rect = true;
        d.flip = 0;
        d.pivot[0] = d.pivot[1] = 0.0f;
        d.x = x;
        d.y = sy;
        d.width = kStarSize * share;
        d.height = kStarSize;
        d.colour = white;
        d.alpha = alpha;
        ctx->draw_sprite_desc(draw_list, d);
    };
    for (int32_t k = 0; k < 5; ++k) {
        const float x = cell_x + kStarStep * static_cast<float>(k);
        const float fk = static_cast<float>(k);
        piece(97, x, 1.0f);
        if (row.rating_a > fk) piece(98, x, std::min(row.rating_a - fk, 1.0f));
        piece(99, x, 1.0f);
        if (row.rating_b > fk) piece(100, x, std::min(row.rating_b - fk, 1.0f));
    }
    return true;
}

void UiOptionList::draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) {
    RowDrawOptions options;
    options.row_backgrounds = false;
    options.selection_by_mode = true;
    options.input_icon = true;
    options.cell_offset = kOptionLeadOffset;
    draw_rows(context, scissor, buffer, options);
}
