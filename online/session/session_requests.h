#pragma once
// What a session is created or searched with, what the local member advertises, one member as a
// connection shows it, and the requests the matchmaking machines hand the transports.
#include <cstdint>
#include <cstring>
#include <vector>

#include "online/session/session_connection.h"
#include "online/web/rating.h"
#include "script/binding/name_handle.h"
#include "script/binding/peer_endpoint.h"

class SearchResult;

// An IPv4 socket address (family 2), any address and port 0 unless set.
struct Ipv4Address {
    uint16_t family = 2;
    uint16_t port = 0;
    uint32_t address = 0;
};

struct NamedAttribute {
    Name name;
    int32_t values[3] = {0, 0, 0};
};

// One member as seen through a connection.
struct PeerInfo {
    static constexpr uint32_t kNameField = 129;
    int32_t value = 0;
    int32_t rating_count = 0;  // at most 2
    Rating ratings[2];
    char name[kNameField] = {};
    MemberId id = {};
    uint8_t flag = 0;
    uint64_t socket_address = 0;

    // A name longer than the field is cut so that it still ends in a zero.
    static PeerInfo from_member(const SessionMemberInfo& member, const Rating* values, int32_t count, uint8_t flag);
};

// The parameters a session is created or searched with.
struct SessionSettings {
    std::vector<uint8_t> data;  // copied inline into host requests (at most kHostDataBytes)
    PeerInfo local;
    std::vector<NamedAttribute> attributes;
    Name names[2];
    std::vector<uint8_t> data_b;
    int32_t rating_count = 0;  // at most 2
    Rating ratings[2];
    PeerEndpoint local_key = PeerEndpoint::none();
    uint64_t values[2] = {0, 0};
    Name fixed_name{"multiplayer session settings"};
    Ipv4Address address;
    int32_t session_kind = 0;
    int32_t max_members = 2;
    uint8_t flags[4] = {0, 0, 0, 0};  // flags[2]: private
    int32_t ints[2] = {0, 0};
    Name trailing[3];

    bool is_private() const { return flags[2] != 0; }
};

// What the local member advertises.
struct MemberProfile {
    static constexpr int32_t kAttributes = 16;
    std::vector<NamedAttribute> attributes;  // at most 16
    Name name;
    Ipv4Address local_address;
    Ipv4Address public_address;
    PeerEndpoint endpoint = PeerEndpoint::none();
    uint8_t bytes[16] = {};
    PeerInfo info;
    uint64_t values[2] = {0, 0};
    SearchResult* preferred_session = nullptr;  // not owned
    int32_t number = 0;
    uint8_t flag = 0;
    uint64_t value = 0;
};

constexpr uint32_t kHostDataBytes = 344;

struct HostRequest {
    int32_t session_kind;
    int32_t max_members;
    bool private_session;
    PeerEndpoint local_key;
    Ipv4Address address;
    PeerInfo local;
    std::vector<NamedAttribute> attributes;
    Name trailing[3];
    int32_t member_flag;
    uint32_t data_size;
    uint8_t data[kHostDataBytes];
};

struct JoinRequest {
    MemberId host_id;  // the candidate's identifier
    const SearchResult* candidate;  // valid during the start call only
    PeerEndpoint local_key;
    Ipv4Address local_address;
    Ipv4Address public_address;
    PeerInfo caller;
    std::vector<NamedAttribute> attributes;
};

struct SearchRequest {
    const MemberProfile* profile;
    int32_t session_kind;
};
