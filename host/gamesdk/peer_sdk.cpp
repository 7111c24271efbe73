#include "host/gamesdk/peer_sdk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>

#include "host/gamesdk/peer_sdk_hooks.h"
#include "host/gamesdk/shared_folder.h"
#include "host/net/sockets.h"

namespace host::peersdk {
namespace {

using gamesdk::kSharedDocumentBytes;
using gamesdk::kSharedLineBytes;
using gamesdk::note_shared_folder_problem;
using gamesdk::read_shared_file;
using gamesdk::replace_shared_file;

constexpr uint32_t kWireMagic = 0x4B445350;  // "PSDK"
constexpr uint8_t kNoticeChannel = 0xFF;
constexpr size_t kWireHeader = 13;
// Lobby files a list reads in one step: the rest wait for the next run_callbacks.
constexpr size_t kLobbiesPerStep = 256;
// Lobbies a list holds at most (each document kept for lobby_data is bounded by its kind).
constexpr size_t kMostListed = 256;
// The probe a list asks a lobby's owner with, and the owner's answer: the probe's number, eight
// bytes, on channels of their own. A list waits for the answers this long, asking again this often
// (a datagram may be lost, and a live owner answers at its next callback pump, a frame away).
constexpr uint8_t kProbeChannel = 0xFE;
constexpr uint8_t kAnswerChannel = 0xFD;
constexpr double kProbeAnswerSeconds = 2.0;
constexpr double kProbeAgainSeconds = 0.25;

Instance* g_current = nullptr;
std::vector<Instance*> g_instances;
uint64_t g_next_token = 1;
uint64_t g_next_call = 1;

std::string hex(uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(v));
    return text;
}

bool parse_hex(const std::string& text, uint64_t* out) {
    if (text.empty() || text.size() > 16) return false;
    char* end = nullptr;
    *out = std::strtoull(text.c_str(), &end, 16);
    return end && *end == '\0';
}

struct Lobby {
    Identity owner = 0;
    int32_t limit = 0;
    int32_t kind = 0;
    std::vector<Identity> members;
    std::vector<std::pair<std::string, std::string>> data;

    const std::string* find(const std::string& key) const {
        for (const auto& kv : data)
            if (kv.first == key) return &kv.second;
        return nullptr;
    }
};

std::filesystem::path lobby_path(const Instance& in, Identity lobby) {
    return std::filesystem::path(in.folder) / ("lobby_" + hex(lobby));
}

bool parse_lobby(const std::string& text, Lobby* out) {
    std::istringstream file(text);
    std::string line;
    while (std::getline(file, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string word = line.substr(0, space);
        const std::string rest = line.substr(space + 1);
        uint64_t v = 0;
        if (word == "owner" && parse_hex(rest, &v)) out->owner = v;
        else if (word == "limit") out->limit = std::atoi(rest.c_str());
        else if (word == "kind") out->kind = std::atoi(rest.c_str());
        else if (word == "member" && parse_hex(rest, &v)) out->members.push_back(v);
        else if (word == "data") {
            const size_t tab = rest.find('\t');
            if (tab != std::string::npos) out->data.emplace_back(rest.substr(0, tab), rest.substr(tab + 1));
        }
    }
    return out->owner != 0;
}

// The lobby's file, read as a shared folder's document: a FIFO or an outsized file under a
// lobby's name is left out (and said once), never waited on or read whole.
bool read_lobby_text(const Instance& in, Identity id, std::string* text) {
    return read_shared_file(lobby_path(in, id).string(), kSharedDocumentBytes, "lobby", text);
}

bool load_lobby(const Instance& in, Identity id, Lobby* out) {
    std::string text;
    return read_lobby_text(in, id, &text) && parse_lobby(text, out);
}

// The lobby as this instance knows it: as the last list read it when it was listed (the data of
// a listed lobby is read from the list, not from the folder once for each key), else its file.
bool known_lobby(const Instance& in, Identity id, Lobby* out) {
    if (auto it = in.listed.find(id); it != in.listed.end()) return parse_lobby(it->second, out);
    return load_lobby(in, id, out);
}

// Whether the identity's instance runs: it holds its peer file locked while it lives, so the lock
// goes with a process that was killed, whose lobby and peer file stay in the folder.
bool owner_lives(const Instance& in, Identity owner) {
    if (owner == in.identity) return true;
    const std::string path = (std::filesystem::path(in.folder) / ("peer_" + hex(owner))).string();
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool lives = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) ::flock(fd, LOCK_UN);
        else lives = errno == EWOULDBLOCK;
    }
    ::close(fd);
    return lives;
}

// What a guest reads of a lobby but its members: its owner, member limit, kind and data.
std::string lobby_head(const Lobby& lobby) {
    std::ostringstream file;
    file << "owner " << hex(lobby.owner) << "\nlimit " << lobby.limit << "\nkind " << lobby.kind << "\n";
    for (const auto& kv : lobby.data) file << "data " << kv.first << "\t" << kv.second << "\n";
    return file.str();
}

