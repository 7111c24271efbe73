// Lobby listings as a hostile lobby owner publishes them. Input: the values of the lobby's keys,
// one line each, in the order game, version, name, owner, start, build, location, session (a
// missing line or one the platform refuses publishes an empty value). A second identity searches
// the lobbies, reads the one it knows by invitation, and turns every listing into the join
// description: each listing keeps its limits whatever the owner wrote.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/testing/peer_sdk_control.h"
#include "online/net/lobby.h"

namespace sdk = host::peersdk;

namespace {

constexpr int32_t kVersion = 7;
constexpr int32_t kBuild = 1234;
constexpr const char* kKeys[] = {kLobbyKeyGame,  kLobbyKeyVersion, kLobbyKeyName,     kLobbyKeyOwner,
                                 kLobbyKeyStart, kLobbyKeyBuild,   kLobbyKeyLocation, kLobbyKeySession};

void on_created(void* context, int32_t, const void* payload, bool io_failure) {
    sdk::LobbyCreated created{};
    std::memcpy(&created, payload, sizeof(created));
    if (!io_failure && created.result == sdk::kLobbyCreateOk) *static_cast<sdk::Identity*>(context) = created.lobby;
}

// The lobby's owner and a guest, in one folder; the owner's lobby lives across inputs.
struct Harness {
    std::string folder = host::testing::peer_sdk_make_folder();
    host::testing::PeerSdkHandle owner = host::testing::peer_sdk_open(folder, 0x1001, "Owner");
    host::testing::PeerSdkHandle guest = host::testing::peer_sdk_open(folder, 0x2002, "Guest");
    sdk::Identity lobby = 0;
    Harness() {
        host::testing::peer_sdk_select(owner);
        const sdk::CallHandle call = sdk::create_lobby(sdk::kLobbyPublic, 4);
        const uint64_t token = sdk::register_call_result(call, sdk::kResultLobbyCreated, &lobby, on_created);
        sdk::run_callbacks();
        sdk::unregister(token);
    }
    ~Harness() {
        host::testing::peer_sdk_select(nullptr);
        host::testing::peer_sdk_close(guest);
        host::testing::peer_sdk_close(owner);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

Harness& harness() {
    static Harness h;
    return h;
}

void check_listings(const LobbySearch& search) {
    for (int32_t i = 0; i < static_cast<int32_t>(search.listings().size()); ++i) {
        const LobbyListing& l = search.listings()[static_cast<size_t>(i)];
        fuzz::expect(!l.name.empty(), "a listing has a name");
        fuzz::expect(l.description.size() <= 254, "a listing's start data is at most 254 bytes");
        std::unique_ptr<SessionDescriptionHolder> holder(search.listing_to_join(i));
        fuzz::expect(holder != nullptr, "a listing gives a join description");
        fuzz::expect(holder->count >= 0 && holder->count <= holder->capacity, "the description fits its block");
        fuzz::expect(std::memchr(holder->name, 0, sizeof(holder->name)) != nullptr, "the host's name is ended");
        fuzz::consume(static_cast<uint64_t>(holder->count) + static_cast<uint64_t>(holder->round_trip * 1000.0f));
    }
    fuzz::expect(search.listing_to_join(static_cast<int32_t>(search.listings().size())) == nullptr,
                 "no description past the last listing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    Harness& h = harness();
    if (!h.owner || !h.guest || !h.lobby) fuzz::fail("the platform stand-in did not open its lobby");
    const std::string text(reinterpret_cast<const char*>(data), size);
    host::testing::peer_sdk_select(h.owner);
    size_t at = 0;
    for (const char* key : kKeys) {
        std::string value;
        if (at <= text.size()) {
            const size_t end = text.find('\n', at);
            value = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? text.size() + 1 : end + 1;
        }
        // The platform refuses some values (line breaks, tabs, embedded zeros cut them short):
        // then the key holds nothing, so that no value of an earlier input is left.
        if (!sdk::set_lobby_data(h.lobby, key, value.c_str())) sdk::set_lobby_data(h.lobby, key, "");
    }

    host::testing::peer_sdk_select(h.guest);
    {
        LobbySearch search(kVersion, kBuild);
        search_lobbies(search, {});
        sdk::run_callbacks();
        check_listings(search);
    }
    {
        LobbySearch filtered(kVersion, kBuild);
        search_lobbies(filtered, {LobbyCriterion{kLobbyKeyName, "Host", 1}});
        sdk::run_callbacks();
        check_listings(filtered);
    }
    {
        LobbySearch invited(kVersion, kBuild);
        invited.add_lobby(h.lobby);
        check_listings(invited);
    }
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    auto seed = [](const char* name, const std::string& text) {
        return FuzzSeed{name, std::vector<uint8_t>(text.begin(), text.end())};
    };
    return {
        seed("listed.txt", "1\n7\nHost\n0000000000001001\nAAECAwQFBgc=\n1234\n10,20\n99"),
        seed("own_lobby.txt", "1\n7\nGuest\n0000000000002002\n\n1234\n\n1"),
        seed("long_start.txt", "1\n7\nHost\n1001\n" + std::string(400, 'Q') + "\n1234\nnot a place\n-5"),
        seed("other_version.txt", "1\n8\nHost\n1001\nAA==\n1234\n\n0"),
    };
}
