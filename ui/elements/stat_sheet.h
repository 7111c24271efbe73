#pragma once
// The statistics sheet: a competition's statistics as four tables in a two-by-two grid (the five
// best run-scorers with their batting average, the five best wicket-takers with their bowling
// average, the five best players by rating for the competition's format, and the single records).
// Every row names the player, shows the logo of the player's team and the figure. The sheet
// orders the players itself from per-player statistic records, and remembers the leaders.
#include <array>
#include <cstdint>
#include <vector>

#include "ui/elements/team_grid.h"

constexpr int32_t kStatSheetTables = 4;
constexpr int32_t kStatSheetRows = 5;
constexpr int32_t kStatSheetLeaders = 8;
constexpr int32_t kStatSheetNameCapacity = 261;  // longer player names are cut

// Column alignments: 0 left with inset, 1 centred, 2 right with inset, other: the table's left edge.
struct StatSheetColumn {
    float width;  // fraction of the table width
    int32_t alignment;
    NameHandle* header;  // the empty name: no header
};

// A cell is a text cell unless its text is the empty name; then it shows its image (or nothing).
struct StatSheetCell {
    NamedResourceHandle* image;  // owned
    NameHandle* text;
};

struct StatSheetTable {
    NameHandle* title = nullptr;
    std::vector<StatSheetColumn> columns;
    int32_t row_count = 0;
    std::array<std::vector<StatSheetCell>, kStatSheetRows> rows;  // at most one cell per column
};

// One entry of an ordered top list: a player, the player's team and the two compared values.
struct StatTopEntry {
    int32_t player_id;
    int32_t team_id;
    uint16_t primary;
    uint16_t secondary;
};

// A bounded ordered list. A new entry goes before the first entry it beats; ties stay behind the
// entries already there. A position at or past the capacity drops the entry.
struct StatTopList {
    // How equal primaries compare further.
    enum Tie { kTieNone, kTieNotOutFirst, kTieFewerConceded };
    StatTopList(int32_t cap, Tie t) : capacity(cap), tie(t) {}
    void insert(const StatTopEntry& e);
    bool beats(const StatTopEntry& a, const StatTopEntry& b) const;

    int32_t count = 0;
    int32_t capacity;
    Tie tie;
    StatTopEntry entries[kStatSheetRows] = {};
};

class UiStatSheet : public UiNode {
public:
    UiStatSheet() = default;
    explicit UiStatSheet(UiEnvironment* environment);
    ~UiStatSheet() override;

    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;

    // Rebuilds every table from the competition's fixtures; a null database or competition
    // leaves four titled tables of empty rows.
    void populate(const TeamPlayerDatabase* db, const Competition* competition, VectorScene* scene);
    // The same from the competition the database holds under its competition entry. Leaders are
    // added more sparingly: the first row of table k (1 to 3) only while fewer than k are held,
    // a record row's player only while fewer than 4 are held.
    void populate_from_database(const CompetitionDatabase* db, VectorScene* scene);
    bool is_leader(int32_t player_id) const;

    int32_t table_count = 0;
    StatSheetTable tables[kStatSheetTables];
    int32_t leader_count = 0;
    int32_t leaders[kStatSheetLeaders] = {};
    NamedResourceService* resources = nullptr;
    BadgeRenderer* renderer = nullptr;

private:
    void clear_tables();
    StatSheetTable& add_table(const char* title_key);
    void add_leader(int32_t player_id);
    void fill(const TeamPlayerDatabase* db, const Competition* competition, VectorScene* scene, bool from_database);
    // Draws one table; false while one of its images is not ready.
    bool draw_table(UiContext* ctx, ScissorStack* scissor, const StatSheetTable& table, float x, float y, float w,
                    float h, float alpha, float size);
};

extern LuaBoundClass g_ui_stat_sheet_class;
