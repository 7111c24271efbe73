/*
 * Picks the name a team is shown or sorted under, orders names without regard to ASCII case and
 * upper-cases text for display.
 */
#include "ui/elements/team_display.h"

bool g_substitute_team_names = false;
const char* const kSubstituteTeamName = "Substitute XI";

namespace {
constexpr uint8_t kFlagsAllowSubstitute = 1u << 1;
}

const char* team_display_name(const TeamRecord& t) {
    // A flag word of 0x0200 gives a flags byte of 2, which has the needed bit.
    if (g_substitute_team_names && team_keep_name(t) == 0 && (team_flags_byte(t) & kFlagsAllowSubstitute))
        return kSubstituteTeamName;
    return team_name(t);
}

const char* team_sort_name(const TeamRecord& t) {
    if (g_substitute_team_names && team_keep_name(t) == 0) return kSubstituteTeamName;
    return team_name(t);
}

int32_t folded_compare(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // Read as unsigned, bytes from 0x80 up sort after ASCII letters, not before.
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

std::string display_case(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}
