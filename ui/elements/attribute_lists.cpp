// The attribute slot list and the attribute picker: loading from a player and the career state,
// drawing, and their script classes.
#include "ui/elements/attribute_lists.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "game/ai/career_database.h"
#include "script/binding/kept_values.h"
#include "ui/controls/attribute_level_costs.h"
#include "ui/controls/ui_data_panel.h"
#include "ui/core/ui_context.h"
#include "ui/core/ui_skin_pieces.h"
#include "ui/elements/label_grid.h"
#include "vector/draw_list_2d.h"

// Shows the attributes a player holds, one record per slot, and the attributes that may go into a
// chosen slot. On either panel, load_slots turns the player record, the skill table and an
// optional career state into records with ready texts and textures, then invalidates the panel.
// Drawing reads those records and never goes back to the player. Both panels inherit their column
// layout and selection from the shared grid, and a selection is an index into the latest load. The
// script classes at the end forward to these methods.
LuaBoundClass g_ui_attribute_slot_class;
LuaBoundClass g_ui_attribute_list_class;
LuaBoundClass g_ui_attribute_picker_class;
extern LuaBoundClass g_skill_definition_class;
extern LuaBoundClass g_career_database_class;

namespace {

// Indexed by a definition's class_a through keyed_category_name, so the order of the names is part
// of the text keys and must not change.
constexpr const char* kCategoryNames[kKeyedNameCount] = {"batting", "bowling", "field", ""};
constexpr const char* kTitleKeyFormat = "attr_%s_%s";
constexpr const char* kDescriptionKeyFormat = "attr_%s_%s_desc";
constexpr const char* kIconNameFormat = "attribute_icon_%s";
constexpr const char* kLockedKey = "attr_slot_lock";
constexpr const char* kLockedIcon = "interface/attributes/icons/slots_locked.png";
constexpr const char* kEmptyTitleKey = "attr_empty_title";
constexpr const char* kEmptyDescriptionKey = "attr_empty_desc";
constexpr const char* kEmptyIcon = "interface/attributes/icons/empty_attribute_slot_picture.png";
constexpr const char* kLevelKey = "attr_level";
constexpr const char* kNumberedFormat = "%s %d";
constexpr const char* kProgressFormat = "%d/%d";
// The build stops when one of these strings is edited to a different length.
static_assert(std::char_traits<char>::length(kLockedKey) == 14);
static_assert(std::char_traits<char>::length(kLockedIcon) == 43);
static_assert(std::char_traits<char>::length(kEmptyIcon) == 59);
constexpr int32_t kFont = 5;
constexpr float kEdge = 15.0f;
constexpr Colour32 kSlotTextColour{230, 230, 230, 255};
constexpr Colour32 kSlotTextColourSelected{255, 255, 255, 255};
constexpr Colour32 kBarFillColour{90, 200, 90, 255};
// Box numbers handed to UiSkin::draw_box: this one frames a choice, the next an empty cell.
constexpr int32_t kChoiceBox = 23;
constexpr int32_t kPlaceholderBox = 19;
// The most empty cells the picker draws for a page without choices.
constexpr int64_t kPlaceholderCells = 4096;

// The text of a fixed-size definition field (not always zero-terminated).
std::string field_text(const char* chars, size_t n) { return std::string(chars, strnlen(chars, n)); }

// The definition's name comes first and its category second: a name "sweep" in category 0 gives
// "attr_sweep_batting", or "attr_sweep_batting_desc" with the description format. A category
// outside the table does not fail, and a key longer than 260 characters is cut.
std::string format_key(const char* format, const AttributeDefinition& d) {
    char key[261];
    const NameHandle* category = keyed_category_name(d.class_a);
    std::snprintf(key, sizeof key, format, field_text(d.name, sizeof d.name).c_str(), category ? category->c_str() : "");
    return key;
}

// Looks the key up, appends the number after a space and interns the result. The looked-up name is
// a reference of its own and is released once its characters are copied into the buffer; the
// caller owns the returned name.
NameHandle* numbered_text(const char* key, int32_t number) {
    NameHandle* keyed = ui_keyed_text(key);
    char text[261];
    std::snprintf(text, sizeof text, kNumberedFormat, keyed->c_str(), number);
    name_release(keyed);
    return StringPool::instance().intern(text);
}

// Takes over the caller's reference to fresh and drops the one the slot held. A name that is also
// kept elsewhere must therefore be passed through name_add_ref, or two owners would release the
// same reference.
void put(NameHandle*& slot, NameHandle* fresh) {
    name_release(slot);
    slot = fresh;
}

// A null result means there is no service or no name to ask for. Otherwise the reference goes into
// a record, whose destructor releases it.
NamedResourceHandle* acquire(NamedResourceService* service, const std::string& name) {
    return service && !name.empty() ? service->acquire(name.c_str()) : nullptr;
}

}  // namespace