// Written to a side file of the writer's own name and renamed over, so a reader in another process
// never sees half a lobby and nothing standing at either name is written through. The owner keeps
// what it wrote, for its hosting check.
bool store_lobby(Instance& in, Identity id, const Lobby& lobby) {
    const std::filesystem::path path = lobby_path(in, id);
    std::filesystem::path side = path;
    side += "." + hex(in.identity);
    std::string text = lobby_head(lobby);
    for (Identity m : lobby.members) text += "member " + hex(m) + "\n";
    if (!replace_shared_file(path.string(), side.string(), text, "lobby")) return false;
    if (lobby.owner == in.identity) in.owned[id] = std::move(text);
    return true;
}

std::string peer_file_path(const Instance& in) {
    return (std::filesystem::path(in.folder) / ("peer_" + hex(in.identity))).string();
}

// Writes the instance's peer file anew and holds the new file locked (the old lock goes).
bool write_peer_file(Instance& in) {
    const std::string path = peer_file_path(in);
    if (!replace_shared_file(path, path + ".new", std::to_string(in.port) + "\n", "peer file")) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
    if (in.lock_fd >= 0) ::close(in.lock_fd);
    in.lock_fd = fd;
    return true;
}

// What another process changed of the instance's peer file as a search reads it (the file its
// instance holds locked, naming its port), or null when nothing.
const char* peer_file_change(const Instance& in) {
    const std::string path = peer_file_path(in);
    struct stat held, at;
    if (in.lock_fd < 0 || ::fstat(in.lock_fd, &held) != 0) return "is not held locked by its instance";
    if (::lstat(path.c_str(), &at) != 0) return "is gone";
    if (!S_ISREG(at.st_mode) || at.st_ino != held.st_ino || at.st_dev != held.st_dev)
        return "is another file than the one its instance holds locked";
    std::string text;
    if (!read_shared_file(path, kSharedLineBytes, "peer file", &text)) return "cannot be read";
    std::istringstream file(text);
    int port = 0;
    return file >> port && port == in.port ? nullptr : "names another port";
}

bool clean_text(const char* text) { return text && !std::strpbrk(text, "\t\r\n"); }

void post(Instance& in, int32_t id, CallHandle call, bool io_failure, const void* payload, size_t size) {
    Posted p{id, call, io_failure, {}};
    p.payload.assign(static_cast<const uint8_t*>(payload), static_cast<const uint8_t*>(payload) + size);
    in.posted.push_back(std::move(p));
}

uint16_t published_port(Instance& in, Identity who, bool refresh) {
    if (auto r = in.routes.find(who); r != in.routes.end()) return r->second;
    if (!refresh) {
        auto it = in.ports.find(who);
        if (it != in.ports.end()) return it->second;
    }
    std::string text;
    if (!read_shared_file((std::filesystem::path(in.folder) / ("peer_" + hex(who))).string(), kSharedLineBytes,
                          "peer file", &text))
        return 0;
    std::istringstream file(text);
    int port = 0;
    if (!(file >> port) || port <= 0 || port > 65535) return 0;
    in.ports[who] = static_cast<uint16_t>(port);
    return static_cast<uint16_t>(port);
}

bool send_wire(Instance& in, Identity to, uint8_t channel, const void* data, uint32_t size) {
    const uint16_t port = published_port(in, to, false);
    if (port == 0) return false;
    uint8_t wire[kWireHeader + kMaxPacketBytes];
    std::memcpy(wire, &kWireMagic, 4);
    std::memcpy(wire + 4, &in.identity, 8);
    wire[12] = channel;
    std::memcpy(wire + kWireHeader, data, size);
    uint8_t address[kSocketAddressBytes];
    make_ipv4_address(address, 127, 0, 0, 1, port);
    int32_t sent = 0;
    const uint32_t code = udp_send_to(in.socket, address, wire, static_cast<int32_t>(kWireHeader + size), &sent);
    return code == kSocketOk || code == kSocketRetryLater;
}

void notify_members(Instance& in, const Lobby& lobby, Identity lobby_id, uint32_t flags) {
    MemberChange change{lobby_id, in.identity, flags};
    for (Identity m : lobby.members)
        if (m != in.identity) send_wire(in, m, kNoticeChannel, &change, sizeof(change));
}

