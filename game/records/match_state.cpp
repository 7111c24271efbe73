// The live match state's construction, copy, side balance and graphic selection, and its saved
// form (the configuration, scene record, side blocks, id map, team table, aux record, index
// value, selection and text32, each found by name in the layouts saved with a blob).
#include "game/records/match_state.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/records/id_map_member.h"
#include "game/records/schema_members.h"
#include "game/state/scorecards/innings.h"
#include "records/layouts/counted_arrays.h"
#include "vector/scene/vector_scene.h"

namespace {

// Copies the map's whole object, header and inline slots together, in one byte copy. That is
// enough because the elements sit inside the map and both maps have the same N, hence the same
// size. The two must be different objects, which the callers ensure by returning early on
// self-assignment.
template <size_t N>
void copy_area_map(IntAreaMap<N>& dst, const IntAreaMap<N>& src) {
    std::memcpy(static_cast<void*>(&dst), &src, sizeof dst);
}

// Brings a count into 0 to capacity before it is used to size a copy or a loop: with a capacity of
// 100, -3 gives 0, 40 stays 40 and 120 gives 100.
int32_t clamp_count(int32_t n, int32_t capacity) { return n < 0 ? 0 : (n > capacity ? capacity : n); }

// The scorecards read a match state's sides through this lookup, installed before the entry point.
const SideTeamState* innings_side_team(const MatchState& state, int32_t side) { return state.side_team(side); }
// The comma expression stores the function pointer and then yields true, so the constant exists
// just to run the assignment while this translation unit's statics are initialised. A static
// initialiser in another unit can't rely on the lookup being set yet.
[[maybe_unused]] const bool s_innings_side_team_installed = (g_innings_side_team_lookup = innings_side_team, true);

}  // namespace

// ---- side blocks and the aux record --------------------------------------------------------

void MatchSideBlock::init() {
    graphics.construct();
    std::memset(static_cast<void*>(&small_values), 0, sizeof small_values);
    // The number given to init is the entry size in bytes, the one given to reserve the entries to
    // make room for. The 1,020-byte area holds 17 slots of 60 bytes for these 13 entries, and the
    // 1,600-byte area of entries100 holds 16 slots of 100 bytes for its 12. Raising a reserve
    // means checking the area size in the header too.
    entries60.init(60);
    entries60.reserve(13);
    entries100.init(100);
    entries100.reserve(12);
    // Sets the counts alone and leaves the 100 records as they are. With a count of 0 none of them
    // is live, and assign copies no record past the count.
    records48.init();
    std::memset(tail56, 0, sizeof tail56);
    ids.init(-1, 0, 8);
    ids.reserve(kIdMapLimit);
    team.clear();
    std::memset(label33, 0, sizeof label33);
    // 35 entries of 8 bytes: the 368-byte area has 46 slots, so the map keeps some free slots when
    // all 35 are in.
    ids35.init(8);
    ids35.reserve(35);
    factor_a = factor_b = 1.0f;
    mode = 2;
}

// Copies member by member, since the block can't be copied as plain bytes: the graphic items point
// into their own block's payloads. A member added to the block needs a line here and one in init.
void MatchSideBlock::assign(const MatchSideBlock& src) {
    if (&src == this) return;
    graphics = src.graphics;  // the map and payloads, then the items re-pointed here
    small_values = src.small_values;
    copy_area_map(entries60, src.entries60);
    copy_area_map(entries100, src.entries100);
    // The count is clamped first because it sizes the byte copy below, so a count outside 0 to 100
    // can't carry the copy past either array. Records past the count keep this block's old bytes.
    records48.count = clamp_count(src.records48.count, SideRecordList::kCapacity);
    std::memcpy(records48.records, src.records48.records, sizeof(SideRecord48) * static_cast<size_t>(records48.count));
    std::memcpy(tail56, src.tail56, sizeof tail56);
    copy_inline_map(ids, src.ids);
    team.assign(src.team);
    // The first 32 characters go here and the last byte on the next line, so all 33 bytes match
    // the source.
    std::memcpy(label33, src.label33, 32);
    label33[32] = src.label33[32];
    copy_area_map(ids35, src.ids35);
    factor_a = src.factor_a;
    factor_b = src.factor_b;
    mode = src.mode;
}

void Block2292::init() {
    for (int32_t& v : values) v = 0;
    bytes[0] = bytes[1] = 0;
    list.count = 0;
    // The capacity is set here and assign doesn't copy it, so a block has to be initialised before
    // it is assigned to.
    list.capacity = kListCapacity;
    list.reserved[0] = list.reserved[1] = 0;
    for (int32_t& v : list.values) v = 0;
    map.init(8);
    map.reserve(kMapLimit);
}

