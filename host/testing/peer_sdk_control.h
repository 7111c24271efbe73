#pragma once
// Control face of the peer SDK stand-in: identities opened in a shared folder (each a UDP port on
// 127.0.0.1), the selected identity, scripted failures and counts.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/gamesdk/peer_sdk.h"

namespace host::peersdk {
struct Instance;
}

namespace host::testing {

using PeerSdkHandle = host::peersdk::Instance*;

// A fresh folder under the system's temporary folder.
std::string peer_sdk_make_folder();
// Opens an identity in the folder and selects it; null when its socket cannot be opened.
PeerSdkHandle peer_sdk_open(const std::string& folder, host::peersdk::Identity identity, const std::string& name);
void peer_sdk_close(PeerSdkHandle sdk);
// Every SDK call acts as this identity (null: the SDK is not loaded).
void peer_sdk_select(PeerSdkHandle sdk);
PeerSdkHandle peer_sdk_selected();
uint16_t peer_sdk_port(PeerSdkHandle sdk);
void peer_sdk_fail_sends(PeerSdkHandle sdk, bool fail);
// The result code of the identity's next lobby creations (1 succeeds).
void peer_sdk_set_create_result(PeerSdkHandle sdk, int32_t result);
std::string peer_sdk_presence(PeerSdkHandle sdk);
// Signs the identity off (or on again): signed_on() answers false and tickets are refused.
void peer_sdk_set_signed_on(PeerSdkHandle sdk, bool signed_on);
// Session tickets: the result callback 163 reports (1 succeeds) and the ticket bytes (empty:
// derived from the identity).
void peer_sdk_set_ticket_result(PeerSdkHandle sdk, int32_t result);
void peer_sdk_set_ticket(PeerSdkHandle sdk, const std::string& bytes);
int32_t peer_sdk_live_tickets(PeerSdkHandle sdk);
int32_t peer_sdk_ticket_requests(PeerSdkHandle sdk);
// Friends, statistics and invitations of the identity.
void peer_sdk_set_friends(PeerSdkHandle sdk, const std::vector<host::peersdk::Identity>& friends);
// The result callback 1101 reports for the next statistics requests (1 succeeds).
void peer_sdk_set_stats_result(PeerSdkHandle sdk, int32_t result);
void peer_sdk_define_achievement(PeerSdkHandle sdk, const std::string& name, bool achieved);
// Achieved state of a defined achievement (false when unknown).
bool peer_sdk_achieved(PeerSdkHandle sdk, const std::string& name);
struct PeerSdkStats {
    std::vector<std::string> progress_reports;  // "name current/maximum"
    int32_t stores;
    int32_t resets;
    int32_t invite_dialogs;
    std::vector<std::pair<host::peersdk::Identity, std::string>> invitations;
};
PeerSdkStats peer_sdk_stats(PeerSdkHandle sdk);

// Packets of `sdk` to `remote` go to this local port instead of the one `remote` published, and
// packets claiming to come from `remote` are taken only from it (a relay between the two).
void peer_sdk_route(PeerSdkHandle sdk, host::peersdk::Identity remote, uint16_t port);

// Gives the identity a network location (a point in milliseconds), or takes it away.
void peer_sdk_set_location(PeerSdkHandle sdk, int32_t x, int32_t y);
void peer_sdk_clear_location(PeerSdkHandle sdk);

struct PeerSdkCounts {
    int64_t sent;
    int64_t received;
    int64_t dropped_wrong_port;
    int64_t dropped_malformed;
    int32_t registrations;
};
PeerSdkCounts peer_sdk_counts(PeerSdkHandle sdk);

}  // namespace host::testing