void take_datagrams(Instance& in) {
    uint8_t wire[kWireHeader + kMaxPacketBytes + 1];
    for (;;) {
        uint8_t from[kSocketAddressBytes];
        int32_t got = 0;
        const uint32_t code = udp_receive_from(in.socket, wire, sizeof(wire), &got, from);
        if (code == kSocketNothingWaiting) break;
        if (code != kSocketOk) continue;
        uint32_t magic = 0;
        if (got < static_cast<int32_t>(kWireHeader) || got > static_cast<int32_t>(kWireHeader + kMaxPacketBytes) ||
            (std::memcpy(&magic, wire, 4), magic != kWireMagic)) {
            ++in.counts.dropped_malformed;
            continue;
        }
        Identity sender = 0;
        std::memcpy(&sender, wire + 4, 8);
        const uint8_t channel = wire[12];
        const uint16_t source = address_port(from);
        // The sender must come from its own published port (looked up again once on a mismatch,
        // in case it reopened).
        if (published_port(in, sender, false) != source && published_port(in, sender, true) != source) {
            ++in.counts.dropped_wrong_port;
            continue;
        }
        const uint8_t* body = wire + kWireHeader;
        const uint32_t size = static_cast<uint32_t>(got) - kWireHeader;
        if (channel == kNoticeChannel) {
            if (size != sizeof(MemberChange)) {
                ++in.counts.dropped_malformed;
                continue;
            }
            MemberChange change;
            std::memcpy(&change, body, sizeof(change));
            change.member = sender;  // a member reports only itself
            post(in, kCallbackMemberChange, 0, false, &change, sizeof(change));
            continue;
        }
        if (channel == kProbeChannel || channel == kAnswerChannel) {
            uint64_t number = 0;
            if (size != sizeof number) {
                ++in.counts.dropped_malformed;
                continue;
            }
            std::memcpy(&number, body, sizeof number);
            // A live instance answers every probe; a list takes the answers to its own.
            if (channel == kProbeChannel) {
                send_wire(in, sender, kAnswerChannel, &number, sizeof number);
            } else if (in.scan.call != 0 && number == in.scan.probe) {
                if (auto owner = in.scan.owners.find(sender); owner != in.scan.owners.end()) owner->second = true;
            }
            continue;
        }
        if (channel > 1) {
            ++in.counts.dropped_malformed;
            continue;
        }
        if (in.known_remotes.insert(sender).second) {
            SessionRequest request{sender};
            post(in, kCallbackSessionRequest, 0, false, &request, sizeof(request));
        }
        ++in.counts.received;
        in.channels[channel].push_back(Packet{sender, std::vector<uint8_t>(body, body + size)});
    }
}

bool compare(const std::string& have, const std::string& want, int32_t comparison) {
    char* e1 = nullptr;
    char* e2 = nullptr;
    const long long a = std::strtoll(have.c_str(), &e1, 10);
    const long long b = std::strtoll(want.c_str(), &e2, 10);
    int order;
    if (!have.empty() && !want.empty() && *e1 == '\0' && *e2 == '\0') order = a < b ? -1 : (a > b ? 1 : 0);
    else order = have.compare(want) < 0 ? -1 : (have.compare(want) > 0 ? 1 : 0);
    switch (comparison) {
        case -2: return order <= 0;
        case -1: return order < 0;
        case 1: return order > 0;
        case 2: return order >= 0;
        case 3: return order != 0;
        default: return order == 0;
    }
}

// Whether the lobby's document passes the list's rules: public, and through the filters.
bool lobby_passes(const std::string& text, const std::vector<Filter>& filters, Lobby* out) {
    if (!parse_lobby(text, out) || out->kind != kLobbyPublic) return false;
    for (const Filter& f : filters) {
        const std::string* have = out->find(f.key);
        if (!have || !compare(*have, f.value, f.comparison)) return false;
    }
    return true;
}

// Whether the identity is an instance of this process, which lives as long as the process does.
bool in_this_process(Identity id) {
    for (const Instance* i : g_instances)
        if (i->identity == id) return true;
    return false;
}

void list_lobby(Instance& in, Identity id, std::string&& text) {
    if (in.last_list.size() >= kMostListed) return;
    in.last_list.push_back(id);
    in.listed[id] = std::move(text);
}