void Block2292::assign(const Block2292& src) {
    if (&src == this) return;
    std::memcpy(values, src.values, sizeof values);
    bytes[0] = src.bytes[0];
    bytes[1] = src.bytes[1];
    // Clamped to the five values the list can hold, as the loop below indexes both arrays with it.
    // Values past the count are not copied.
    list.count = clamp_count(src.list.count, kListCapacity);
    for (int32_t i = 0; i < list.count; ++i) list.values[i] = src.list.values[i];
    copy_area_map(map, src.map);
}

// The struct has no constructor of its own; MatchState::clear calls this, and the state's
// constructor runs clear, so the record has its starting values before anything else uses it.
void AuxBlock::init() {
    lead = 69;
    for (int32_t& v : ids) v = -1;
    static constexpr uint8_t kBytes[7] = {0, 0, 0, 0, 0, 0, 255};
    std::memcpy(bytes, kBytes, sizeof bytes);
    table.construct();
    word = 0x0101081Du;
    half = 12;
    blocks[0].init();
    blocks[1].init();
}

void AuxBlock::assign(const AuxBlock& src) {
    if (&src == this) return;
    lead = src.lead;
    std::memcpy(ids, src.ids, sizeof ids);
    std::memcpy(bytes, src.bytes, sizeof bytes);
    // The records are copied one by one up to the clamped count, while the index is copied whole.
    // Both must come from the same source in the same call, or the index would belong to other
    // records.
    table.count = clamp_count(src.table.count, Table50::kCapacity);
    for (int32_t i = 0; i < table.count; ++i) table.records[i] = src.table.records[i];
    copy_area_map(table.index, src.table.index);
    word = src.word;
    half = src.half;
    blocks[0].assign(src.blocks[0]);
    blocks[1].assign(src.blocks[1]);
}

uint32_t SideTeamBalance::count(const SideTeamState& team) const {
    return static_cast<uint32_t>(SideTeamState::squad_count_of(team));
}
// Deliberately empty: with the default operations balance_sides still works out and returns the
// ratio, but no team changes. A derived class overrides this to apply it.
void SideTeamBalance::scale(SideTeamState&, float) const {}

// ---- the state -------------------------------------------------------------------------------

void MatchState::clear() {
    // The configuration and the creation time are left out of this reset: the constructor sets the
    // time and stamps the configuration with it after calling clear, and a later clear keeps both.
    for (MatchStateSide& s : sides) s = {};
    for (MatchSquad& q : squads) q.clear();
    measures[0] = measures[1] = 0.5f;
    // Setting the count to 0 is enough to empty the table. The old entries keep their bytes, but
    // claim_entry and read_state zero an entry before they fill it.
    team_table.count = 0;
    graphics2.construct();
    // Entries are 8 bytes, a 4-byte graphic id followed by a 4-byte value.
    // refresh_graphic_selection relies on this when it writes at offset 4.
    graphic_values.init(8);
    graphic_values.reserve(1);
    // At construction the blocks' own constructor has already done this. The calls are needed for
    // a later clear, when the blocks hold a used match.
    side_blocks[0].init();
    side_blocks[1].init();
    buffer_block.construct();
    buffer_set.init();
    // The state doesn't own the object, so the pointer is dropped without releasing anything.
    bound_object = nullptr;
    static constexpr uint8_t kOptions[7] = {1, 4, 6, 1, 1, 1, 1};
    std::memcpy(option_bytes, kOptions, sizeof option_bytes);
    std::memset(text26, 0, sizeof text26);
    aux_block.init();
    index_value = 0xFFFFFFFFu;
    graphic_selection.init();
    std::memset(text32, 0, sizeof text32);
    rated_players.clear();
    situation_tags = {};
    pair_rules = {};
}

void MatchState::fill_squads() {
    for (int side = 0; side < 2; ++side) {
        const SideTeamState& team = side_blocks[side].team;
        MatchSquad& squad = squads[side];
        // Clearing comes first because add appends and find looks through the players already
        // present; without it a second call would mix the old squad with the new one. It also
        // empties the ratings map and sets the captain id to 0.
        squad.clear();
        const int32_t listed = SideTeamState::squad_count_of(team);
        for (int32_t i = 0; i < listed; ++i) {
            const int32_t id = team.squad.entries[i];
            // Empty places (0 and -1) and repeated ids are skipped, so the squad can be shorter
            // than the list: 7, 0, 7, 9, -1 gives the two players 7 and 9, in that order.
            if (id == 0 || id == -1 || squad.find(id)) continue;
            // The null that add returns for a full squad is ignored. The squad has the same
            // capacity as the team's squad list, so a list within its own capacity fits.
            squad.add(id);
        }
    }
}

