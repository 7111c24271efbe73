// The rules' display-name decoration and the MatchRulesScript functions over the segment plan.
#include <cstdio>
#include <cstring>

#include "game/records/match_rules.h"
#include "game/records/match_rules_script.h"
#include "platform/text/text_table.h"
#include "script/modules/segment_plan.h"
#include "script/modules/utf8_text.h"

namespace {

constexpr const char* kNameFormat = "%s";
constexpr const char* kDecorationFormat = "%s %s";
constexpr size_t kTextBufferBytes = 262;  // 261 characters and a terminator

const char* looked_up(const char* key) {
    NameHandle** text = text_lookup(NameArg(key));
    return text && *text ? (*text)->c_str() : "";
}

}  // namespace

void decorate_rules_name(MatchRules& rules) {
    char buffer[kTextBufferBytes];
    char current[MatchRules::kNameBytes + 1];
    // The stored name need not be terminated: read at most its 40 bytes.
    std::memcpy(current, rules.name, MatchRules::kNameBytes);
    current[MatchRules::kNameBytes] = '\0';
    std::snprintf(buffer, sizeof buffer, kNameFormat, current);
    if (rules.refresh_name) {
        char key[kTextBufferBytes];
        std::memcpy(key, buffer, sizeof key);
        std::snprintf(buffer, sizeof buffer, kNameFormat, looked_up(key));
    }
    char built[kTextBufferBytes];
    std::memcpy(built, buffer, sizeof built);
    // The decorated text may be cut at the buffer's end: the stored name is shorter still.
    if (std::snprintf(buffer, sizeof buffer, kDecorationFormat, built, looked_up(kRulesNameSuffixKey)) < 0)
        buffer[0] = '\0';
    // At most 39 bytes and a terminator, never cutting a character, zero-filled to 40 bytes.
    std::memset(rules.name, 0, MatchRules::kNameBytes);
    copy_utf8_bounded(rules.name, MatchRules::kNameBytes, buffer, std::strlen(buffer));
    rules.refresh_name = 0;
    rules.keep_name = 0;
}

namespace {

MatchRules* rules_arg(lua_State* L, int arg) {
    return static_cast<MatchRules*>(LuaBinding::to_native(L, &g_match_rules_class.descriptor, arg, nullptr));
}

int free_overs_fn(lua_State* L) {
    lua_pushinteger(L, rules_arg(L, 1)->overs_left());
    return 1;
}

int decorate_name_fn(lua_State* L) {
    decorate_rules_name(*rules_arg(L, 1));
    return 0;
}

const LuaMethod kRulesScriptFunctions[] = {{"free_overs", free_overs_fn}, {"decorate_name", decorate_name_fn}};
LuaBoundClass* const kRulesScriptPrerequisites[] = {&g_match_rules_class};
const LuaClassSpec kRulesScriptSpec{.name = "MatchRulesScript", .bound = nullptr, .module = "MatchRulesScript",
                                    .module_functions = kRulesScriptFunctions,
                                    .prerequisites = kRulesScriptPrerequisites};
int32_t g_rules_script_slot = 0;
const LuaClassRegistration kRulesScriptRegistration(&lua_registration_thunk<kRulesScriptSpec>, &g_rules_script_slot);

}  // namespace