// The list is built in three steps, each spread over the run_callbacks calls: the lobby files are
// read, kLobbiesPerStep at most a call; the owners in other processes of the lobbies that passed
// are asked, and the list waits for their answers (kProbeAnswerSeconds at most); the lobbies of
// the owners that answered are read again and listed, kLobbiesPerStep at most a call. A lobby is
// listed when it is public, passes the filters and its owner's instance lives: it holds its peer
// file locked (a killed one does not) and answers from its port (a process that only holds a file
// locked does not).
void continue_list(Instance& in) {
    Instance::ListScan& scan = in.scan;
    if (scan.call == 0) return;
    size_t reads = 0;
    for (; reads < kLobbiesPerStep && scan.next < scan.files.size(); ++reads) {
        const Identity id = scan.files[scan.next++];
        std::string text;
        Lobby lobby;
        if (!read_lobby_text(in, id, &text) || !lobby_passes(text, scan.filters, &lobby) ||
            !owner_lives(in, lobby.owner))
            continue;
        if (lobby.owner == in.identity || in_this_process(lobby.owner)) {
            list_lobby(in, id, std::move(text));
        } else {
            scan.passed.push_back(Instance::ListScan::Passed{id, lobby.owner});
            scan.owners.emplace(lobby.owner, false);
        }
    }
    if (scan.next < scan.files.size()) return;
    const auto now = std::chrono::steady_clock::now();
    const auto ask = [&](bool all) {
        for (const auto& [owner, answered] : scan.owners)
            if (all || !answered) send_wire(in, owner, kProbeChannel, &scan.probe, sizeof scan.probe);
        scan.asked = now;
    };
    if (!scan.owners.empty() && scan.probe == 0) {
        static std::mt19937_64 numbers{std::random_device{}()};
        while (scan.probe == 0) scan.probe = numbers();
        scan.until = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(kProbeAnswerSeconds));
        ask(true);
        return;
    }
    bool waiting = false;
    for (const auto& [owner, answered] : scan.owners) waiting = waiting || !answered;
    if (waiting && now < scan.until) {
        if (now - scan.asked >= std::chrono::duration<double>(kProbeAgainSeconds)) ask(false);
        return;
    }
    // The answers are in (or their time is up): the lobbies of the owners that answered are read
    // again, as they are now.
    while (scan.taken < scan.passed.size() && reads < kLobbiesPerStep) {
        const Instance::ListScan::Passed& p = scan.passed[scan.taken++];
        if (!scan.owners[p.owner]) {
            if (scan.silent++ == 0) scan.first_silent = lobby_path(in, p.lobby).string() + " of " + hex(p.owner);
            continue;
        }
        ++reads;
        std::string text;
        Lobby lobby;
        if (read_lobby_text(in, p.lobby, &text) && lobby_passes(text, scan.filters, &lobby) && lobby.owner == p.owner)
            list_lobby(in, p.lobby, std::move(text));
    }
    if (scan.taken < scan.passed.size()) return;
    if (scan.silent > 0 && !in.silent_owners_noted) {
        in.silent_owners_noted = true;
        note_shared_folder_problem("the peer folder " + in.folder + " holds lobbies whose owners keep their peer file "
                                   "locked but do not answer from its port within " +
                                   std::to_string(static_cast<int>(kProbeAnswerSeconds)) + " s (" +
                                   std::to_string(scan.silent) + " in a search, the first " + scan.first_silent +
                                   "); they are left out of the searches");
    }
    LobbyList result{static_cast<uint32_t>(in.last_list.size())};
    post(in, kResultLobbyList, scan.call, false, &result, sizeof(result));
    scan = Instance::ListScan{};
}

}  // namespace

std::recursive_mutex& sdk_lock() {
    static std::recursive_mutex lock;
    return lock;
}

Instance* current() { return g_current; }
void select(Instance* instance) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    g_current = instance;
}

Instance* open_instance(const std::string& folder, Identity identity, const std::string& name) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    uint16_t granted = 0;
    if (socket_startup(0x0202, &granted) != kSocketOk) return nullptr;
    auto* in = new Instance;
    in->folder = folder;
    in->identity = identity;
    in->name = name;
    uint8_t local[kSocketAddressBytes];
    make_ipv4_address(local, 127, 0, 0, 1, 0);
    uint8_t bound[kSocketAddressBytes];
    if (udp_open(local, &in->socket) != kSocketOk || udp_local_address(in->socket, bound) != kSocketOk) {
        if (in->socket) udp_close(in->socket);
        socket_cleanup();
        delete in;
        return nullptr;
    }
    in->port = address_port(bound);
    // The other processes find this identity by these two files: a folder they cannot be written
    // in (read-only, or no folder to create files in) opens nothing, whoever runs the process.
    // Both are written as a shared folder's files are (made anew and renamed over, so nothing
    // standing at their names is written through), and the peer file stays locked while the
    // instance lives: a search passes over the lobbies of an identity whose process is gone.
    const std::string name_file = (std::filesystem::path(folder) / ("name_" + hex(identity))).string();
    const bool written = write_peer_file(*in) && replace_shared_file(name_file, name_file + ".new", name + "\n", "name file");
    if (!written) {
        if (in->lock_fd >= 0) ::close(in->lock_fd);
        std::error_code error;
        std::filesystem::remove(peer_file_path(*in), error);
        udp_close(in->socket);
        socket_cleanup();
        delete in;
        return nullptr;
    }
    g_instances.push_back(in);
    g_current = in;
    return in;
}

void close_instance(Instance* instance) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    if (!instance) return;
    std::error_code error;
    std::filesystem::remove(peer_file_path(*instance), error);
    if (instance->lock_fd >= 0) ::close(instance->lock_fd);
    udp_close(instance->socket);
    socket_cleanup();
    for (size_t i = 0; i < g_instances.size(); ++i)
        if (g_instances[i] == instance) g_instances.erase(g_instances.begin() + static_cast<std::ptrdiff_t>(i));
    if (g_current == instance) g_current = nullptr;
    delete instance;
}

namespace {
Instance* g_started = nullptr;
}  // namespace