// Copies each member by hand because the copy operators are deleted. A new member of the state
// needs a line here and, unless it should outlive a reset, one in clear.
void MatchState::assign(const MatchState& src) {
    if (&src == this) return;
    // clear leaves the configuration and the creation time alone, but a copy takes both, so the
    // copied state carries the source's creation time and not its own.
    config.assign(src.config);
    created = src.created;
    for (int i = 0; i < 2; ++i) {
        sides[i] = src.sides[i];
        squads[i] = src.squads[i];
        measures[i] = src.measures[i];
        side_blocks[i].assign(src.side_blocks[i]);
    }
    // This uses the set's own assignment and not a byte copy, because its items point at payloads
    // inside the set and have to point at this set's payloads afterwards.
    graphics2 = src.graphics2;
    copy_area_map(graphic_values, src.graphic_values);
    BufferBlock::assign(buffer_block, src.buffer_block);
    buffer_set.assign(src.buffer_set);
    // Copies the pointer, so both states then refer to the same script object, which neither of
    // them owns.
    bound_object = src.bound_object;
    std::memcpy(option_bytes, src.option_bytes, sizeof option_bytes);
    std::memcpy(text26, src.text26, sizeof text26);
    aux_block.assign(src.aux_block);
    index_value = src.index_value;
    graphic_selection = src.graphic_selection;
    std::memcpy(text32, src.text32, sizeof text32);
    rated_players.assign(src.rated_players);
    situation_tags = src.situation_tags;
    pair_rules = src.pair_rules;
    team_table.count = clamp_count(src.team_table.count, TeamTable::kCapacity);
    // The entries' owner pointers are copied as they are: both tables then refer to the same owner
    // data.
    for (int32_t i = 0; i < team_table.count; ++i) team_table.entries[i] = src.team_table.entries[i];
}

// Counts both loaded teams through `ops` and scales the smaller one. With counts 11 and 15, side 1
// is the smaller, the ratio is 15 / 11, about 1.36, and side 1's team is handed to scale with it.
float MatchState::balance_sides(const SideTeamBalance& ops) {
    const uint32_t one = ops.count(side_blocks[0].team);
    const uint32_t two = ops.count(side_blocks[1].team);
    // Equal counts need nothing; a side that counts nothing has no ratio to scale by.
    if (one == two || one == 0 || two == 0) return 1.0f;
    const bool first_smaller = one < two;
    // Larger over smaller, so the ratio is above 1 whenever this line is reached. Both counts are
    // converted before dividing; an integer division would turn 15 / 11 into 1.
    const float ratio = first_smaller ? static_cast<float>(two) / static_cast<float>(one)
                                      : static_cast<float>(one) / static_cast<float>(two);
    ops.scale(side_blocks[first_smaller ? 0 : 1].team, ratio);
    return ratio;
}

float MatchState::balance_sides() {
    // The default operations hold no data, so one shared object serves every call.
    static const SideTeamBalance kDefault;
    return balance_sides(kDefault);
}

void MatchState::set_graphic_selection(VectorScene& scene, const GraphicSelection& selection) {
    // Stored first, because the refresh reads the id from the member and not from the argument.
    // The selection therefore stays stored even when the scene has no such graphic.
    graphic_selection = selection;
    refresh_graphic_selection(scene);
}

// Does nothing when no graphic is selected or the scene doesn't know the id. What earlier
// selections left in the map and the set is not removed.
void MatchState::refresh_graphic_selection(VectorScene& scene) {
    const int32_t id = graphic_selection.graphic_id;
    if (id == 0) return;
    const GraphicItem* object = scene.object_by_id(id);
    if (!object) return;
    const uint32_t key = static_cast<uint32_t>(id);
    int32_t s = graphic_values.find(key);
    // A slot index at or past the capacity means the id isn't in the map. It is inserted only if
    // the map has slots, is below its limit and the id isn't -1, which the maps here don't accept
    // as a key.
    if (s >= graphic_values.capacity && graphic_values.capacity > 0 && graphic_values.count < graphic_values.limit &&
        id != -1) {
        bool found = false;
        s = graphic_values.find_or_insert(key, &found);
    }
    // Reached for an id already held as well as for one just inserted, so selecting a graphic
    // again updates its value. When the insertion was skipped, the index is still past the end and
    // nothing is written.
    if (s < graphic_values.capacity) {
        // The scene object's value word is its category mask.
        std::memcpy(graphic_values.slot(s) + 4, &object->category_mask, 4);
    }
    // A graphic already in the set keeps the data taken the first time, unlike its value above,
    // which is updated on each refresh.
    if (graphics2.get(id) || graphics2.is_full() || id == -1) return;
    if (object->data) {
        graphics2.set(id, *object->data);
    } else {
        // A scene object without data still gets an entry, filled with zeros, so that its id is
        // found in the set later.
        GraphicData blank;
        std::memset(static_cast<void*>(&blank), 0, sizeof blank);
        graphics2.set(id, blank);
    }
}

// ---- saved form ------------------------------------------------------------------------------

