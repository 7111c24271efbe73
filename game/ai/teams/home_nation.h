#pragma once
// The user's home team from the nation the operating system reports: the nation's team text
// and the choice of the home team it names.
#include <cstdint>

struct ProfileRecord;
struct TeamSource;

constexpr int32_t kNationTextCount = 20;
// The team text of a nation id (the default text for ids without one).
const char* nation_team_text_of(int32_t nation_id);
// The team text of the user's nation.
const char* nation_team_text();
const char* nation_text_a();
const char* nation_text_b();
bool nation_is_text_a();
bool nation_is_text_b();
// Records the nation bytes and the home team in the profile record: the team of text B for
// that nation, else of text A, else of text B, else team 1.
void choose_home_team(ProfileRecord& record, const TeamSource& source);
