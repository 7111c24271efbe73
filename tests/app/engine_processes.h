#pragma once
// EngineProcess processes a test runs beside itself (a second engine an online test meets, a host the
// reachability walk searches for): spawned in the background with their output in files of the
// test's folder, waited for by what they print, and killed when the test ends.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "tests/app/engine_program.h"

// Lines the scripts of meeting engines share, spliced between their raw strings: say(key, text)
// prints "<role>: <text>" (the script's `role` names the engine) the first time its key is said,
// at once, so that the test reads each event once as it comes.
#define SAY_ONCE_LUA                      \
    "local said = {}\n"                   \
    "local function say(key, text)\n"     \
    "    if said[key] then return end\n"  \
    "    said[key] = true\n"              \
    "    print(role .. \": \" .. text)\n" \
    "    io.stdout:flush()\n"             \
    "end\n"

// A loopback socket of the type bound to the port (0: one the kernel picks), its number in *out;
// -1 when it cannot be had.
inline int bound_loopback_socket(int type, uint16_t port, uint16_t* out = nullptr) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    socklen_t n = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
        close(fd);
        return -1;
    }
    if (out) *out = ntohs(a.sin_port);
    return fd;
}

// A loopback port nothing listens on, and that no other test process is handed while this one
// runs. The kernel picks a free number of the type; the same number of the other type is then
// bound by this process for the rest of its life, and a number another test process holds that
// way is passed over. Test processes run side by side, and a number one had learned and closed
// could be handed to the next: the engines of two tests then met on one port and joined each
// other's sessions.
inline uint16_t free_port(int type = SOCK_STREAM) {
    const int other = type == SOCK_STREAM ? SOCK_DGRAM : SOCK_STREAM;
    for (int attempt = 0; attempt < 256; ++attempt) {
        uint16_t port = 0;
        const int probe = bound_loopback_socket(type, 0, &port);
        if (probe < 0) break;
        close(probe);
        const int hold = bound_loopback_socket(other, port);
        if (hold >= 0) {
            static std::vector<int> held;  // closed when the process ends
            held.push_back(hold);
            return port;
        }
    }
    ADD_FAILURE() << "no loopback port could be had";
    return 0;
}

// An engine process running in the background; its output goes to files of the test's folder.
// One still running when the test ends (it failed) is killed.
struct EngineProcess {
    pid_t pid = -1;
    std::string out, err;
    std::string output() const { return read_file(out); }
    EngineProcess() = default;
    EngineProcess(EngineProcess&& o) noexcept : pid(std::exchange(o.pid, -1)), out(std::move(o.out)), err(std::move(o.err)) {}
    EngineProcess& operator=(EngineProcess&& o) noexcept {
        end();
        pid = std::exchange(o.pid, -1);
        out = std::move(o.out);
        err = std::move(o.err);
        return *this;
    }
    ~EngineProcess() { end(); }
    void end() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

inline EngineProcess spawn(const std::string& folder, const std::string& name, const std::vector<std::string>& args) {
    EngineProcess e;
    e.out = folder + "/" + name + ".out";
    e.err = folder + "/" + name + ".err";
    e.pid = fork();
    if (e.pid == 0) {
        const int o = open(e.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int x = open(e.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(x, 2);
        exec_program(kEngineExecutable, args);
    }
    return e;
}

// The settings an engine meeting others over sockets on loopback adds to its own: its port (the
// host's `host_port`, a free one for a guest) and player name, and for a guest the host address it
// asks to join (at `join_port`, by default the host's).
inline std::string loopback_member_settings(bool host, uint16_t host_port, const std::string& player,
                                            uint16_t join_port = 0) {
    std::string lines = "online.port = " + std::to_string(host ? host_port : free_port(SOCK_DGRAM)) +
                        "\nonline.player_name = " + player + "\n";
    if (!host) lines += "online.join_address = 127.0.0.1:" + std::to_string(join_port ? join_port : host_port) + "\n";
    return lines;
}

// The settings that make an engine meet others over `transport`: none for sockets (the default),
// else the platform's, naming the folder <folder>/<transport> (made here) that every engine of the
// test shares.
inline std::string session_transport_settings(const std::string& folder, const std::string& transport) {
    if (transport == "sockets") return "";
    const std::string shared = folder + "/" + transport;
    mkdir(shared.c_str(), 0755);
    const char* key = transport == "peer_platform" ? "online.peer_folder" : "online.task_folder";
    return "online.transport = " + transport + "\n" + key + " = " + shared + "\n";
}

// Starts an engine on a profile of its own, folder/<name>, whose settings file holds `settings`:
// `--frames 100000 --profile <profile>` and then `words` (the script and its arguments).
inline EngineProcess spawn_with_profile(const std::string& folder, const std::string& name, const std::string& settings,
                                        const std::vector<std::string>& words) {
    const std::string profile = folder + "/" + name;
    mkdir(profile.c_str(), 0755);
    write_file(profile + "/settings.cfg", settings);
    std::vector<std::string> args{"--frames", "100000", "--profile", profile};
    args.insert(args.end(), words.begin(), words.end());
    return spawn(folder, name, args);
}

// Waits until the file holds the text (polling; bounded so a broken run fails instead of hanging).
inline bool wait_for_file_text(const std::string& path, const std::string& text, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (read_file(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}
// The same for what the process printed on standard output, or on standard error.
inline bool wait_for_text(const EngineProcess& e, const std::string& text, int seconds = 60) {
    return wait_for_file_text(e.out, text, seconds);
}
inline bool wait_for_error_text(const EngineProcess& e, const std::string& text, int seconds = 60) {
    return wait_for_file_text(e.err, text, seconds);
}

// The exit status once the process has ended (-1 when it did not within the bound).
inline int wait_exit(EngineProcess& e, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(e.pid, &status, WNOHANG) == e.pid) {
            e.pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}