namespace {

// These layout names, like the field names below, are part of the saved form: a reader looks them
// up in the layouts stored with the blob. After a rename, data saved under the old name is no
// longer found.
constexpr const char* kStateLayout = "MatchState";
constexpr const char* kSceneLayout = "BufferSetRecord";
constexpr const char* kSideLayout = "MatchSideBlock";
constexpr const char* kEntryLayout = "TeamTableEntry";
constexpr const char* kAuxLayout = "AuxBlock";
constexpr const char* kSelectionLayout = "GraphicSelection";

// Shorthand for the context's layout, which must not be null; read_state returns before using it
// when there is none.
RecordLayout& L(SchemaContext& c) { return *c.layout; }

// The scene record: its header, the encoded graph's length, the graph area and the setup's
// graphic set.
constexpr const char* kSetIdsField = "graphicIds";
constexpr const char* kSetDataField = "graphicData";
// Each layout here has a declare, a write and a read function that agree only through field names
// and counts. Change one and the other two have to follow.
void declare_scene(SchemaContext& c) {
    SchemaBlob::declare_nested(c, "header", buffer_set_header_schema::kLayout, buffer_set_header_schema::declare);
    RecordField::add_by_type_name_b(L(c), *c.db, "graphLength", 1);
    // The field's count is passed as 16 bits, so the graph area must stay at or below 65,535 bytes
    // for this cast to keep its size.
    RecordField::add_u8(L(c), *c.db, "graph", static_cast<uint16_t>(BufferSetRecord::kGraphAreaBytes));
    graphic_set19_schema::declare(c, kSetIdsField, kSetDataField);
}
void write_scene(SchemaContext& c) {
    auto* r = static_cast<BufferSetRecord*>(c.object);
    SchemaBlob::write_nested(c, "header", buffer_set_header_schema::kLayout, buffer_set_header_schema::write, &r->header,
                             sizeof(BufferSetHeader), 1);
    // A length greater than the area is saved as 0 with no graph bytes; it is not cut to the
    // area's size.
    const uint32_t n = r->graph_length <= BufferSetRecord::kGraphAreaBytes ? r->graph_length : 0;
    write_u32_member(c, "graphLength", n);
    write_bytes_member(c, "graph", r->graph_area, static_cast<int32_t>(n));
    graphic_set19_schema::write(c, r->graphics, kSetIdsField, kSetDataField);
}
void read_scene(SchemaContext& c) {
    auto* r = static_cast<BufferSetRecord*>(c.object);
    SchemaBlob::read_nested(c, "header", buffer_set_header_schema::kLayout, buffer_set_header_schema::read, &r->header,
                            sizeof(BufferSetHeader), 1);
    // Read ahead of the graph because the check below may return early: a blob without a graph
    // still delivers its graphic set.
    graphic_set19_schema::read(c, r->graphics, kSetIdsField, kSetDataField);
    const RecordField* graph = c.layout->find_field("graph");
    uint32_t n = 0;
    // When the graph field or its length is missing, the record keeps the graph and length it had.
    if (!graph || RecordField::read_u32_array(L(c), *c.db, *c.blob, c.base, &n, "graphLength", 1) == 0) return;
    // The length is trusted only as far as the stored area and the record's own area reach.
    if (n > graph->count) n = graph->count;
    if (n > BufferSetRecord::kGraphAreaBytes) n = BufferSetRecord::kGraphAreaBytes;
    // Clears the whole area first, so no bytes of a longer earlier graph remain behind the one
    // being read.
    std::memset(r->graph_area, 0, sizeof r->graph_area);
    RecordField::read_bytes_b(L(c), *c.db, *c.blob, c.base, r->graph_area, "graph", static_cast<int32_t>(n));
    r->graph_length = n;
}

// The loaded team's two player maps, saved as their live entries in slot order, each entry an
// image of its bytes (its key first), and the companion record as one image. The images are in
// this machine's order: a saved match state is read back where it was written.
constexpr const char* kImage = "image";
constexpr const char* kCompactLayout = "SideCompactEntry";
constexpr const char* kPlayerLayout = "SidePlayerEntry";
constexpr const char* kCompactMember = "compactRecords";
constexpr const char* kPlayerMember = "playerRecords";
constexpr const char* kCompanionMember = "companion";

template <typename Entry>
void declare_image(SchemaContext& c) {
    // The image is saved as one run of bytes, and nothing inside it is found by name. Moving or
    // resizing a member of Entry therefore changes what an already saved image means, even if the
    // total size stays the same.
    RecordField::add_u8(L(c), *c.db, kImage, static_cast<uint16_t>(sizeof(Entry)));
}
template <typename Entry>
void write_image(SchemaContext& c) {
    write_bytes_member(c, kImage, c.object, static_cast<int32_t>(sizeof(Entry)));
}
// A stored image shorter than the entry leaves the rest zero; a longer one is cut.
void read_image_bytes(SchemaContext& c, const char* name, void* out, size_t size) {
    // Cleared before the field is looked up, so a missing field leaves the target zero and not as
    // it was. A stored image of 40 bytes read into 48 fills the first 40 and leaves the last 8
    // zero.
    std::memset(out, 0, size);
    const RecordField* f = c.layout->find_field(name);
    if (!f) return;
    const int32_t n = static_cast<int32_t>(std::min<size_t>(f->count, size));
    RecordField::read_bytes_b(L(c), *c.db, *c.blob, c.base, static_cast<uint8_t*>(out), name, n);
}
template <typename Entry>
void read_image(SchemaContext& c) {
    read_image_bytes(c, kImage, c.object, sizeof(Entry));
}

template <typename Entry, typename Map>
void write_map_entries(SchemaContext& c, const Map& map, const char* member, const char* layout) {
    // Live entries are gathered into a contiguous list because write_records steps through memory
    // by a fixed size, while the map has free slots in between. An empty map is written with a
    // count of 0.
    std::vector<Entry> entries;
    for (int32_t i = 0; i < map.capacity; ++i)
        if (map.is_live(i)) entries.push_back(*reinterpret_cast<const Entry*>(map.slot(i)));
    CountedArray::write_records(c, member, layout, write_image<Entry>, entries.data(), sizeof(Entry),
                                static_cast<uint16_t>(entries.size()));
}
// The map is emptied (and given its slots again when it has none) and takes each stored entry
// whose key is a real key and not yet held, up to its limit. Returns false when the member is
// missing (the map is then left as it was).
template <typename Entry, typename Map>
bool read_map_entries(SchemaContext& c, Map& map, const char* member, const char* layout) {
    if (!c.layout->find_field(counted_array_element_name(member).c_str())) return false;
    // Sized to the same limit that is passed to read_records, so a larger stored count can't run
    // past this buffer.
    std::vector<Entry> entries(SideTeamState::kRecordLimit);
    const int32_t n = CountedArray::read_records(c, member, layout, read_image<Entry>, entries.data(), sizeof(Entry),
                                                 CountedArray::read_count(c, member), SideTeamState::kRecordLimit);
    map.clear();
    // Slots are reserved just when the map has none; otherwise it keeps its present ones.
    if (map.capacity == 0) map.reserve(SideTeamState::kRecordLimit);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t key = entries[static_cast<size_t>(i)].id;
        // The first entry of a repeated key wins: stored keys 5, -1, 5, 9 leave 5 and 9 in the
        // map. The find is also what guarantees that the insertion below creates a new slot and
        // doesn't overwrite one.
        if (key == -1 || map.count >= map.limit || map.find(static_cast<uint32_t>(key)) < map.capacity) continue;
        bool found = false;
        // The copy covers the slot's key too, which is harmless because the entry begins with that
        // same key.
        std::memcpy(map.slot(map.find_or_insert(static_cast<uint32_t>(key), &found)), &entries[static_cast<size_t>(i)],
                    sizeof(Entry));
    }
    return true;
}

