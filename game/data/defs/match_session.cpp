// The match session's construction, destruction, reset and copy, and its script classes.
#include "game/data/defs/match_session.h"

#include <cstring>
#include <new>

extern LuaBoundClass g_match_state_class;
extern LuaBoundClass g_match_stats_class;

LuaBoundClass g_match_session_class;
LuaBoundClass g_match_progress_class;

// The progress record is not zero-filled here, so the bytes its construct leaves unset keep
// whatever the storage held. Call this on raw storage only: placement new builds the state without
// tearing down an earlier one, which is why reset clears first.
void MatchSession::construct(MatchSession* s) {
    new (&s->state) MatchState();
    MatchProgress::construct(&s->progress);
    s->stats.construct();
}

// Takes the parts down in the reverse order of construct. The storage itself is not freed and
// stays with the caller.
void MatchSession::destroy(MatchSession* s) {
    s->stats.reset();
    MatchProgress::clear(&s->progress);
    s->state.clear();
}

void MatchSession::reset(MatchSession* s) {
    s->state.clear();
    new (&s->state) MatchState();
    MatchProgress::clear(&s->progress);
    // Zeroing has to sit between clear and construct. Construct leaves the reserved bytes alone,
    // so without this they would carry over from the last match; zeroing after it would wipe its
    // non-zero values, such as the 255 limits and the infinite bounds.
    std::memset(static_cast<void*>(&s->progress), 0, sizeof(MatchProgress));
    MatchProgress::construct(&s->progress);
    s->stats.reset();
    s->stats.construct();
}

void MatchSession::copy_from(MatchSession* target, const MatchSession* source) {
    // Copying a session onto itself ends here, since memcpy must not be given overlapping blocks.
    if (target == source) return;
    target->state.assign(source->state);
    std::memcpy(static_cast<void*>(&target->progress), &source->progress, sizeof(MatchProgress));
    std::memcpy(static_cast<void*>(&target->stats), &source->stats, sizeof(MatchStats));
}

LuaBoundClass* g_progress_definitions_class = nullptr;

namespace {

MatchSession* check_session(lua_State* L, int arg) {
    return static_cast<MatchSession*>(LuaBinding::to_native(L, &g_match_session_class.descriptor, arg, nullptr));
}

int reset_method(lua_State* L) {
    MatchSession::reset(check_session(L, 1));
    return 0;
}
int copy_from_method(lua_State* L) {
    MatchSession* target = check_session(L, 1);
    MatchSession::copy_from(target, check_session(L, 2));
    return 0;
}

// The field pointer is the address of the part inside the session, so the script gets a view of
// the live part and not a copy. The three helpers differ only in the class descriptor they push
// under.
int push_state(lua_State* L, const void* field) { return LuaBinding::push_object(L, &g_match_state_class.descriptor, field); }
int push_progress(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_match_progress_class.descriptor, field);
}
int push_stats(lua_State* L, const void* field) { return LuaBinding::push_object(L, &g_match_stats_class.descriptor, field); }

void session_members(LuaClassBuilder& b) {
    b.add_member("state", &MatchSession::state, nullptr, push_state)
        .add_member("progress", &MatchSession::progress, nullptr, push_progress)
        .add_member("stats", &MatchSession::stats, nullptr, push_stats);
}

void construct_session(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    MatchSession::construct(static_cast<MatchSession*>(object));
}
void destroy_session(LuaClassDescriptor*, void* object) { MatchSession::destroy(static_cast<MatchSession*>(object)); }
void init_nothing(uintptr_t, void*) {}

// Builds a new table on each read, so a script that changes its year or hour alters only that
// table and not the record.
int push_date(lua_State* L, const void* field) {
    const auto* d = static_cast<const PackedDate*>(field);
    lua_createtable(L, 0, 5);
    const std::pair<const char*, int32_t> parts[] = {
        {"year", d->year}, {"month", d->month}, {"day", d->day}, {"hour", d->hour}, {"minute", d->minute}};
    for (const auto& [name, v] : parts) {
        lua_pushinteger(L, v);
        // The value just pushed is on top, which puts the table at -2; lua_setfield pops the
        // value, so the table is on top again for the next part and for the return.
        lua_setfield(L, -2, name);
    }
    return 1;
}

// The progress record's definition set, as a view that keeps the record alive.
int push_definitions(lua_State* L, const void* field) {
    // The pointer is tested on each read and not at registration, so a class installed later takes
    // effect without registering the progress class again.
    if (!g_progress_definitions_class) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_progress_definitions_class->descriptor, field);
}

void progress_members(LuaClassBuilder& b) {
    b.field("state_word", &MatchProgress::state_word)
        .field("fielding_side_word", &MatchProgress::fielding_side_word)
        .field("fielder_id", &MatchProgress::fielder_id)
        .field("setup_word", &MatchProgress::setup_word)
        .field("partner_player_id", &MatchProgress::partner_player_id)
        .field("lead_player_id", &MatchProgress::lead_player_id)
        .field("focus_player_id", &MatchProgress::focus_player_id)
        .field("batting_side", &MatchProgress::batting_side)
        .add_bool_field("prepared", offsetof(MatchProgress, prepared))
        .field("target_off", &MatchProgress::target_off)
        .field("direction", &MatchProgress::direction)
        .field("setup_value", &MatchProgress::setup_value)
        .add_bool_field("active", offsetof(MatchProgress, active))
        .add_member("date", &MatchProgress::date, nullptr, push_date)
        .add_member("definitions", &MatchProgress::definitions, nullptr, push_definitions);
}

const LuaMethod kSessionMethods[] = {{"reset", reset_method}, {"copy_from", copy_from_method}};

// No construct or destruct callback is given: a progress record reaches scripts here as part of a
// session, whose own callbacks build and destroy it.
const LuaClassSpec kMatchProgressSpec{.name = "MatchProgress",
                                      .bound = &g_match_progress_class,
                                      .alignment = 8,
                                      .members = progress_members};
// These are the classes whose descriptors push_state, push_progress and push_stats use, so a newly
// pushed part needs its class added here too.
LuaBoundClass* const kSessionPrerequisites[] = {&g_match_state_class, &g_match_progress_class, &g_match_stats_class};
const LuaClassSpec kMatchSessionSpec{.name = "MatchSession",
                                     .bound = &g_match_session_class,
                                     .alignment = 16,
                                     .size_of = lua_size_of<MatchSession>,
                                     .construct = construct_session,
                                     .destruct = destroy_session,
                                     .init_default = init_nothing,
                                     .methods = kSessionMethods,
                                     .members = session_members,
                                     .prerequisites = kSessionPrerequisites,
                                     .size_method = true};

LUA_REGISTER_CLASS(kMatchProgressSpec);
LUA_REGISTER_CLASS(kMatchSessionSpec);

}  // namespace