bool startup(const char* folder, Identity identity, const char* name) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    shutdown();
    std::error_code error;
    if (!folder || !*folder || identity == 0 || !std::filesystem::is_directory(folder, error)) return false;
    g_started = open_instance(folder, identity, name ? name : "");
    return g_started != nullptr;
}

void shutdown() {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    if (g_started) close_instance(g_started);
    g_started = nullptr;
}

bool loaded() { return g_current != nullptr; }
bool signed_on() { return g_current != nullptr && !g_current->signed_off; }

uint32_t request_ticket(void* buffer, uint32_t capacity, uint32_t* length) {
    std::lock_guard g(sdk_lock());
    Instance* in = g_current;
    if (!in || in->signed_off || !buffer || !length) return 0;
    in->ticket_requests += 1;
    std::string bytes = in->ticket;
    if (bytes.empty()) {
        // A stand-in ticket: the identity's bytes and a counter, never the same twice.
        bytes = "ticket:" + hex(in->identity) + ":" + std::to_string(in->next_ticket);
    }
    if (bytes.size() > capacity) return 0;
    std::memcpy(buffer, bytes.data(), bytes.size());
    *length = static_cast<uint32_t>(bytes.size());
    const uint32_t handle = in->next_ticket++;
    in->live_tickets.insert(handle);
    const TicketReady ready{handle, in->ticket_result};
    post(*in, kCallbackTicketReady, 0, false, &ready, sizeof(ready));
    return handle;
}

void cancel_ticket(uint32_t handle) {
    std::lock_guard g(sdk_lock());
    if (g_current) g_current->live_tickets.erase(handle);
}
Identity own_identity() { return g_current ? g_current->identity : 0; }
const char* own_name() { return g_current ? g_current->name.c_str() : ""; }

bool name_of(Identity who, char* out, size_t capacity) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    if (capacity == 0) return false;
    out[0] = '\0';
    if (!g_current) return false;
    std::string name;
    if (who == 0 || who == g_current->identity) {
        name = g_current->name;
    } else {
        std::string text;
        if (!read_shared_file((std::filesystem::path(g_current->folder) / ("name_" + hex(who))).string(),
                              kSharedLineBytes, "name file", &text))
            return false;
        std::istringstream file(text);
        if (!std::getline(file, name)) return false;
    }
    std::snprintf(out, capacity, "%s", name.c_str());
    return true;
}

void set_presence(const char* key, const char* value) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    if (!g_current) return;
    g_current->presence_key = key ? key : "";
    g_current->presence_value = value ? value : "";
}

bool send_packet(Identity to, const void* data, uint32_t size, int32_t send_kind, int32_t channel) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    (void)send_kind;
    Instance* in = g_current;
    if (!in || !data || size > kMaxPacketBytes || channel < 0 || channel > 1) return false;
    if (in->fail_sends) return false;
    if (!send_wire(*in, to, static_cast<uint8_t>(channel), data, size)) {
        SessionFailure failure{to, 1};
        post(*in, kCallbackSessionFailure, 0, false, &failure, sizeof(failure));
        return false;
    }
    in->known_remotes.insert(to);
    ++in->counts.sent;
    return true;
}

bool packet_available(uint32_t* out_size, int32_t channel) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    Instance* in = g_current;
    if (!in || channel < 0 || channel > 1) return false;
    take_datagrams(*in);
    if (in->channels[channel].empty()) return false;
    if (out_size) *out_size = static_cast<uint32_t>(in->channels[channel].front().bytes.size());
    return true;
}

bool read_packet(void* buffer, uint32_t capacity, uint32_t* out_size, Identity* out_sender, int32_t channel) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    Instance* in = g_current;
    if (!in || channel < 0 || channel > 1) return false;
    take_datagrams(*in);
    auto& queue = in->channels[channel];
    if (queue.empty()) return false;
    const Packet& p = queue.front();
    const uint32_t n = static_cast<uint32_t>(p.bytes.size()) < capacity ? static_cast<uint32_t>(p.bytes.size()) : capacity;
    std::memcpy(buffer, p.bytes.data(), n);
    if (out_size) *out_size = n;
    if (out_sender) *out_sender = p.sender;
    queue.pop_front();
    return true;
}

bool accept_session(Identity remote) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    if (!g_current) return false;
    g_current->known_remotes.insert(remote);
    return true;
}

bool close_channel(Identity remote, int32_t channel) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    Instance* in = g_current;
    if (!in || channel < 0 || channel > 1) return false;
    auto& queue = in->channels[channel];
    for (auto it = queue.begin(); it != queue.end();) it = it->sender == remote ? queue.erase(it) : it + 1;
    return true;
}

bool session_state(Identity remote, SessionStateRecord* out) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    Instance* in = g_current;
    if (!in || !out) return false;
    std::memset(out, 0, sizeof(*out));
    const uint16_t port = published_port(*in, remote, false);
    if (port == 0) return false;
    out->active = 1;
    out->remote_ip = 0x7F000001;
    out->remote_port = port;
    return true;
}

