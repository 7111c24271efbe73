// The session data a joining member takes from the host: welcome fragments and member-name
// events. Input: a run of messages, each a length byte and that many bytes, queued on the
// member's channel to the host; the hub takes them in and every welcome's name bytes are applied
// to a name table, as the joiner does.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "online/session/session_hub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    SessionHub hub(nullptr, 8, true);
    PeerChannel channel(PeerChannel::Identity::kJoining, 0, 0, 0);
    hub.register_channel(&channel);
    size_t at = 0;
    while (at < size) {
        const size_t n = std::min<size_t>(data[at], size - at - 1);
        channel.push(SessionMessage::create(data + at + 1, static_cast<uint32_t>(n)));
        at += 1 + n;
    }
    hub.advance(0.f, 0);
    if (std::deque<HubEvent*>* q = hub.queue(SessionWelcome::queue())) {
        for (HubEvent* e : *q) {
            auto* w = static_cast<SessionWelcome*>(e);
            if (w->member_index < 0 || w->member_index > 7 || w->host_index < 0 || w->host_index > 7)
                fuzz::fail("welcome index outside the session");
            hub.names().apply(w->names.data(), static_cast<uint32_t>(w->names.size()));
        }
    }
    if (std::deque<HubEvent*>* q = hub.queue(PeerNameEvent::queue()))
        for (HubEvent* e : *q)
            if (static_cast<PeerNameEvent*>(e)->member_index > 7) fuzz::fail("name event of no member");
    hub.unregister_channel(&channel);
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    auto u32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // A welcome for member 1 from host 0 with a 2-byte blob and a one-name table, in one fragment.
    std::vector<uint8_t> body;
    u32(body, 1);
    u32(body, 0);
    u32(body, 2);
    body.insert(body.end(), {0xAB, 0xCD, 1, 0, 0, 0, 2, 0, 'a', 0});
    std::vector<uint8_t> welcome{SessionHub::kWelcomeFragment};
    u32(welcome, static_cast<uint32_t>(body.size()));
    u32(welcome, 0);
    welcome.insert(welcome.end(), body.begin(), body.end());
    std::vector<uint8_t> framed{static_cast<uint8_t>(welcome.size())};
    framed.insert(framed.end(), welcome.begin(), welcome.end());
    const std::vector<uint8_t> name{SessionHub::kNameEvent, 1, 0, 0, 0, 3, 'b', 'o', 'b'};
    framed.push_back(static_cast<uint8_t>(name.size()));
    framed.insert(framed.end(), name.begin(), name.end());
    return {FuzzSeed{"welcome_and_name.bin", framed}};
}