// Filled one entry at a time by keyed_category_name, on the first request for each category.
NameHandle* kKeyedNameTable[kKeyedNameCount] = {};

// The returned name belongs to the table, so callers must not release it. Later calls for the same
// category give the same handle without interning again.
NameHandle* keyed_category_name(int32_t category) {
    if (category < 0 || category >= kKeyedNameCount) return nullptr;
    if (!kKeyedNameTable[category]) kKeyedNameTable[category] = StringPool::instance().intern(kCategoryNames[category]);
    return kKeyedNameTable[category];
}

// One row for each player role and one column for each of the groups 0 to 3: how many of the
// player's attributes may belong to that group. For role 0 the row is 2, 1, 1, 2, so group 0 takes
// another attribute while the player has fewer than two of it, and group 1 only while there is
// none.
const uint8_t g_attribute_group_limits[kAttributeRoles][4] = {
    {2, 1, 1, 2}, {1, 2, 1, 2}, {1, 1, 2, 2}, {2, 2, 1, 1}, {1, 2, 2, 1}, {2, 1, 2, 1}};

// --- records

UiAttributeSlot::UiAttributeSlot()
    : title(name_add_ref(g_empty_name)),
      title_text(name_add_ref(g_empty_name)),
      description(name_add_ref(g_empty_name)),
      level_text(name_add_ref(g_empty_name)),
      progress_text(name_add_ref(g_empty_name)) {
    // Every name field starts with its own reference to the empty name, so put and the destructor
    // can release without a null test.
    for (NameHandle*& t : texts) t = name_add_ref(g_empty_name);
    // Entry 0 stands in until load_slots sets the real one, so the definition can be read at any
    // time.
    definition = &g_skill_table.entry(0);
}
// Gives back one reference per field. Fields that share a name, as title and title_text do after a
// load, each hold their own.
UiAttributeSlot::~UiAttributeSlot() {
    named_resource_release(texture);
    for (NameHandle* t : texts) name_release(t);
    for (NameHandle* t : {title, title_text, description, level_text, progress_text}) name_release(t);
}

// As in the slot record, each name field gets a reference here so that later replacement and
// destruction can release it unconditionally.
UiAttributeChoice::UiAttributeChoice() : title(name_add_ref(g_empty_name)), level_text(name_add_ref(g_empty_name)) {
    for (NameHandle*& t : texts) t = name_add_ref(g_empty_name);
}
UiAttributeChoice::~UiAttributeChoice() {
    named_resource_release(picture);
    for (NameHandle* t : texts) name_release(t);
    name_release(title);
    name_release(level_text);
}

// --- shared grid

UiAttributeGrid::UiAttributeGrid(UiEnvironment* environment, int32_t columns)
    : UiGridList(environment, 2048, 1024, UiGridListRules{UiGridListRules::kPageStart, UiGridListRules::kBarPageRow}),
      columns_field(columns) {}

// The columns share the node's width equally whatever column is asked for: a width of 1200 over 3
// columns gives 400. With no columns the width is 0, which avoids the division by zero.
float UiAttributeGrid::column_width(int32_t) {
    return columns_field > 0 ? UiNode::width() / static_cast<float>(columns_field) : 0.0f;
}

void UiAttributeGrid::set_attribute_grid(int32_t columns_wanted, int32_t rows) {
    set_grid(columns_wanted, rows);
    // The column count that sets the cell width can only go down here: with 3 in place, asking for
    // 5 keeps 3 and asking for 2 gives 2.
    columns_field = std::min(columns_wanted, columns_field);
}

// --- slot list

// The script value handed out for a slot reads as destroyed once the slot goes.
void UiAttributeList::clear() {
    while (!slots.empty()) {
        // This has to come before pop_back, which destroys the slot. In the other order a script
        // value would still point at freed memory.
        LuaBinding::detach_handed_out(slots.back().get());
        slots.pop_back();
    }
}

// Null for an index outside the list, including -1, the index of no selection, so a caller may
// pass the selected index unchecked.
UiAttributeSlot* UiAttributeList::slot(int32_t index) {
    return index >= 0 && index < item_count() ? slots[static_cast<size_t>(index)].get() : nullptr;
}