float local_location_age() {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    return g_current && g_current->has_location ? 0.0f : kLocationAgeUnknown;
}

bool local_location_text(char* out, size_t capacity) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    if (!out || capacity == 0) return false;
    out[0] = '\0';
    if (!g_current || !g_current->has_location) return false;
    const int n = std::snprintf(out, capacity, "loc:%d,%d", g_current->location.x, g_current->location.y);
    return n > 0 && static_cast<size_t>(n) < capacity;
}

bool parse_location(const char* text, NetworkLocation* out) {
    if (!text || !out || std::strncmp(text, "loc:", 4) != 0) return false;
    char* end = nullptr;
    const long x = std::strtol(text + 4, &end, 10);
    if (end == text + 4 || *end != ',') return false;
    const char* y_text = end + 1;
    const long y = std::strtol(y_text, &end, 10);
    if (end == y_text || *end != '\0' || x < -1000000 || x > 1000000 || y < -1000000 || y > 1000000) return false;
    *out = NetworkLocation{static_cast<int32_t>(x), static_cast<int32_t>(y)};
    return true;
}

int32_t estimate_round_trip_ms(const NetworkLocation& toward) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    if (!g_current || !g_current->has_location) return -1;
    const double dx = static_cast<double>(toward.x) - g_current->location.x;
    const double dy = static_cast<double>(toward.y) - g_current->location.y;
    return static_cast<int32_t>(std::lround(std::sqrt(dx * dx + dy * dy)));
}

void add_string_filter(const char* key, const char* value, int32_t comparison) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    if (g_current && key && value) g_current->filters.push_back(Filter{key, value, comparison});
}

void add_further_filter(int32_t argument) { (void)argument; }

CallHandle request_lobby_list() {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    Instance* in = g_current;
    if (!in) return 0;
    in->last_list.clear();
    in->listed.clear();
    const CallHandle call = g_next_call++;
    Instance::ListScan scan;
    scan.call = call;
    scan.filters.swap(in->filters);
    // The folder's names are read at once; the lobby files a step at a time (continue_list).
    std::error_code error;
    std::filesystem::directory_iterator entries(in->folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string file = entries->path().filename().string();
        uint64_t id = 0;
        if (file.rfind("lobby_", 0) == 0 && parse_hex(file.substr(6), &id)) scan.files.push_back(id);
    }
    if (error) {
        // A folder that became unusable (gone, or a file in its place): the list fails.
        note_shared_folder_problem("the peer folder " + in->folder + " cannot be listed (" + error.message() +
                                   "); the lobby search fails");
        in->scan = Instance::ListScan{};
        LobbyList result{0};
        post(*in, kResultLobbyList, call, true, &result, sizeof(result));
        return call;
    }
    in->scan = std::move(scan);
    continue_list(*in);
    return call;
}

Identity lobby_by_index(int32_t index) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    if (!g_current || index < 0 || index >= static_cast<int32_t>(g_current->last_list.size())) return 0;
    return g_current->last_list[static_cast<size_t>(index)];
}

CallHandle create_lobby(int32_t kind, int32_t member_limit) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    Instance* in = g_current;
    if (!in) return 0;
    const CallHandle call = g_next_call++;
    LobbyCreated result{in->create_result, 0};
    if (in->create_result == kLobbyCreateOk) {
        static std::mt19937_64 random{std::random_device{}()};
        Lobby lobby;
        lobby.owner = in->identity;
        lobby.limit = member_limit;
        lobby.kind = kind;
        lobby.members.push_back(in->identity);
        result.lobby = (random() & 0x00FFFFFFFFFFFFFFull) | 0x0100000000000000ull;
        if (!store_lobby(*in, result.lobby, lobby)) {
            post(*in, kResultLobbyCreated, call, true, &result, sizeof(result));
            return call;
        }
    }
    post(*in, kResultLobbyCreated, call, false, &result, sizeof(result));
    return call;
}

CallHandle join_lobby(Identity lobby_id) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    Instance* in = g_current;
    if (!in) return 0;
    const CallHandle call = g_next_call++;
    LobbyEntered result{lobby_id, kEnterSuccess};
    in->listed.erase(lobby_id);  // a lobby entered is read from its file from now on
    Lobby lobby;
    if (!load_lobby(*in, lobby_id, &lobby)) {
        result.response = kEnterDoesNotExist;
        post(*in, kResultLobbyEntered, call, true, &result, sizeof(result));
        return call;
    }
    bool member = false;
    for (Identity m : lobby.members) member = member || m == in->identity;
    if (!member && static_cast<int32_t>(lobby.members.size()) >= lobby.limit) {
        result.response = kEnterFull;
    } else if (!member) {
        lobby.members.push_back(in->identity);
        store_lobby(*in, lobby_id, lobby);
        notify_members(*in, lobby, lobby_id, kMemberEntered);
    }
    post(*in, kResultLobbyEntered, call, false, &result, sizeof(result));
    return call;
}