// A side block: the loaded team's ids, sheet and squad, its player maps and companion record,
// the label, the factors and the mode.
void declare_side(SchemaContext& c) {
    RecordField::add_by_type_name_a(L(c), *c.db, "teamId", 1);
    RecordField::add_by_type_name_a(L(c), *c.db, "secondTeamId", 1);
    RecordField::add_by_type_name_a(L(c), *c.db, "companionId", 1);
    SchemaBlob::declare_nested(c, "sheet", team_sheet_schema::kLayout, team_sheet_schema::declare);
    // A counted array takes two fields, a count and the elements under a composed name. That is
    // why the squad's writer and reader handle the count and the elements in separate calls.
    CountedArray::declare(c, "squad", builtin_index(BuiltinLayout::Int32), SideTeamState::kSquadCapacity);
    RecordField::add_u8(L(c), *c.db, "label", 33);
    RecordField::add_float(L(c), *c.db, "factorA", 1);
    RecordField::add_float(L(c), *c.db, "factorB", 1);
    RecordField::add_u8(L(c), *c.db, "mode", 1);
    CountedArray::declare_records(c, kCompactMember, kCompactLayout, declare_image<SideCompactRecord>,
                                  SideTeamState::kRecordLimit);
    CountedArray::declare_records(c, kPlayerMember, kPlayerLayout, declare_image<SidePlayerRecord>,
                                  SideTeamState::kRecordLimit);
    RecordField::add_u8(L(c), *c.db, kCompanionMember, static_cast<uint16_t>(sizeof(TeamCompanionRecord)));
}
void write_side(SchemaContext& c) {
    auto* b = static_cast<MatchSideBlock*>(c.object);
    write_u32_member(c, "teamId", static_cast<uint32_t>(b->team.team_id));
    write_u32_member(c, "secondTeamId", static_cast<uint32_t>(b->team.second_team_id));
    write_u32_member(c, "companionId", static_cast<uint32_t>(b->team.companion_id));
    SchemaBlob::write_nested(c, "sheet", team_sheet_schema::kLayout, team_sheet_schema::write, &b->team.sheet,
                             sizeof(TeamSheet), 1);
    const int32_t n = SideTeamState::squad_count_of(b->team);
    CountedArray::write_count(c, "squad", static_cast<uint16_t>(n));
    RecordField::write_u32_array(L(c), *c.db, *c.buffer, c.base, reinterpret_cast<const uint32_t*>(b->team.squad.entries),
                                 counted_array_element_name("squad").c_str(), n);
    write_bytes_member(c, "label", b->label33, 33);
    uint32_t bits = 0;
    // The float's bits are moved into an integer unchanged, not converted: 1.0f is written as
    // 0x3F800000. The copy avoids reading a float through an integer pointer.
    std::memcpy(&bits, &b->factor_a, 4);
    write_u32_member(c, "factorA", bits);
    std::memcpy(&bits, &b->factor_b, 4);
    write_u32_member(c, "factorB", bits);
    write_byte_member(c, "mode", b->mode);
    write_map_entries<SideCompactRecord>(c, b->team.compact_records, kCompactMember, kCompactLayout);
    write_map_entries<SidePlayerRecord>(c, b->team.player_records, kPlayerMember, kPlayerLayout);
    write_bytes_member(c, kCompanionMember, &b->team.companion, static_cast<int32_t>(sizeof(TeamCompanionRecord)));
}
void read_side(SchemaContext& c) {
    auto* b = static_cast<MatchSideBlock*>(c.object);
    RecordField::read_i32(L(c), *c.db, *c.blob, c.base, &b->team.team_id, "teamId");
    RecordField::read_i32(L(c), *c.db, *c.blob, c.base, &b->team.second_team_id, "secondTeamId");
    RecordField::read_i32(L(c), *c.db, *c.blob, c.base, &b->team.companion_id, "companionId");
    SchemaBlob::read_nested(c, "sheet", team_sheet_schema::kLayout, team_sheet_schema::read, &b->team.sheet,
                            sizeof(TeamSheet), 1);
    // Kept in a local so that the text behind c_str() lives through both the lookup and the read.
    const ComposedName squad = counted_array_element_name("squad");
    if (c.layout->find_field(squad.c_str())) {
        int32_t n = CountedArray::read_count(c, "squad");
        // Limits the count to the entries the list can hold before it is stored and used as the
        // number of elements to read.
        if (n > SideTeamState::kSquadCapacity) n = SideTeamState::kSquadCapacity;
        b->team.squad.count = n;
        RecordField::read_i32_array(L(c), *c.db, *c.blob, c.base, b->team.squad.entries, squad.c_str(), n);
    }
    read_text_member(c, "label", b->label33, 33, true);
    read_float_member(c, "factorA", &b->factor_a, nullptr);
    read_float_member(c, "factorB", &b->factor_b, nullptr);
    read_u8_member(c, "mode", &b->mode, -1);
    // The images are this machine's bytes; a blob of the other order keeps the maps as they are.
    if (c.db->native_order != 1) return;
    read_map_entries<SideCompactRecord>(c, b->team.compact_records, kCompactMember, kCompactLayout);
    // The member is checked here as well as in read_map_entries, because the clearing comes first:
    // without this check a blob lacking the records would wipe the ones the team holds.
    if (c.layout->find_field(counted_array_element_name(kPlayerMember).c_str())) {
        b->team.clear_player_records();
        read_map_entries<SidePlayerRecord>(c, b->team.player_records, kPlayerMember, kPlayerLayout);
        SideTeamState::PlayerRecordMap& map = b->team.player_records;
        for (int32_t i = 0; i < map.capacity; ++i)
            if (map.is_live(i)) {
                PlayerCardRecord& r = reinterpret_cast<SidePlayerRecord*>(map.slot(i))->record;
                // These two numbers arrive as raw image bytes. The capacity is set again and the
                // count held to 0 to 2, so that neither depends on what was stored.
                r.entry_capacity = 2;
                r.entry_count = std::clamp(r.entry_count, 0, 2);
            }
    }
    if (c.layout->find_field(kCompanionMember)) {
        TeamCompanionRecord& r = b->team.companion;
        read_image_bytes(c, kCompanionMember, &r, sizeof r);
        // Counts of the byte lists are trusted only as far as the lists reach.
        for (CountedBytes16* list : {&r.first_bytes, &r.second_bytes})
            list->count = std::clamp(list->count, 0, static_cast<int32_t>(sizeof list->bytes));
    }
}

