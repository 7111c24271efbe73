#pragma once
// Decoration of a rules record's display name (the segment plan itself lives with the rules).
struct MatchRules;

// The text key of the suffix appended to a decorated rules name.
constexpr const char* kRulesNameSuffixKey = "RULES_NAME_SUFFIX";

// Rebuilds the display name: the name (translated first when its refresh flag asks), then the
// suffix text; at most 39 bytes are kept. Clears the refresh flag and the keep flag before it.
void decorate_rules_name(MatchRules& rules);