// The name is borrowed from the slot, or is the shared empty name when the row or column does not
// exist. The caller must not release it, and it lasts no longer than the slot.
NameHandle* UiAttributeList::cell_text(int32_t row, int32_t column_id) {
    const UiAttributeSlot* s = slot(row);
    return s && column_id >= 0 && column_id < 4 ? s->texts[column_id] : g_empty_name;
}

// Rebuilds all slots from the player record. Career values are worked out first, because the lock
// they decide picks one of three presentations: locked, empty or filled. Slots handed to scripts
// earlier are detached by clear, even when the same player is loaded again.
void UiAttributeList::load_slots(const PlayerDataRecord& player, bool lock_first, const CareerDatabase* career) {
    clear();
    for (int32_t i = 0; i < PlayerDataRecord::kSlots; ++i) {
        const int32_t a = player.attributes[i].skill, v = player.attributes[i].level;
        auto s = std::make_unique<UiAttributeSlot>();
        s->definition = &g_skill_table.entry(a);
        // An empty slot, or a load without a career state, skips this whole block and so gets
        // neither a lock nor progress.
        if (a != 0 && career) {
            const CareerProgress& p = career->progress;
            // lock_first reaches only the first slot, and only when that slot holds an attribute,
            // since this line runs for occupied slots alone.
            s->forced_lock = lock_first && i == 0 ? 1 : 0;
            s->unlock_level = p.unlock_level(i);
            // Either cause locks the slot. With an unlock level of 4, a career at 3 leaves it
            // locked and one at 4 opens it, unless the lock is forced.
            s->locked = s->forced_lock || p.levels_reached() < s->unlock_level ? 1 : 0;
            const float f = p.accumulated_value(a);
            const AttributeLevelSpan span = attribute_level_span(f);
            s->progress = span.progress(f);
            char text[64];
            // The first number is the value gained since the start of the level, with its fraction
            // cut off: 130.7 in a level starting at 100 prints 30.
            std::snprintf(text, sizeof text, kProgressFormat, static_cast<int32_t>(f - span.low),
                          static_cast<int32_t>(span.high));
            put(s->progress_text, StringPool::instance().intern(text));
        }
        const AttributeDefinition& d = *s->definition;
        // Set for locked slots too, so select_attribute and the script's attribute property still
        // see what a locked slot holds.
        s->attribute = d.id;
        if (s->locked) {
            // Unlock levels count from 0 and are shown from 1, so level 4 reads as 5.
            put(s->title, numbered_text(kLockedKey, s->unlock_level + 1));
            s->texture = acquire(resource_service, kLockedIcon);
        } else if (d.id == 0) {
            put(s->title, ui_keyed_text(kEmptyTitleKey));
            put(s->description, ui_keyed_text(kEmptyDescriptionKey));
            s->texture = acquire(resource_service, kEmptyIcon);
            // Clears any text the career block wrote, because draw_content takes an empty progress
            // text to mean that there is no bar.
            put(s->progress_text, name_add_ref(g_empty_name));
        } else {
            s->level = v;
            const std::string icon = field_text(d.alt_name, sizeof d.alt_name);
            if (!icon.empty()) {
                char name[261];
                std::snprintf(name, sizeof name, kIconNameFormat, icon.c_str());
                s->texture = acquire(resource_service, name);
            }
            put(s->title, ui_keyed_text(format_key(kTitleKeyFormat, d).c_str()));
            // The second field needs its own reference because the destructor releases both. Only
            // this branch fills title_text, the field scripts read as the title, so the lock and
            // empty-slot titles are drawn but not given to scripts.
            put(s->title_text, name_add_ref(s->title));
            put(s->description, ui_keyed_text(format_key(kDescriptionKeyFormat, d).c_str()));
            // Levels are stored from 0 and shown from 1: a stored 2 reads as 3.
            put(s->level_text, numbered_text(kLevelKey, v + 1));
        }
        slots.push_back(std::move(s));
    }
    invalidate();
}

// Selects the first slot with that attribute, and id 0 finds the first empty slot. Without a match
// the selection stays as it was.
bool UiAttributeList::select_attribute(int32_t id) {
    for (int32_t i = 0; i < item_count(); ++i)
        if (slots[static_cast<size_t>(i)]->attribute == static_cast<uint8_t>(id)) {
            select(i);
            return true;
        }
    return false;
}