// A team-table entry: its key, name, index and the side, in-use and flag bytes.
void declare_entry(SchemaContext& c) {
    RecordField::add_u8(L(c), *c.db, "key", 33);
    RecordField::add_u8(L(c), *c.db, "name", 128);
    RecordField::add_by_type_name_a(L(c), *c.db, "index", 1);
    RecordField::add_u8(L(c), *c.db, "side", 1);
    RecordField::add_u8(L(c), *c.db, "inUse", 1);
    RecordField::add_u8(L(c), *c.db, "flag", 1);
}
void write_entry(SchemaContext& c) {
    auto* e = static_cast<TeamTableEntry*>(c.object);
    write_bytes_member(c, "key", e->short_name, 33);
    write_bytes_member(c, "name", e->name, 128);
    write_u32_member(c, "index", static_cast<uint32_t>(e->index));
    write_byte_member(c, "side", e->team_side);
    write_byte_member(c, "inUse", e->in_use);
    write_byte_member(c, "flag", e->flag);
}
// Fills the six saved members. The rest of the entry, the owner pointers among them, keeps what it
// had, which is zero here because read_state clears the entry beforehand.
void read_entry(SchemaContext& c) {
    auto* e = static_cast<TeamTableEntry*>(c.object);
    read_text_member(c, "key", e->short_name, 33, true);
    read_text_member(c, "name", e->name, 128, true);
    RecordField::read_i32(L(c), *c.db, *c.blob, c.base, &e->index, "index");
    read_u8_member(c, "side", &e->team_side, -1);
    read_u8_member(c, "inUse", &e->in_use, -1);
    read_u8_member(c, "flag", &e->flag, -1);
}

