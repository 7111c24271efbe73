// The tile lists' row record and its script value class.
#include "ui/elements/column_record15.h"

#include <cstring>
#include <utility>

#include "game/state/catalogue/graph_catalogue.h"
#include "script/binding/named_resource_service.h"

// Keeps the reference counts of a tile list's row record right through copies, moves and
// destruction, and gives scripts a value class for reading it. Names and pictures are counted
// references, while the entry pointer and the numbers are copied plainly by copy_fields(). Copying
// adds references, moving goes through take_fields(), and release_all() serves both the destructor
// and move assignment. Scripts receive their own copy from column_record15_push(), and the bound
// functions get it back through column_record15_arg().
LuaBoundClass g_column_record15_class;

namespace {
// Passes null through, so a row without a picture copies as one without a picture.
NamedResourceHandle* handle_add_ref(NamedResourceHandle* h) {
    if (h) ++h->references;
    return h;
}
// Takes the pointer by reference so that the owner's member is nulled along with the release and
// cannot be released twice by mistake.
void handle_release(NamedResourceHandle*& h) {
    named_resource_release(h);
    h = nullptr;
}
}  // namespace

// The name pointers have no default in the declaration, so each one gets its own reference on the
// empty name here. Readers such as record_cell_text() depend on this, as they use the pointer
// without a null check.
ColumnRecord15::ColumnRecord15() {
    for (NameHandle*& n : cell_text) n = name_add_ref(g_empty_name);
    for (NameHandle*& n : cell_text_b) n = name_add_ref(g_empty_name);
    name_a = name_add_ref(g_empty_name);
    name_b = name_add_ref(g_empty_name);
}

// Copies only what carries no reference count. A new plain member must be added here to survive
// copies and moves; a counted one belongs in the copy constructor, copy assignment, take_fields()
// and the release functions instead.
void ColumnRecord15::copy_fields(const ColumnRecord15& o) {
    std::memcpy(cell_value, o.cell_value, sizeof cell_value);
    entry = o.entry;
    stars_a = o.stars_a, number_c = o.number_c, number_a = o.number_a, number_b = o.number_b;
    code = o.code, mark = o.mark, locked = o.locked;
}

// Writes the name pointers directly instead of using name_assign(), because they hold no earlier
// value yet.
ColumnRecord15::ColumnRecord15(const ColumnRecord15& o) {
    for (int32_t i = 0; i < kCells; ++i) {
        cell_text[i] = name_add_ref(o.cell_text[i]);
        cell_text_b[i] = name_add_ref(o.cell_text_b[i]);
    }
    name_a = name_add_ref(o.name_a);
    name_b = name_add_ref(o.name_b);
    image = handle_add_ref(o.image);
    picture = handle_add_ref(o.picture);
    copy_fields(o);
}

// Overwrites the members without releasing them, so the target must hold no references: either
// newly under construction or just emptied by release_all(). The source ends with empty names and
// null pictures and can still be used or destroyed, but it keeps its entry, cell values and other
// plain fields.
void ColumnRecord15::take_fields(ColumnRecord15& o) noexcept {
    for (int32_t i = 0; i < kCells; ++i) {
        cell_text[i] = std::exchange(o.cell_text[i], name_add_ref(g_empty_name));
        cell_text_b[i] = std::exchange(o.cell_text_b[i], name_add_ref(g_empty_name));
    }
    name_a = std::exchange(o.name_a, name_add_ref(g_empty_name));
    name_b = std::exchange(o.name_b, name_add_ref(g_empty_name));
    image = std::exchange(o.image, nullptr);
    picture = std::exchange(o.picture, nullptr);
    copy_fields(o);
}

ColumnRecord15::ColumnRecord15(ColumnRecord15&& o) noexcept { take_fields(o); }

ColumnRecord15& ColumnRecord15::operator=(const ColumnRecord15& o) {
    if (this == &o) return *this;
    for (int32_t i = 0; i < kCells; ++i) {
        name_assign(cell_text[i], o.cell_text[i]);
        name_assign(cell_text_b[i], o.cell_text_b[i]);
    }
    name_assign(name_a, o.name_a);
    name_assign(name_b, o.name_b);
    // The new references wait in locals because release_pictures() nulls both members; they are
    // stored only after it.
    NamedResourceHandle* i = handle_add_ref(o.image);
    NamedResourceHandle* p = handle_add_ref(o.picture);
    release_pictures();
    image = i, picture = p;
    copy_fields(o);
    return *this;
}

