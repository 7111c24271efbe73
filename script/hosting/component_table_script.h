#pragma once
// Component tables and entity lists as script values. A table reaches scripts as a ComponentTable
// value; one viewed as a table of some element class (`table:as(Class)`, `world:table(name,
// Class)`, a member holding such a table) records that class, and a member holding tables of the
// class accepts only tables recorded with it (a script type error names the class). Values of the
// element class itself are elements: references into a table's element area, never its header.
// The table itself remembers the class its elements were made as (table_element_record: the first
// insert or typed view); a later view, insert or element of a class that is neither that class nor
// a base of it is a script error naming both. A base's members lie where they lie in the class
// made, so a view as the base reads only what the element holds; a derived class of the same size
// may place members in the base's tail bytes, and an unrelated class reads another layout, so
// neither views elements made as another class. Byte copies (ComponentCopyList:add_raw) stay raw.
#include <initializer_list>
#include <span>

#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/hosting/component_table.h"

// The EntityList value class: `count`, `append(entity)`, `get(position)` (1-based; nil for no
// entity or a position outside the list) and `clear()`.
extern LuaBoundClass g_entity_list_class;

// The ComponentTable class: the four header counts, read-only, `element_class` (the class the
// value views the table as, nil for none) and `byte_size`; `ComponentTable.create(alignment,
// stride, capacity)` for a table its script value owns; `as`, `insert`, `element`, `has`, `remove`
// and `clear` over any table.
extern LuaBoundClass g_component_table_class;

// Pushes `table` as a table of `element` values (the untyped ComponentTable class or null: a plain
// table value); nil for a null table. The value refers to the table, owned elsewhere.
int push_table_of(lua_State* L, ComponentTable* table, LuaClassDescriptor* element);
// The element class the ComponentTable value at arg views its table as; null for a plain table
// value or anything else.
LuaClassDescriptor* table_element_class(lua_State* L, int arg);
// The table at arg when it is a table of `element` values (a class derived from it counts); the
// untyped ComponentTable class takes any table. Anything else, a plain instance of the element
// class included, is a script type error naming what was expected.
ComponentTable* check_table_of(lua_State* L, int arg, LuaClassDescriptor* element);
// The same for a pushed member field: the value the script assigned, itself, when the holder at
// stack index 1 keeps it, else a new table value of `element`.
int push_table_field_of(lua_State* L, const void* field, LuaClassDescriptor* element);

template <LuaBoundClass& Element>
int set_table_member(lua_State* L, int arg, void* field) {
    *static_cast<ComponentTable**>(field) = lua_isnoneornil(L, arg) ? nullptr : check_table_of(L, arg, &Element.descriptor);
    LuaBinding::keep_member_value(L, arg, field);  // a table the script value owns lives while set
    return 0;
}
template <LuaBoundClass& Element>
int push_table_member(lua_State* L, const void* field) {
    return push_table_field_of(L, field, &Element.descriptor);
}
// Adds a member holding a table of Element values.
template <LuaBoundClass& Element>
void add_table_member(LuaClassBuilder& b, const char* name, int32_t offset) {
    b.add_member(name, offset, set_table_member<Element>, push_table_member<Element>);
}

// An element record whose pointers the engine follows and that no script class makes (a
// target-track owner's actor records, an entity's interned name, a model link's owner): the
// elements of a table of it could only ever hold another class's bytes, so a script never gives
// such a table elements. Remembered as a table's element class (table_element_record), its
// descriptor names the record in errors and refuses every later insert, view, element or copy of
// another class into the table; it belongs to no script state, so no script names the class.
struct EngineRecordClass {
    LuaClassDescriptor descriptor;
    EngineRecordClass(const char* name, int32_t size);
};
// The table at arg for what holds tables of `record` (a member, an argument): nil is null; a
// table that remembers the record is taken, and so is an empty table of no class, which remembers
// it from then on. Anything else (a table of another class, or one with elements: script bytes
// where the engine reads pointers) is a script argument error naming the record.
ComponentTable* check_engine_record_table(lua_State* L, int arg, EngineRecordClass& record);
// The same for a table found elsewhere (a field of an inputs table): null when it is taken (and
// remembers the record), else why not, as text pushed on the stack.
const char* take_engine_record_table(lua_State* L, ComponentTable* table, EngineRecordClass& record);
// Pushes a member field holding a table as a plain table value (the value the script assigned
// when the holder keeps it).
int push_plain_table_member(lua_State* L, const void* field);
template <EngineRecordClass& Record>
int set_engine_record_table_member(lua_State* L, int arg, void* field) {
    *static_cast<ComponentTable**>(field) = check_engine_record_table(L, arg, Record);
    LuaBinding::keep_member_value(L, arg, field);
    return 0;
}
// Adds a member holding a table of a record no script class makes.
template <EngineRecordClass& Record>
void add_engine_record_table_member(LuaClassBuilder& b, const char* name, int32_t offset) {
    b.add_member(name, offset, set_engine_record_table_member<Record>, push_plain_table_member);
}