// The aux record's leading values (its table and blocks are rebuilt by the match).
void declare_aux(SchemaContext& c) {
    RecordField::add_u8(L(c), *c.db, "lead", 1);
    // The counts 6 and 7 here repeat the array sizes in AuxBlock and appear again in the writer
    // and the reader; a change of size has to be made in all of these places.
    RecordField::add_by_type_name_a(L(c), *c.db, "ids", 6);
    RecordField::add_u8(L(c), *c.db, "bytes", 7);
    RecordField::add_by_type_name_b(L(c), *c.db, "word", 1);
    RecordField::add_u16(L(c), *c.db, "half", 1);
}
void write_aux(SchemaContext& c) {
    auto* a = static_cast<AuxBlock*>(c.object);
    write_byte_member(c, "lead", a->lead);
    RecordField::write_u32_array(L(c), *c.db, *c.buffer, c.base, reinterpret_cast<const uint32_t*>(a->ids), "ids", 6);
    write_bytes_member(c, "bytes", a->bytes, 7);
    write_u32_member(c, "word", a->word);
    write_u16_member(c, "half", a->half);
}
// The aux record's table and its two blocks are not touched, so they keep whatever the state held
// before the load.
void read_aux(SchemaContext& c) {
    auto* a = static_cast<AuxBlock*>(c.object);
    read_u8_member(c, "lead", &a->lead, -1);
    RecordField::read_i32_array(L(c), *c.db, *c.blob, c.base, a->ids, "ids", 6);
    RecordField::read_bytes_b(L(c), *c.db, *c.blob, c.base, a->bytes, "bytes", 7);
    RecordField::read_u32_array(L(c), *c.db, *c.blob, c.base, &a->word, "word", 1);
    read_u16_member(c, "half", &a->half, a->half);
}

void declare_selection(SchemaContext& c) {
    RecordField::add_by_type_name_a(L(c), *c.db, "graphicId", 1);
    RecordField::add_u8(L(c), *c.db, "bytes", 4);
    RecordField::add_u8(L(c), *c.db, "extra", 1);
}
void write_selection(SchemaContext& c) {
    auto* g = static_cast<GraphicSelection*>(c.object);
    // The cast keeps the bits, so a negative id is stored as the same 32-bit pattern and is read
    // back as signed.
    write_u32_member(c, "graphicId", static_cast<uint32_t>(g->graphic_id));
    write_bytes_member(c, "bytes", g->bytes, 4);
    write_byte_member(c, "extra", g->extra);
}
void read_selection(SchemaContext& c) {
    auto* g = static_cast<GraphicSelection*>(c.object);
    RecordField::read_i32(L(c), *c.db, *c.blob, c.base, &g->graphic_id, "graphicId");
    RecordField::read_bytes_b(L(c), *c.db, *c.blob, c.base, g->bytes, "bytes", 4);
    read_u8_member(c, "extra", &g->extra, -1);
}

void declare_state(SchemaContext& c) {
    SchemaBlob::declare_nested(c, "matchConfig", match_config_schema::kLayout, match_config_schema::declare);
    SchemaBlob::declare_nested(c, "scene", kSceneLayout, declare_scene);
    // Both sides use one layout and the same functions; the member name alone tells them apart.
    SchemaBlob::declare_nested(c, "side1", kSideLayout, declare_side);
    SchemaBlob::declare_nested(c, "side2", kSideLayout, declare_side);
    IdMapMember::declare_schema(L(c), *c.db, "ids");
    CountedArray::declare_records(c, "teamTable", kEntryLayout, declare_entry, TeamTable::kCapacity);
    SchemaBlob::declare_nested(c, "aux", kAuxLayout, declare_aux);
    RecordField::add_by_type_name_b(L(c), *c.db, "indexValue", 1);
    SchemaBlob::declare_nested(c, "selection", kSelectionLayout, declare_selection);
    RecordField::add_u8(L(c), *c.db, "matchText", 32);
}

