#include "host/testing/peer_sdk_control.h"

#include <cstdlib>
#include <filesystem>

#include "host/gamesdk/peer_sdk_hooks.h"

namespace host::testing {

std::string peer_sdk_make_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "peer_sdk_XXXXXX").string();
    if (!mkdtemp(pattern.data())) return std::string();
    return pattern;
}

PeerSdkHandle peer_sdk_open(const std::string& folder, host::peersdk::Identity identity, const std::string& name) {
    return host::peersdk::open_instance(folder, identity, name);
}

void peer_sdk_close(PeerSdkHandle sdk) { host::peersdk::close_instance(sdk); }
void peer_sdk_select(PeerSdkHandle sdk) { host::peersdk::select(sdk); }
PeerSdkHandle peer_sdk_selected() { return host::peersdk::current(); }
uint16_t peer_sdk_port(PeerSdkHandle sdk) { return sdk ? sdk->port : 0; }

void peer_sdk_fail_sends(PeerSdkHandle sdk, bool fail) {
    std::lock_guard<std::recursive_mutex> hold(host::peersdk::sdk_lock());
    if (sdk) sdk->fail_sends = fail;
}

void peer_sdk_set_create_result(PeerSdkHandle sdk, int32_t result) {
    std::lock_guard<std::recursive_mutex> hold(host::peersdk::sdk_lock());
    if (sdk) sdk->create_result = result;
}

std::string peer_sdk_presence(PeerSdkHandle sdk) {
    std::lock_guard<std::recursive_mutex> hold(host::peersdk::sdk_lock());
    return sdk ? sdk->presence_key + "=" + sdk->presence_value : std::string();
}

PeerSdkCounts peer_sdk_counts(PeerSdkHandle sdk) {
    std::lock_guard<std::recursive_mutex> hold(host::peersdk::sdk_lock());
    if (!sdk) return PeerSdkCounts{};
    return PeerSdkCounts{sdk->counts.sent, sdk->counts.received, sdk->counts.dropped_wrong_port,
                         sdk->counts.dropped_malformed, static_cast<int32_t>(sdk->registrations.size())};
}

void peer_sdk_set_signed_on(PeerSdkHandle sdk, bool signed_on) {
    std::lock_guard g(peersdk::sdk_lock());
    if (sdk) sdk->signed_off = !signed_on;
}

void peer_sdk_route(PeerSdkHandle sdk, peersdk::Identity remote, uint16_t port) {
    std::lock_guard g(peersdk::sdk_lock());
    if (sdk) sdk->routes[remote] = port;
}

void peer_sdk_set_location(PeerSdkHandle sdk, int32_t x, int32_t y) {
    std::lock_guard g(peersdk::sdk_lock());
    if (!sdk) return;
    sdk->has_location = true;
    sdk->location = peersdk::NetworkLocation{x, y};
}

void peer_sdk_clear_location(PeerSdkHandle sdk) {
    std::lock_guard g(peersdk::sdk_lock());
    if (sdk) sdk->has_location = false;
}

void peer_sdk_set_ticket_result(PeerSdkHandle sdk, int32_t result) {
    std::lock_guard g(peersdk::sdk_lock());
    if (sdk) sdk->ticket_result = result;
}

void peer_sdk_set_ticket(PeerSdkHandle sdk, const std::string& bytes) {
    std::lock_guard g(peersdk::sdk_lock());
    if (sdk) sdk->ticket = bytes;
}

int32_t peer_sdk_live_tickets(PeerSdkHandle sdk) {
    std::lock_guard g(peersdk::sdk_lock());
    return sdk ? static_cast<int32_t>(sdk->live_tickets.size()) : 0;
}

int32_t peer_sdk_ticket_requests(PeerSdkHandle sdk) {
    std::lock_guard g(peersdk::sdk_lock());
    return sdk ? sdk->ticket_requests : 0;
}

void peer_sdk_set_friends(PeerSdkHandle sdk, const std::vector<peersdk::Identity>& friends) {
    std::lock_guard g(peersdk::sdk_lock());
    if (sdk) sdk->friends = friends;
}

void peer_sdk_set_stats_result(PeerSdkHandle sdk, int32_t result) {
    std::lock_guard g(peersdk::sdk_lock());
    if (sdk) sdk->stats_result = result;
}

void peer_sdk_define_achievement(PeerSdkHandle sdk, const std::string& name, bool achieved) {
    std::lock_guard g(peersdk::sdk_lock());
    if (sdk) sdk->achievements[name] = achieved;
}

bool peer_sdk_achieved(PeerSdkHandle sdk, const std::string& name) {
    std::lock_guard g(peersdk::sdk_lock());
    if (!sdk) return false;
    auto it = sdk->achievements.find(name);
    return it != sdk->achievements.end() && it->second;
}

PeerSdkStats peer_sdk_stats(PeerSdkHandle sdk) {
    std::lock_guard g(peersdk::sdk_lock());
    if (!sdk) return {};
    return {sdk->progress_reports, sdk->stores, sdk->resets, sdk->invite_dialogs, sdk->invitations};
}

}  // namespace host::testing
