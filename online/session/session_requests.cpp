/*
 * Builds the record of one member from its session data and ratings, cutting the ratings to two
 * and the name to the record's field.
 */
#include "online/session/session_requests.h"

#include <algorithm>

PeerInfo PeerInfo::from_member(const SessionMemberInfo& member, const Rating* values, int32_t count, uint8_t flag) {
    PeerInfo p;
    p.rating_count = std::clamp(count, 0, 2);
    for (int32_t i = 0; i < p.rating_count; ++i) p.ratings[i] = values[i];
    const size_t n = std::min(std::strlen(member.name), static_cast<size_t>(kNameField - 1));
    std::memcpy(p.name, member.name, n);
    p.id = member.id;
    p.flag = flag;
    return p;
}
