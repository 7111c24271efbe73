#pragma once
// The script class through which scripts drive the interface framework as a whole: open and
// release shared view-model screens, add screens to the manager's layers, load the resource
// dictionaries of the visual theme, make render targets and texture proxies over engine resources,
// set the bridge's blend flag, and call a
// function for every visible view model on screen. Its instances are the framework host.
#include "objects/core/fw_resources.h"
#include "objects/ui/framework.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_fw_script_api_class;
void fw_script_api_push(lua_State* L, Framework* host);

// Where theme dictionaries are found ("ui/themes/<name>.layout") and the fixed dictionary's name.
constexpr const char* kFwThemePathFormat = "ui/themes/%s.layout";
constexpr const char* kFwFixedDictionaryName = "theme_fixed_keys";
static_assert(sizeof("theme_fixed_keys") - 1 == 16);

// Loads the layout document at `path` into a resource dictionary: every named element of the
// document's tree is an entry under its name. Null when there is no document source (reported at
// line 69) or the document cannot be read or parsed (line 555, with the script position).
FwResourceDictionary* fw_load_object_from_path(const char* path);

// The theme steps of the script class.
void fw_load_theme(Framework* host, const char* base, const char* overlay);
void fw_replace_theme_overlay(Framework* host, const char* overlay);