void leave_lobby(Identity lobby_id) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    if (g_current) g_current->listed.erase(lobby_id);
    Instance* in = g_current;
    Lobby lobby;
    if (!in || !load_lobby(*in, lobby_id, &lobby)) return;
    notify_members(*in, lobby, lobby_id, kMemberLeft);
    if (lobby.owner == in->identity) {
        std::error_code error;
        std::filesystem::remove(lobby_path(*in, lobby_id), error);
        in->owned.erase(lobby_id);
        return;
    }
    for (size_t i = 0; i < lobby.members.size(); ++i)
        if (lobby.members[i] == in->identity) lobby.members.erase(lobby.members.begin() + static_cast<std::ptrdiff_t>(i));
    store_lobby(*in, lobby_id, lobby);
}

bool lobby_data(Identity lobby_id, const char* key, char* out, size_t capacity) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    if (!out || capacity == 0) return false;
    out[0] = '\0';
    Lobby lobby;
    if (!g_current || !key || !known_lobby(*g_current, lobby_id, &lobby)) return false;
    if (const std::string* value = lobby.find(key)) std::snprintf(out, capacity, "%s", value->c_str());
    return true;
}

bool set_lobby_data(Identity lobby_id, const char* key, const char* value) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    if (g_current) g_current->listed.erase(lobby_id);
    Lobby lobby;
    if (!g_current || !clean_text(key) || !clean_text(value) || !*key || !load_lobby(*g_current, lobby_id, &lobby) ||
        lobby.owner != g_current->identity)
        return false;
    bool found = false;
    for (auto& kv : lobby.data)
        if (kv.first == key) kv.second = value, found = true;
    if (!found) lobby.data.emplace_back(key, value);
    return store_lobby(*g_current, lobby_id, lobby);
}

bool set_lobby_kind(Identity lobby_id, int32_t kind) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    if (g_current) g_current->listed.erase(lobby_id);
    Lobby lobby;
    if (!g_current || !load_lobby(*g_current, lobby_id, &lobby) || lobby.owner != g_current->identity) return false;
    lobby.kind = kind;
    return store_lobby(*g_current, lobby_id, lobby);
}

HostingCheck check_hosting(Identity lobby_id) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    Instance* in = g_current;
    if (!in) return HostingCheck::kLost;
    const auto kept_text = in->owned.find(lobby_id);
    Lobby kept;
    if (kept_text == in->owned.end() || !parse_lobby(kept_text->second, &kept)) return HostingCheck::kLost;
    HostingCheck result = HostingCheck::kKept;
    const std::string path = lobby_path(*in, lobby_id).string();
    std::string text;
    Lobby found;
    const bool read = read_lobby_text(*in, lobby_id, &text) && parse_lobby(text, &found);
    if (!read || lobby_head(found) != lobby_head(kept)) {
        const char* how = !read                        ? "it cannot be read as a lobby"
                          : found.owner != kept.owner  ? "it names another owner"
                          : found.kind != kept.kind    ? "it is of another kind"
                          : found.limit != kept.limit  ? "it holds another member limit"
                                                       : "its data differ";
        // The members are the guests' to change: those of a lobby still of this owner are kept.
        if (read && found.owner == kept.owner) kept.members = found.members;
        note_shared_folder_problem("the lobby " + path + " was changed by another process (" + how +
                                   ", not as its host wrote it); its host writes it again");
        if (!store_lobby(*in, lobby_id, kept)) return HostingCheck::kLost;
        result = HostingCheck::kWrittenAgain;
    }
    if (const char* how = peer_file_change(*in)) {
        note_shared_folder_problem("the peer file " + peer_file_path(*in) + " " + how +
                                   " (a search takes its lobbies for those of an instance that is gone); it is "
                                   "written again and locked");
        if (!write_peer_file(*in)) return HostingCheck::kLost;
        result = HostingCheck::kWrittenAgain;
    }
    return result;
}

int32_t lobby_members(Identity lobby_id, Identity* out, int32_t capacity) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    Lobby lobby;
    if (!g_current || !load_lobby(*g_current, lobby_id, &lobby)) return 0;
    for (size_t i = 0; out && capacity > 0 && i < lobby.members.size() && i < static_cast<size_t>(capacity); ++i)
        out[i] = lobby.members[i];
    return static_cast<int32_t>(lobby.members.size());
}

bool remove_lobby_members(Identity lobby_id, const Identity* members, int32_t count) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    Instance* in = g_current;
    if (!in || !members || count < 0) return false;
    in->listed.erase(lobby_id);
    const auto kept_text = in->owned.find(lobby_id);
    Lobby kept, found;
    if (kept_text == in->owned.end() || !parse_lobby(kept_text->second, &kept) || !load_lobby(*in, lobby_id, &found) ||
        lobby_head(found) != lobby_head(kept))
        return false;
    const auto gone = [&](Identity m) {
        return m != in->identity && std::find(members, members + count, m) != members + count;
    };
    const auto end = std::remove_if(found.members.begin(), found.members.end(), gone);
    if (end == found.members.end()) return true;
    found.members.erase(end, found.members.end());
    return store_lobby(*in, lobby_id, found);
}