// Rebuilds the draw list from the slots. Each cell gets its background, title and icon, then the
// level and progress unless the slot is locked. A texture that is still loading is left out and
// makes the drawing not final, which is passed on to end_cached_draw.
void UiAttributeList::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx || !ui_grid_begin_draw(this, ctx, scissor, buffer)) return;
    highlight_element = -1;
    const float x0 = absolute_x(), a = world_alpha(), s = world_scale();
    fill_rect_centred(ctx, x0, absolute_y(), width(), height(), a, 0u);
    const float w = column_width(0), h = row_height, icon = h * kAttributeIconScale;
    const float line = ctx->set_font_size(kFont, s);
    bool final_drawing = true;
    // Slots of a row are laid out across (one column width each).
    for_each_visible(x0, absolute_y(), w, h, [&](int32_t i, float x, float y) {
        const UiAttributeSlot& slot_i = *slots[static_cast<size_t>(i)];
        const bool sel = i == selected;
        const Colour32 c = sel ? kSlotTextColourSelected : kSlotTextColour;
        const float tx = x + kAttributeTextInset + icon;
        // The shade follows the slot's index rather than its row, so with two columns the shades
        // form vertical stripes.
        fill_rect_centred(ctx, x, y, w, h, a, sel ? variant_colour_a : ui_style_colour(ctx, i % 2 ? 106 : 105));
        // The title may use what is left of the cell after the icon and text inset, less the edge
        // on the right.
        const std::string title = ctx->wrap_text(slot_i.title->c_str(), kFont, s, 2, x + w - tx - kEdge);
        ctx->draw_text(nullptr, draw_list, title.c_str(), kFont, s, c, tx, y + kEdge, a, scissor);
        if (slot_i.texture) {
            if (slot_i.texture->is_loaded())
                draw_list->add_quad(slot_i.texture->texture_resource(), x + kEdge, y + h * kAttributeIconY, icon, icon,
                                    UvRect{0, 0, 1, 1}, 0, 0.0f, Colour32{c.r, c.g, c.b, 255},
                                    a * static_cast<float>(c.a) / 255.0f, 0, 0, 0.5f, 0.5f);
            else
                final_drawing = false;
        }
        // A locked slot ends here with its title and lock icon. This leaves the lambda, not
        // draw_content, so the next slot is still drawn.
        if (slot_i.locked) return;
        const float lw = ctx->measure_text(slot_i.level_text->c_str(), kFont, s);
        const float th = s == 0.0f ? 0.0f : line;
        ctx->draw_text(nullptr, draw_list, slot_i.level_text->c_str(), kFont, s, c, x + w - lw - kEdge, y + h - th - kEdge,
                       a, scissor);
        // An empty text means load_slots had no career state or the slot is empty.
        if (slot_i.progress_text->length() == 0) return;
        const float bw = w * 0.25f, bh = row_height * kAttributeBarHeight;
        // Centres the bar on the line of level text. With y 0, h 100, a text height of 20 and a
        // bar height of 10, the text's middle lies at 75 and the bar starts at 70.
        const float by = y + h - kEdge - th * 0.5f - bh * 0.5f;
        ctx->fill_rect(draw_list, tx, by, bw, bh, kSlotTextColour, a, 0, 0.0f, 0.5f, 0.5f);
        // Drawn over the full-length bar, so the order of the two fills matters. In a cell 400
        // wide the bar is 100 long, and a progress of 0.4 covers 40 of it.
        ctx->fill_rect(draw_list, tx, by, bw * slot_i.progress, bh, kBarFillColour, a, 0, 0.0f, 0.5f, 0.5f);
        ctx->draw_text(nullptr, draw_list, slot_i.progress_text->c_str(), kFont, s, c, tx + bw + kEdge, y + h - th - kEdge,
                       a, scissor);
    });
    end_cached_draw(final_drawing, scissor, buffer);
}

// --- picker

void UiAttributePicker::clear_entries() {
    while (!entries.empty()) entries.pop_back();
    // Asks draw_content for one page of empty cells. The request stands until a draw finds the
    // cached drawing valid and at least one column.
    placeholders_pending = 1;
}

// Null for an index outside the list, which includes -1 for no selection.
UiAttributeChoice* UiAttributePicker::entry(int32_t index) {
    return index >= 0 && index < item_count() ? entries[static_cast<size_t>(index)].get() : nullptr;
}

