#pragma once
// Script-table field readers that end the program through the fatal report (code 245) when a
// required field is nil, and the script classes of the direction request list.
#include <cstdint>

extern "C" {
#include <lua.h>
}

struct NameHandle;

// A table on a script stack: {state, stack index}.
struct ScriptTableRef {
    lua_State* L;
    int index;
};

// Each reads the key with metamethods; a nil field is a script error with the given message that
// names the field.
// A string is interned as a name (a non-string value gives no name).
void script_get_name_field_or_fail(ScriptTableRef t, const char* key, NameHandle** out, const char* message, ...);
// Two floats through the Vec2 class.
void script_get_vec2_field_or_fail(ScriptTableRef t, const char* key, float out[2], const char* message, ...);
// A number narrowed to float.
void script_get_float_field_or_fail(ScriptTableRef t, const char* key, float* out, const char* message, ...);
// A 64-bit owner identity through the OwnerRef class (its bits may also come as a number).
void script_get_owner_field_or_fail(ScriptTableRef t, const char* key, uint64_t* out, const char* message, ...);

struct Component10768;
struct RequestTemplateList;
// Appends one request per template, in order, while the list has room: the template's fields of
// the same names, its two names interned afresh, weight_c 0, no entity, no direction, the offsets
// and flags b to f cleared. link, value_e to value_h, flag_a, tag and extra keep what the slot
// held.
void add_request_templates(Component10768& list, const RequestTemplateList& templates);
