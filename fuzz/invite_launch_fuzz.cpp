// The launch argument of a game started from an invitation. Input: the argument's text. A pending
// join names the lobby the text's decimal digits give, and the connect text an invitation to that
// lobby carries, behind any 8 characters, reads back to the same lobby.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "online/net/platform_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    PeerInvites invites;
    invites.parse_launch_argument(text);
    if (!invites.pending()) return 0;
    fuzz::expect(invites.pending_lobby() != 0, "a pending join names lobby 0");
    fuzz::expect(text.size() > 8 + kInviteLaunchPrefix.size() &&
                     text.substr(8, kInviteLaunchPrefix.size()) == kInviteLaunchPrefix,
                 "a join is pending without the prefix");
    PeerInvites again;
    again.parse_launch_argument(std::string(text.substr(0, 8)) + invite_connect_text(invites.pending_lobby()));
    fuzz::expect(again.pending() && again.pending_lobby() == invites.pending_lobby(),
                 "the connect text of the lobby reads back to another lobby");
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    auto seed = [](const char* name, const std::string& text) {
        return FuzzSeed{name, std::vector<uint8_t>(text.begin(), text.end())};
    };
    return {seed("join.txt", "+connect" + invite_connect_text(109775241234567890ull)),
            seed("largest.txt", "--launch" + invite_connect_text(18446744073709551615ull)),
            seed("past_64_bits.txt", "--launch" + std::string(kInviteLaunchPrefix) + "18446744073709551616"),
            seed("trailing.txt", "--launch" + invite_connect_text(42) + "&x=1"),
            seed("short.txt", "join")};
}