// Lists, in skill table order, what may go into one slot. A definition must pass four tests: its
// group has room, no slot holds it yet, it suits the player's type, and the value reaches the
// career's minimum for the role.
void UiAttributePicker::load_slots(const PlayerDataRecord& player, int32_t slot_index, int32_t value,
                                   const CareerDatabase* career) {
    while (!entries.empty()) entries.pop_back();
    // A slot index out of range counts as holding attribute 0, so that definition is then listed
    // without the other tests.
    const int32_t held = slot_index >= 0 && slot_index < PlayerDataRecord::kSlots ? player.attributes[slot_index].skill : 0;
    // Counts the player's attributes per group over all slots, including the one being changed.
    // Groups from 4 up have no counter and are settled by group_open.
    int32_t counts[4] = {};
    for (const SkillLevel& pair : player.attributes) {
        const int32_t g = g_skill_table.entry(pair.skill).class_b;
        if (g < 4) ++counts[g];
    }
    const bool role_known = player.role < kAttributeRoles;
    // Group 4 has no limit and is open even to an unknown role. For role 0, whose limit in group 0
    // is 2, a count of 1 leaves the group open and a count of 2 closes it. The tests before the
    // last line also keep both table indexes in range.
    auto group_open = [&](int32_t g) {
        if (g == 4) return true;
        if (g > 4 || !role_known) return false;  // no limits for that group or role: closed
        return counts[g] < g_attribute_group_limits[player.role][g];
    };
    for (int32_t r = 0; r < SkillTable::kEntries; ++r) {
        const AttributeDefinition& d = g_skill_table.entries[r];
        const int32_t h = d.id, g = d.class_b;
        bool taken = false;
        // Attribute 0 never counts as taken, since several slots may be empty at once.
        for (const SkillLevel& pair : player.attributes) taken = taken || (h != 0 && pair.skill == h);
        // Only groups 1 and 2 depend on the player's type: group 1 needs type 2 or lower, group 2
        // needs type 3 or 4. A type of 5 gets neither.
        const bool by_type = (g != 1 && g != 2) || (g == 1 && player.type <= 2) || (g == 2 && (player.type == 3 || player.type == 4));
        const bool unlocked = !career || value >= career->progress.minimum_value(player.role, h);
        // The held attribute is listed whatever its group, type or value.
        if (!(h == held || (group_open(g) && !taken && by_type && unlocked))) continue;
        auto e = std::make_unique<UiAttributeChoice>();
        e->definition = &d;
        e->attribute = d.id;
        put(e->title, ui_keyed_text(format_key(kTitleKeyFormat, d).c_str()));
        const std::string icon = field_text(d.alt_name, sizeof d.alt_name);
        if (!icon.empty()) {
            char name[261];
            std::snprintf(name, sizeof name, kIconNameFormat, icon.c_str());
            e->picture = acquire(resource_service, name);
        }
        // Without a career state, or for attribute 0, the level text stays the empty name from the
        // constructor and draw_content leaves it out.
        if (h != 0 && career) {
            const AttributeLevelSpan span = attribute_level_span(career->progress.accumulated_value(h));
            put(e->level_text, numbered_text(kLevelKey, span.level + 1));
        }
        entries.push_back(std::move(e));
    }
    invalidate();
}

// Searches only the choices of the latest load, so an attribute filtered out there gives false and
// leaves the selection alone.
bool UiAttributePicker::select_attribute(int32_t id) {
    for (int32_t i = 0; i < item_count(); ++i)
        if (entries[static_cast<size_t>(i)]->attribute == static_cast<uint8_t>(id)) {
            select(i);
            return true;
        }
    return false;
}