// For a call that reads a table it was given as elements of `element` there and then (it keeps
// no pointer to it): a table whose elements were made as another class is a script error
// "<what>: table of <element> expected, got a table of <class>" (its bytes are that class's, where
// the element's class keeps pointers the call follows). A table of no class holds no element a
// script made, and passes.
void check_table_elements_of(lua_State* L, const char* what, const ComponentTable* table, const LuaClassDescriptor* element);

// Whether the engine may read or write the elements of `table` as records of numbers of `size`
// bytes (a stopwatch, a link state, a world's amounts): elements at least that size, made as no
// class, as a class of numbers only (plain_bytes.h) or as the record's own class (`record`, null
// when the record has none). Elements of any other class may keep pointers where the record has
// numbers, so writing the record would forge them. A null table is none.
bool holds_number_records(const ComponentTable* table, int32_t size, const LuaClassDescriptor* record);
// `table` when it holds_number_records, else null: a table the engine finds by name (a world's)
// and reads or writes as such records is none when it is not a table of them.
inline ComponentTable* number_record_table(ComponentTable* table, int32_t size, const LuaClassDescriptor* record) {
    return holds_number_records(table, size, record) ? table : nullptr;
}
// For a call of the bound object at owner_arg that writes records of numbers into a table it
// keeps (a system's update over its member tables): a script error "<class>'s <name>: ..." when
// the table does not hold them (holds_number_records). A null table passes.
void refuse_number_record_table(lua_State* L, int owner_arg, const char* name, const ComponentTable* table, int32_t size,
                                const LuaClassDescriptor* record);

// Why values of the class cannot be elements that a table makes and hands out, or null when they
// can: an element is made in place by the class's default initialisation (or its constructor
// without arguments), moved byte by byte when another element leaves and dropped without any
// destruction, so a class whose values carry virtual operations or must be destroyed cannot be one
// (nor one whose constructor needs arguments: insert_table_element). A class that does not give
// its size is refused too.
const char* element_class_refusal(const LuaClassDescriptor* d);
// The element of entity e, made when new as the class makes a value without arguments: zero bytes,
// then its default initialisation or its constructor. A constructor that needs arguments (it raises
// a script error without them) leaves the table as it was and is a script argument error at
// class_arg naming the class. Null when e is not an entity or the table is full. The class must be
// one that element_class_refusal accepts, its size the table's stride.
void* insert_table_element(lua_State* L, ComponentTable* table, uint32_t e, LuaClassDescriptor* d, int class_arg);
// The class table at arg as the element class of the table: one whose values are the table's
// stride in size, the class the table's elements were made as or a base of it, and, for a table
// that makes or hands out single elements of it (`making`), one whose values can be elements
// (element_class_refusal). Anything else is a script argument error. A view (not `making`) of a
// table without a record records the class; insert_table_element records it once the element is
// made, and makes a new element as the recorded class when the argument names a base of it.
LuaClassDescriptor* check_table_element_class(lua_State* L, int arg, const ComponentTable* table, bool making);
// Bytes of one value of the class; 0 when the class does not say.
int32_t element_class_size(const LuaClassDescriptor* d);

// For a call that reads the elements of a table it was given (JobValueUse::kRead) or changes them
// (kWrite) before it returns: refused while running jobs write any element (hold any byte of the
// table), as "ComponentTable: <reason>". The conversion of a table value checks only its header,
// which a producer keeps still but no job writes (job_holds.h).
inline void refuse_job_held_table(lua_State* L, const ComponentTable* table, JobValueUse use) {
    if (table && job_holds_any()) refuse_job_held_range(L, table, table->byte_size(), "ComponentTable", use);
}

// A table an object keeps (a member, or one its constructor took) and one of its calls reads
// (kRead) or changes (kWrite): named by what the object calls it.
struct JobUsedTable {
    const char* name;
    const ComponentTable* table;
    JobValueUse use;
};
void refuse_job_held_tables_of(lua_State* L, int owner_arg, std::span<const JobUsedTable> tables);
// For a call of the bound object at owner_arg that reads or changes the elements of tables it
// keeps (a system's update over its member tables): refused as refuse_job_held_table for the first
// of them running jobs hold as its use says, as "<class>'s <name>: <reason>". While nothing is
// held the check is one load.
inline void refuse_job_held_tables(lua_State* L, int owner_arg, std::initializer_list<JobUsedTable> tables) {
    if (job_holds_any())
        refuse_job_held_tables_of(L, owner_arg, std::span<const JobUsedTable>(tables.begin(), tables.size()));
}

// Pushes `table` as a table of the class at class_index (nil or none: a plain table value), whose
// size must be the table's stride (a script error otherwise). The pushed value keeps the value at
// owner_index (the table's owner) from being collected while it lives. Nil for a null table.
int push_component_table_view(lua_State* L, ComponentTable* table, int class_index, int owner_index);
// Makes the value on top of the stack keep the value at owner_index alive; returns 1.
int keep_owner_alive(lua_State* L, int owner_index);