void write_state(SchemaContext& c) {
    auto* s = static_cast<MatchState*>(c.object);
    SchemaBlob::write_nested(c, "matchConfig", match_config_schema::kLayout, match_config_schema::write, &s->config,
                             sizeof(MatchConfig), 1);
    SchemaBlob::write_nested(c, "scene", kSceneLayout, write_scene, &s->buffer_set, sizeof(BufferSetRecord), 1);
    SchemaBlob::write_nested(c, "side1", kSideLayout, write_side, &s->side_blocks[0], sizeof(MatchSideBlock), 1);
    SchemaBlob::write_nested(c, "side2", kSideLayout, write_side, &s->side_blocks[1], sizeof(MatchSideBlock), 1);
    IdMapMember::write_schema(L(c), *c.db, *c.buffer, c.base, s->buffer_block.ids, s->buffer_block.texts, "ids");
    // Clamped before the conversion to 16 bits below, where a count of -1 would otherwise become
    // 65,535.
    const int32_t n = clamp_count(s->team_table.count, TeamTable::kCapacity);
    CountedArray::write_records(c, "teamTable", kEntryLayout, write_entry, s->team_table.entries,
                                sizeof(TeamTableEntry), static_cast<uint16_t>(n));
    SchemaBlob::write_nested(c, "aux", kAuxLayout, write_aux, &s->aux_block, sizeof(AuxBlock), 1);
    write_u32_member(c, "indexValue", s->index_value);
    SchemaBlob::write_nested(c, "selection", kSelectionLayout, write_selection, &s->graphic_selection,
                             sizeof(GraphicSelection), 1);
    write_bytes_member(c, "matchText", s->text32, 32);
}

// Loads into an existing state and finds members by name, so the order of the calls need not match
// the writer's. Members that aren't saved, such as the option bytes, text26 and the bound object,
// keep their present values.
void read_state(SchemaContext& c) {
    if (!c.layout) return;
    auto* s = static_cast<MatchState*>(c.object);
    SchemaBlob::read_nested(c, "matchConfig", match_config_schema::kLayout, match_config_schema::read, &s->config,
                            sizeof(MatchConfig), 1);
    SchemaBlob::read_nested(c, "scene", kSceneLayout, read_scene, &s->buffer_set, sizeof(BufferSetRecord), 1);
    SchemaBlob::read_nested(c, "side1", kSideLayout, read_side, &s->side_blocks[0], sizeof(MatchSideBlock), 1);
    SchemaBlob::read_nested(c, "side2", kSideLayout, read_side, &s->side_blocks[1], sizeof(MatchSideBlock), 1);
    IdMapMember::read_schema(L(c), *c.db, *c.blob, c.base, s->buffer_block.ids, s->buffer_block.texts, "ids");
    if (c.layout->find_field(counted_array_element_name("teamTable").c_str())) {
        // Entries past the four the table holds are dropped; the entries read start zeroed.
        uint16_t n = CountedArray::read_count(c, "teamTable");
        if (n > TeamTable::kCapacity) n = TeamTable::kCapacity;
        // Only the entries about to be read are cleared. They must be, since read_entry sets just
        // some of the members and would leave an earlier team's owner pointers in place.
        for (int32_t i = 0; i < n; ++i) s->team_table.entries[i] = {};
        s->team_table.count = CountedArray::read_records(c, "teamTable", kEntryLayout, read_entry, s->team_table.entries,
                                                         sizeof(TeamTableEntry), n, TeamTable::kCapacity);
    }
    SchemaBlob::read_nested(c, "aux", kAuxLayout, read_aux, &s->aux_block, sizeof(AuxBlock), 1);
    RecordField::read_u32_array(L(c), *c.db, *c.blob, c.base, &s->index_value, "indexValue", 1);
    // Restores the selection itself. The graphic values and the two-entry set are not filled here,
    // as that takes a scene; refresh_graphic_selection does it.
    SchemaBlob::read_nested(c, "selection", kSelectionLayout, read_selection, &s->graphic_selection,
                            sizeof(GraphicSelection), 1);
    read_text_member(c, "matchText", s->text32, 32, false);
}

}  // namespace

namespace match_state_schema {
// Ties the root layout's name to its three functions. The header's extern declaration gives this
// constant external linkage; a namespace-scope const would otherwise be private to this
// translation unit.
const SchemaRecordType kType{kStateLayout, declare_state, write_state, read_state};
}  // namespace match_state_schema

RecordLayout* MatchState::declare_schema(RecordDatabase& db) { return SchemaBlob::declare_layout(match_state_schema::kType, db); }

// `base` is where the state's record lies in the buffer, so a state can be written inside a larger
// record; read_schema takes the matching position in the blob.
void MatchState::write_schema(const MatchState& state, RecordDatabase& db, ByteBuffer& buffer, uint32_t base) {
    SchemaBlob::write_at(match_state_schema::kType, db, &state, buffer, base);
}

void MatchState::read_schema(MatchState& state, RecordDatabase& db, const RecordBlob& blob, uint32_t base) {
    SchemaBlob::read_at(match_state_schema::kType, db, &state, blob, base);
}