ColumnRecord15& ColumnRecord15::operator=(ColumnRecord15&& o) noexcept {
    // Without this test a self-move would release its names first and then take the cleared
    // pointers back as its own.
    if (this == &o) return *this;
    release_all();
    take_fields(o);
    return *this;
}

// Leaves every name and picture pointer null. The record is then either destroyed or refilled at
// once by take_fields(); it must not be read in between.
void ColumnRecord15::release_all() {
    release_pictures();
    name_release_and_clear(name_a);
    name_release_and_clear(name_b);
    for (int32_t i = kCells - 1; i >= 0; --i) name_release_and_clear(cell_text_b[i]);
    for (int32_t i = kCells - 1; i >= 0; --i) name_release_and_clear(cell_text[i]);
}

ColumnRecord15::~ColumnRecord15() { release_all(); }

void ColumnRecord15::release_pictures() {
    handle_release(image);
    handle_release(picture);
}

int32_t ColumnRecord15::entry_id() const { return entry ? entry->id : -1; }

void ColumnRecord15::set_cell_text(int32_t id, NameHandle* text) {
    // A null text is stored as the empty name, which keeps the cell pointer usable. Ids such as -1
    // or 15 are ignored.
    if (id >= 0 && id < kCells) name_assign(cell_text[id], text ? text : g_empty_name);
}

namespace {
int record_entry_id(lua_State* L) {
    lua_pushinteger(L, column_record15_arg(L, 1).entry_id());
    return 1;
}
// cell_text(id) / cell_value(id): id 0-14, nil / 0 outside.
int record_cell_text(lua_State* L) {
    const ColumnRecord15& r = column_record15_arg(L, 1);
    const lua_Integer id = luaL_checkinteger(L, 2);
    // The id is tested as a full Lua integer before it is used as an index, so a huge value is not
    // cut down into the valid range. Returning no result reads as nil in the script.
    if (id < 0 || id >= ColumnRecord15::kCells) return 0;
    const NameHandle* n = r.cell_text[id];
    // Pushed with its length, so the text does not end early at a zero byte.
    lua_pushlstring(L, n->c_str(), n->length());
    return 1;
}
int record_cell_value(lua_State* L) {
    const ColumnRecord15& r = column_record15_arg(L, 1);
    const lua_Integer id = luaL_checkinteger(L, 2);
    lua_pushinteger(L, id >= 0 && id < ColumnRecord15::kCells ? r.cell_value[id] : 0);
    return 1;
}
constexpr LuaMethod kRecordMethods[] = {{"cell_text", record_cell_text}, {"cell_value", record_cell_value}};
constexpr LuaProperty kRecordProperties[] = {{"entry_id", record_entry_id, nullptr}};

// Scripts reach these members directly. The cells go through the bounds-checked methods, and the
// entry shows only as its id.
void record_members(LuaClassBuilder& b) {
    b.field("code", &ColumnRecord15::code)
        .field("name_a", &ColumnRecord15::name_a)
        .field("name_b", &ColumnRecord15::name_b)
        .field("stars_a", &ColumnRecord15::stars_a)
        .field("number_c", &ColumnRecord15::number_c)
        .field("number_a", &ColumnRecord15::number_a)
        .field("number_b", &ColumnRecord15::number_b)
        .field("mark", &ColumnRecord15::mark)
        .field("locked", &ColumnRecord15::locked);
}
const LuaClassSpec kRecordSpec = lua_constructible_value_class<ColumnRecord15>(
    {.name = "ColumnRecord15",
     .bound = &g_column_record15_class,
     .alignment = 8,
     .destruct = lua_destruct<ColumnRecord15>,
     .methods = kRecordMethods,
     .properties = kRecordProperties,
     .members = record_members});
LUA_REGISTER_CLASS(kRecordSpec);
}  // namespace

int column_record15_push(lua_State* L, const ColumnRecord15& row) {
    // A copy of its own: the row may move or go while the script keeps the value.
    return g_column_record15_class.descriptor.push(L, &g_column_record15_class.descriptor, &row);
}

const ColumnRecord15& column_record15_arg(lua_State* L, int arg) {
    const auto* r = static_cast<const ColumnRecord15*>(LuaBinding::to_native(L, &g_column_record15_class.descriptor, arg, nullptr));
    // luaL_typerror does not return, so the dereference below is reached only with a valid
    // pointer.
    if (!r) luaL_typerror(L, arg, "ColumnRecord15");
    return *r;
}
