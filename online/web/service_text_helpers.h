#pragma once
// Small readers of web-service replies used program-wide: a reply member as a float or as an
// interned name, and the empty-name test.
#include <cjson/cJSON.h>

#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/name_handle.h"

// An array of 32-byte records whose three words after the leading one are names (the reply
// entries' form: an id word and three texts).
struct DynArray32 : DynArray<32> {
    // Releases the three names of every element, from the last to the first; count 0.
    void release_names();
};

// What cjson_get_float gives for a member that is neither a number nor a text.
constexpr float kJsonFloatDefault = 0.0f;
constexpr size_t kJsonTextLimit = 261;
// cjson_get_name turns every literal backslash-n into a line end.
constexpr char kJsonNameEscape[] = "\\n";
constexpr char kJsonNameEscaped = '\n';

// A reply's number as an integer from lo to hi (taken toward zero); 0 for anything else: a member
// that is no number, or one past the range (never a conversion the range cannot hold).
int64_t cjson_integer(const cJSON* item, int64_t lo = INT64_MIN, int64_t hi = INT64_MAX);

// True for a null handle or a name of length 0.
bool name_is_empty(const NameHandle* name);
// The member (key compared without case): a number narrowed to float, a text (cut at 261
// characters) read as a decimal number, anything else the default.
float cjson_get_float(const cJSON* object, const NameArg& key);
// A text member (cut at 261 characters, escapes replaced) interned, a new reference; anything else
// gives `fallback` with a new reference (the empty name when it is null).
NameHandle* cjson_get_name(const cJSON* object, const NameArg& key, NameHandle* fallback);