Identity lobby_owner(Identity lobby_id) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    Lobby lobby;
    if (!g_current || !known_lobby(*g_current, lobby_id, &lobby)) return 0;
    return lobby.owner;
}

int32_t lobby_member_count(Identity lobby_id) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    Lobby lobby;
    if (!g_current || !known_lobby(*g_current, lobby_id, &lobby)) return 0;
    return static_cast<int32_t>(lobby.members.size());
}

uint64_t register_callback(int32_t id, void* context, Handler handler) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    if (!g_current || !handler) return 0;
    const uint64_t token = g_next_token++;
    g_current->registrations[token] = HandlerRegistration{id, 0, context, handler};
    return token;
}

uint64_t register_call_result(CallHandle call, int32_t id, void* context, Handler handler) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    if (!g_current || !handler || call == 0) return 0;
    const uint64_t token = g_next_token++;
    g_current->registrations[token] = HandlerRegistration{id, call, context, handler};
    return token;
}

void unregister(uint64_t token) {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    for (Instance* in : g_instances) in->registrations.erase(token);
}

void run_callbacks() {
    std::lock_guard<std::recursive_mutex> hold(sdk_lock());
    Instance* in = g_current;
    if (!in) return;
    take_datagrams(*in);
    continue_list(*in);
    std::deque<Posted> batch;
    batch.swap(in->posted);
    for (const Posted& p : batch) {
        // Handlers may register and unregister, so each match is looked up afresh.
        std::vector<uint64_t> tokens;
        for (const auto& [token, r] : in->registrations)
            if (r.id == p.id && r.call == p.call) tokens.push_back(token);
        for (uint64_t token : tokens) {
            auto it = in->registrations.find(token);
            if (it == in->registrations.end()) continue;
            const HandlerRegistration r = it->second;
            if (p.call != 0) in->registrations.erase(it);  // a call result is delivered once
            r.handler(r.context, p.id, p.payload.data(), p.io_failure);
        }
    }
}

int32_t friend_count(int32_t) {
    std::lock_guard g(sdk_lock());
    return g_current ? static_cast<int32_t>(g_current->friends.size()) : 0;
}

Identity friend_by_index(int32_t index, int32_t) {
    std::lock_guard g(sdk_lock());
    if (!g_current || index < 0 || static_cast<size_t>(index) >= g_current->friends.size()) return 0;
    return g_current->friends[static_cast<size_t>(index)];
}

bool request_current_stats() {
    std::lock_guard g(sdk_lock());
    Instance* in = g_current;
    if (!in || in->signed_off) return false;
    const StatsReceived received{kGameIdentity, in->stats_result};
    in->stats_received = in->stats_result == 1;
    post(*in, kCallbackStatsReceived, 0, false, &received, sizeof(received));
    return true;
}

bool get_achievement(const char* name, bool* achieved) {
    std::lock_guard g(sdk_lock());
    Instance* in = g_current;
    if (!in || !in->stats_received || !name || !achieved) return false;
    auto it = in->achievements.find(name);
    if (it == in->achievements.end()) return false;
    *achieved = it->second;
    return true;
}

bool set_achievement(const char* name) {
    std::lock_guard g(sdk_lock());
    Instance* in = g_current;
    if (!in || !in->stats_received || !name) return false;
    auto it = in->achievements.find(name);
    if (it == in->achievements.end()) return false;
    it->second = true;
    return true;
}

bool indicate_achievement_progress(const char* name, uint32_t current, uint32_t maximum) {
    std::lock_guard g(sdk_lock());
    Instance* in = g_current;
    if (!in || !in->stats_received || !name) return false;
    in->progress_reports.push_back(std::string(name) + " " + std::to_string(current) + "/" + std::to_string(maximum));
    return true;
}

bool store_stats() {
    std::lock_guard g(sdk_lock());
    if (!g_current || !g_current->stats_received) return false;
    g_current->stores += 1;
    return true;
}

bool reset_all_stats(bool achievements_too) {
    std::lock_guard g(sdk_lock());
    if (!g_current) return false;
    g_current->resets += 1;
    if (achievements_too)
        for (auto& [name, achieved] : g_current->achievements) achieved = false;
    return true;
}

void open_invite_dialog(Identity) {
    std::lock_guard g(sdk_lock());
    if (g_current) g_current->invite_dialogs += 1;
}

bool invite_to_lobby(Identity, Identity target, const char* connect_text) {
    std::lock_guard g(sdk_lock());
    if (!g_current || target == 0 || !connect_text) return false;
    g_current->invitations.emplace_back(target, connect_text);
    return true;
}

}  // namespace host::peersdk
