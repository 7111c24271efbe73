// The local users' rating profiles and their script class.
#include "online/web/rating_profiles.h"

#include <cstring>

#include "script/binding/lua_class.h"

// Accepts only the two rating fields at 8 bytes and silently ignores the rest. One accepted write
// already sets rated, and the other field keeps its earlier value until it is written too.
void RatingProfileRecord::set_field(const char* field, const void* value, uint32_t size) {
    if (size != sizeof(double)) return;
    double* target = std::strcmp(field, kRatingMeanField) == 0    ? &rating.mean
                     : std::strcmp(field, kRatingSigmaField) == 0 ? &rating.sigma
                                                                  : nullptr;
    if (!target) return;
    // The value comes as untyped bytes, so it is copied without assuming its alignment.
    std::memcpy(target, value, sizeof(double));
    rated = 1;
}

// Slots are filled in order and are not removed, so an index stays good for the life of the
// object; a user who leaves is marked through set_valid. Ids are not compared, so adding an id
// twice takes two slots, and rate_match_result writes to the first valid one.
int32_t LocalRatingProfiles::add_user(int32_t user_id) {
    if (count_ >= kMaxUsers) return -1;
    slots_[count_] = Slot{user_id, true, {}};
    return count_++;
}

void LocalRatingProfiles::set_valid(int32_t user, bool valid) {
    if (user >= 0 && user < count_) slots_[user].valid = valid;
}

// The result tells only that the slot exists: an ignored name or size still returns true.
bool LocalRatingProfiles::set_profile_field(int32_t user, const char* field, const void* value, uint32_t size) {
    if (user < 0 || user >= count_) return false;
    slots_[user].record.set_field(field, value, size);
    return true;
}

LuaBoundClass g_rating_profiles_class;

namespace {

LocalRatingProfiles* self(lua_State* L) { return lua_self<LocalRatingProfiles>(L, g_rating_profiles_class); }

// A 1-based user index of the profiles at argument 2.
int32_t user_arg(lua_State* L, const LocalRatingProfiles& p) {
    const lua_Integer i = luaL_checkinteger(L, 2);
    // Checked at full lua_Integer width before the narrowing, so a huge index cannot wrap into
    // range. Index 1 becomes slot 0.
    luaL_argcheck(L, i >= 1 && i <= p.count(), 2, "user index out of range");
    return static_cast<int32_t>(i - 1);
}

// add_user(id): the new user's 1-based index, nil when every slot is taken.
int add_user(lua_State* L) {
    LocalRatingProfiles* p = self(L);
    const int32_t index = p->add_user(lua_check_int32(L, 2));
    if (index < 0)
        lua_pushnil(L);
    else
        lua_pushinteger(L, index + 1);
    return 1;
}
int set_valid(lua_State* L) {
    LocalRatingProfiles* p = self(L);
    const int32_t user = user_arg(L, *p);
    p->set_valid(user, lua_toboolean(L, 3) != 0);
    return 0;
}
int user_id(lua_State* L) {
    LocalRatingProfiles* p = self(L);
    lua_pushinteger(L, p->user_id(user_arg(L, *p)));
    return 1;
}
// rating(i): the mean and sigma stored in the user's profile, nil while no match has rated him.
int rating(lua_State* L) {
    LocalRatingProfiles* p = self(L);
    // user_arg has checked the range, so the record is not null here.
    const RatingProfileRecord* r = p->record(user_arg(L, *p));
    if (!r->rated) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushnumber(L, r->rating.mean);
    lua_pushnumber(L, r->rating.sigma);
    return 2;
}
int count(lua_State* L) {
    lua_pushinteger(L, self(L)->count());
    return 1;
}

const LuaMethod kMethods[] = {
    {"add_user", add_user}, {"set_valid", set_valid}, {"user_id", user_id}, {"rating", rating}};
const LuaProperty kProperties[] = {{"count", count, nullptr}};
const LuaClassSpec kSpec{.name = "RatingProfiles",
                         .bound = &g_rating_profiles_class,
                         .storage = kLuaStorageObject,
                         .alignment = 8,
                         .size_of = lua_size_of<LocalRatingProfiles>,
                         .construct = lua_construct_default<LocalRatingProfiles>,
                         .destruct = lua_destruct<LocalRatingProfiles>,
                         .methods = kMethods,
                         .properties = kProperties};
LUA_REGISTER_CLASS(kSpec);

}  // namespace