void UiAttributePicker::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    const float w = column_width(0), h = row_height, A = world_alpha(), S = world_scale();
    // While the cached drawing is valid and the atlas unchanged, nothing is laid out again. This
    // is also the only path that draws the empty cells asked for by clear_entries.
    if (is_cache_valid() && !ctx->atlas_changed) {
        if (placeholders_pending && columns_field > 0) {
            const float x0 = absolute_x();
            float x = x0, y = absolute_y();
            // A page of empty cells, at most kPlaceholderCells of them (a script sets the rows).
            const int64_t cells = std::min<int64_t>(int64_t{visible_rows} * columns_field, kPlaceholderCells);
            // The product is taken in 64 bits because rows and columns together could overflow 32:
            // 100000 rows of 50000 columns make 5000000000 cells, which the cap brings down to
            // 4096.
            for (int32_t i = 0; i < cells; ++i) {
                // Each box is 10 units smaller than its cell both ways, which leaves the gaps
                // between them.
                UiSkin::draw_box(kPlaceholderBox, draw_list, *ctx, Colour32{255, 255, 255, 255}, x, y, w - 10.0f,
                                   h - 10.0f, A, 0.0f, 3);
                x += w;
                // Starts a new row after the last column: with 3 columns, after cells 2, 5 and 8.
                // The test above for more than zero columns keeps this remainder valid.
                if ((i + 1) % columns_field == 0) {
                    x = x0;
                    y += h;
                }
            }
            // Lowered so that the same request does not add the boxes again on the next draw.
            placeholders_pending = 0;
        }
        draw_list->flush(scissor, buffer);
        return;
    }
    ui_grid_begin_draw(this, ctx, scissor, buffer);
    highlight_element = -1;
    // The node's own width, the same one column_width divides, so the background spans exactly the
    // columns.
    fill_rect_centred(ctx, absolute_x(), absolute_y(), UiNode::width(), height(), A, 0u);
    const float q = h * kAttributeIconScale;
    const float line = ctx->set_font_size(kFont, S);
    bool final_drawing = true;
    for_each_visible(absolute_x(), absolute_y(), w, h, [&](int32_t i, float x, float y) {
        const UiAttributeChoice& e = *entries[static_cast<size_t>(i)];
        const bool sel = i == selected;
        const Colour32 c = sel ? kSlotTextColourSelected : kSlotTextColour;
        const uint32_t fill = sel ? variant_colour_a : ui_style_colour(ctx, i % 2 ? 106 : 105);
        UiSkin::draw_box(kChoiceBox, draw_list, *ctx, ui_colour_of(fill), x, y, w, h, A, 0.0f, 3);
        ctx->draw_text(nullptr, draw_list, e.title->c_str(), kFont, S, c, x + q + kAttributeTextInset, y + kEdge, A, scissor);
        if (e.picture && e.picture->is_loaded())
            draw_list->add_quad(e.picture->texture_resource(), x + kEdge, y + h * kAttributeIconY, q, q,
                                UvRect{0, 0, 1, 1}, 0, 0.0f, Colour32{c.r, c.g, c.b, 255},
                                A * static_cast<float>(c.a) / 255.0f, 0, 0, 0.5f, 0.5f);
        else
            final_drawing = false;
        if (e.level_text->length() > 0) {
            const float lw = ctx->measure_text(e.level_text->c_str(), kFont, S);
            const float th = S == 0.0f ? 0.0f : line;
            ctx->draw_text(nullptr, draw_list, e.level_text->c_str(), kFont, S, c, x + w - lw - kEdge, y + h - th - kEdge,
                           A, scissor);
        }
    });
    end_cached_draw(final_drawing, scissor, buffer);
}

// --- script classes

