// The start-up registration of the team values, enumerations and libraries. Their descriptions
// live with their implementations; this list alone fixes the order in which they take registry
// slots (the order scripts and the boot report list them), whatever order the files are linked in.
#include "game/ai/teams/builtin_name_seeding.h"
#include "game/ai/teams/flag_grid.h"
#include "game/ai/teams/optional_settings.h"
#include "game/ai/teams/service_text.h"
#include "game/ai/teams/six_flag_value.h"
#include "script/binding/lua_class.h"

// The bound classes are defined here, ahead of their registrations, so that each is
// initialised before its registration writes its slot (initialisation within one file
// runs in order; across files it does not).
LuaBoundClass g_six_flag_value_class;
LuaBoundClass g_service_text_mode_enum;
LuaBoundClass g_optional_settings_class;
LuaBoundClass g_flag_grid_row_enum;
LuaBoundClass g_flag_grid_class;

LUA_REGISTER_CLASS(kSixFlagValueSpec);
LUA_REGISTER_CLASS(kBuiltinNamesLibrarySpec);
LUA_REGISTER_CLASS(kServiceTextModeSpec);
LUA_REGISTER_CLASS(kServiceTextLibrarySpec);
LUA_REGISTER_CLASS(kOptionalSettingsSpec);
LUA_REGISTER_CLASS(kFlagGridRowSpec);
LUA_REGISTER_CLASS(kFlagGridSpec);
