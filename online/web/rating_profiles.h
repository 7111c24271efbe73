#pragma once
// The local users whose profiles a rated match updates. Each user slot names its user (his id and
// whether he is still valid, that is signed in with a usable profile) and holds his rating profile
// record, into which the rating writes by field name.
#include <cstdint>

#include "online/web/rating.h"

// A user's rating profile: the two rating fields, and whether a match has rated him yet.
struct RatingProfileRecord {
    Rating rating;
    uint8_t rated = 0;
    // Writes an 8-byte field by name; other names and sizes leave the record as it is.
    void set_field(const char* field, const void* value, uint32_t size);
};

class LocalRatingProfiles final : public RatingProfileOwner {
public:
    static constexpr int32_t kMaxUsers = 8;

    // A new valid user with an unrated profile: his index, or -1 when every slot is taken.
    int32_t add_user(int32_t user_id);
    void set_valid(int32_t user, bool valid);
    int32_t count() const { return count_; }
    const RatingProfileRecord* record(int32_t user) const {
        return user >= 0 && user < count_ ? &slots_[user].record : nullptr;
    }

    int32_t local_user_count() const override { return count_; }
    bool user_is_valid(int32_t user) const override { return user >= 0 && user < count_ && slots_[user].valid; }
    int32_t user_id(int32_t user) const override { return user >= 0 && user < count_ ? slots_[user].id : -1; }
    bool set_profile_field(int32_t user, const char* field, const void* value, uint32_t size) override;

private:
    struct Slot {
        int32_t id = 0;
        bool valid = false;
        RatingProfileRecord record;
    };
    Slot slots_[kMaxUsers];
    int32_t count_ = 0;
};