namespace {

int push_definition(lua_State* L, const AttributeDefinition* d) {
    return lua_value_push<SkillDefinition>(L, &g_skill_definition_class.descriptor, d);
}
// The career state is optional: nil or a missing argument gives null, which both load_slots
// methods take as no locks, no progress and no minimum values.
const CareerDatabase* career_arg(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return nullptr;
    return static_cast<const CareerDatabase*>(LuaBinding::to_native(L, &g_career_database_class.descriptor, arg, nullptr));
}
const PlayerDataRecord* player_arg(lua_State* L, int arg) {
    return static_cast<const PlayerDataRecord*>(LuaBinding::to_native(L, &g_player_data_record_class.descriptor, arg, nullptr));
}

// --- UiAttributeSlot
int push_slot_definition(lua_State* L, const void* field) {
    // The field address points at the slot's definition pointer, not at the definition, hence the
    // extra dereference.
    return push_definition(L, *static_cast<const AttributeDefinition* const*>(field));
}
// Scripts can read a slot but not change it. Its title is title_text, which is filled only for an
// unlocked slot with an attribute.
void slot_members(LuaClassBuilder& b) {
    b.add_bool_field_readonly("locked", offsetof(UiAttributeSlot, locked))
        .add_bool_field_readonly("forced_lock", offsetof(UiAttributeSlot, forced_lock))
        .add_member("definition", &UiAttributeSlot::definition, nullptr, push_slot_definition)
        .field_readonly("title", &UiAttributeSlot::title_text)
        .field_readonly("attribute", &UiAttributeSlot::attribute)
        .field_readonly("level", &UiAttributeSlot::level)
        .field_readonly("progress", &UiAttributeSlot::progress)
        .field_readonly("progress_text", &UiAttributeSlot::progress_text)
        .field_readonly("level_text", &UiAttributeSlot::level_text)
        .field_readonly("unlock_level", &UiAttributeSlot::unlock_level);
}
LuaBoundClass* const kSlotPrerequisites[] = {&g_skill_definition_class};
// The list owns its slots, so the script collector must not destroy them; collectable is off for
// that reason.
const LuaClassSpec kSlotSpec{.name = "UiAttributeSlot",
                             .bound = &g_ui_attribute_slot_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .collectable = false,
                             .members = slot_members,
                             .prerequisites = kSlotPrerequisites};
LUA_REGISTER_CLASS(kSlotSpec);

// Methods both panels share, on the panel class C.
template <typename Panel, LuaBoundClass& C>
struct PanelMethods {
    static Panel* self(lua_State* L) { return lua_self<Panel>(L, C); }
    static int select_attribute(lua_State* L) {
        Panel* p = self(L);
        lua_pushboolean(L, p->select_attribute(lua_check_int32(L, 2)));
        return 1;
    }
    // An index that names no slot (nor -1, none) is refused: the lists' moves and reads count
    // from the selected slot.
    static int select_index(lua_State* L) {
        Panel* p = self(L);
        // With 4 entries the accepted range is -1 to 3, and an empty list accepts only -1.
        lua_pushboolean(L, p->select(lua_check_int32(L, 2, -1, p->item_count() - 1)));
        return 1;
    }
    static int selected_index(lua_State* L) {
        lua_pushinteger(L, self(L)->selected);
        return 1;
    }
    static int move(lua_State* L) {
        Panel* p = self(L);
        lua_pushboolean(L, p->move_slots(lua_check_int32(L, 2), lua_toboolean(L, 3) != 0));
        return 1;
    }
    // Gives 0 both for an index without an entry and for an entry that holds attribute 0.
    static int attribute_at(lua_State* L) {
        Panel* p = self(L);
        const auto* e = p->entry_for_script(ui_grid_script_index(L, 2, p->item_count()));
        lua_pushinteger(L, e ? e->attribute : 0);
        return 1;
    }
    static int selected_definition(lua_State* L) {
        Panel* p = self(L);
        const auto* e = p->entry_for_script(p->selected);
        return push_definition(L, e ? e->definition : nullptr);
    }
    // A result of 0 can mean no selection or a selected empty entry; selected_index tells the two
    // apart.
    static int selected_attribute(lua_State* L) {
        Panel* p = self(L);
        const auto* e = p->entry_for_script(p->selected);
        lua_pushinteger(L, e ? e->attribute : 0);
        return 1;
    }
    static int first_row(lua_State* L) {
        lua_pushinteger(L, self(L)->first_row);
        return 1;
    }
    static int columns_field(lua_State* L) {
        lua_pushinteger(L, self(L)->columns_field);
        return 1;
    }
};

}  // namespace

namespace {

// --- UiAttributeList
using ListMethods = PanelMethods<UiAttributeList, g_ui_attribute_list_class>;
// A missing third argument counts as false, so the first slot is then not locked by force.
int list_load_slots(lua_State* L) {
    UiAttributeList* l = ListMethods::self(L);
    const PlayerDataRecord* p = player_arg(L, 2);
    const bool lock_first = lua_toboolean(L, 3) != 0;
    l->load_slots(*p, lock_first, career_arg(L, 4));
    return 0;
}
// set_grid(columns, visible rows, width ratio): the node's width becomes that share of its parent's.
int list_set_grid(lua_State* L) {
    UiAttributeList* l = ListMethods::self(L);
    const int32_t c = ui_check_grid_columns(L, 2), v = lua_check_int32(L, 3);
    const float ratio = static_cast<float>(luaL_checknumber(L, 4));
    l->set_attribute_grid(c, v);
    // Skips the width change and the redraw when the ratio is already in place with no offset. A
    // ratio of 0.5 makes the list half as wide as its parent.
    if (l->width_ratio != ratio || l->width_offset != 0.0f) {
        l->set_width(ratio, 0.0f);
        l->invalidate();
    }
    return 0;
}
int list_selected_slot(lua_State* L) {
    UiAttributeList* l = ListMethods::self(L);
    // One value for the slot, which reads as destroyed once the list drops it (its next load).
    return LuaBinding::push_handed_out(L, g_ui_attribute_slot_class, l->slot(l->selected));
}
constexpr LuaMethod kListMethods[] = {{"load_slots", list_load_slots},
                                      {"select_attribute", ListMethods::select_attribute},
                                      {"select_index", ListMethods::select_index},
                                      {"selected_index", ListMethods::selected_index},
                                      {"set_grid", list_set_grid},
                                      {"move", ListMethods::move},
                                      {"attribute_at", ListMethods::attribute_at}};
constexpr LuaProperty kListProperties[] = {{"selected_definition", ListMethods::selected_definition, nullptr},
                                           {"selected_attribute", ListMethods::selected_attribute, nullptr},
                                           {"selected_slot", list_selected_slot, nullptr},
                                           {"first_row", ListMethods::first_row, nullptr},
                                           {"columns_field", ListMethods::columns_field, nullptr}};
// Serves both panels: the flag lies in their common base, so one offset fits either class.
void panel_members(LuaClassBuilder& b) { b.add_bool_field("script_flag", offsetof(UiAttributeGrid, script_flag)); }
LuaBoundClass* const kListPrerequisites[] = {&g_ui_attribute_slot_class, &g_player_data_record_class,
                                             &g_career_database_class, &g_skill_definition_class};
// The size, bound part offset, construct callback and identity must all name the same panel type,
// since together they describe one object's layout.
const LuaClassSpec kListSpec{.name = "UiAttributeList",
                             .bound = &g_ui_attribute_list_class,
                             .base = &g_ui_list_view_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 16,
                             .size_of = lua_size_of<UiAttributeList>,
                             .bound_part_offset = lua_bound_part_offset<UiAttributeList>(),
                             .push = ui_node_push_callback,
                             .construct = ui_panel_construct<UiAttributeList>,
                             .ctor_arg_count = 1,
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = ui_class_identity<UiAttributeList>,
                             .methods = kListMethods,
                             .properties = kListProperties,
                             .members = panel_members,
                             .prerequisites = kListPrerequisites};
LUA_REGISTER_CLASS(kListSpec);

// --- UiAttributePicker
using PickerMethods = PanelMethods<UiAttributePicker, g_ui_attribute_picker_class>;
int picker_clear_entries(lua_State* L) {
    PickerMethods::self(L)->clear_entries();
    return 0;
}
// load_slots(player, slot (1-based), value, optional career state)
int picker_load_slots(lua_State* L) {
    UiAttributePicker* p = PickerMethods::self(L);
    const PlayerDataRecord* player = player_arg(L, 2);
    const int32_t slot = lua_check_position(L, 3), value = lua_check_int32(L, 4);
    p->load_slots(*player, slot, value, career_arg(L, 5));
    return 0;
}
// Unlike the slot list's version this takes no width ratio and leaves the node's width alone.
int picker_set_grid(lua_State* L) {
    UiAttributePicker* p = PickerMethods::self(L);
    p->set_attribute_grid(ui_check_grid_columns(L, 2), lua_check_int32(L, 3));
    return 0;
}
constexpr LuaMethod kPickerMethods[] = {{"clear_entries", picker_clear_entries},
                                        {"load_slots", picker_load_slots},
                                        {"select_attribute", PickerMethods::select_attribute},
                                        {"select_index", PickerMethods::select_index},
                                        {"selected_index", PickerMethods::selected_index},
                                        {"set_grid", picker_set_grid},
                                        {"move", PickerMethods::move},
                                        {"attribute_at", PickerMethods::attribute_at}};
constexpr LuaProperty kPickerProperties[] = {{"selected_definition", PickerMethods::selected_definition, nullptr},
                                             {"selected_attribute", PickerMethods::selected_attribute, nullptr},
                                             {"first_row", PickerMethods::first_row, nullptr},
                                             {"columns_field", PickerMethods::columns_field, nullptr}};
// The slot class is absent because the picker hands out definitions and attribute numbers, never a
// slot value.
LuaBoundClass* const kPickerPrerequisites[] = {&g_player_data_record_class, &g_career_database_class,
                                               &g_skill_definition_class};
const LuaClassSpec kPickerSpec{.name = "UiAttributePicker",
                               .bound = &g_ui_attribute_picker_class,
                               .base = &g_ui_list_view_class,
                               .storage = kLuaStorageFrameworkRef,
                               .alignment = 16,
                               .size_of = lua_size_of<UiAttributePicker>,
                               .bound_part_offset = lua_bound_part_offset<UiAttributePicker>(),
                               .push = ui_node_push_callback,
                               .construct = ui_panel_construct<UiAttributePicker>,
                               .ctor_arg_count = 1,
                               .identity = LuaTypeIdentity::kFromInstance,
                               .read_identity = ui_class_identity<UiAttributePicker>,
                               .methods = kPickerMethods,
                               .properties = kPickerProperties,
                               .members = panel_members,
                               .prerequisites = kPickerPrerequisites};
LUA_REGISTER_CLASS(kPickerSpec);

}  // namespace
