// The loopback ports the engine-run tests hand their engines: test processes run side by side, and
// none is handed a number another live one was handed, while the number stays free for its own
// kind of socket.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <vector>

#include "tests/app/engine_processes.h"

namespace {

// True when a loopback socket of the type binds on the port.
bool binds(int type, uint16_t port) {
    const int fd = bound_loopback_socket(type, port);
    if (fd >= 0) close(fd);
    return fd >= 0;
}

// Six processes take 150 numbers each, of both types, and stay until all have taken theirs: were
// a number learned and then let go, about fourteen of the 900 would be handed twice. Each number is
// free for its own type when it is handed: no other process's probe holds it, even for a moment.
TEST(LoopbackPorts, ProcessesRunningSideBySideAreNeverHandedOneNumber) {
    constexpr int kProcesses = 6, kEach = 150;
    int results[2], release[2];
    ASSERT_EQ(pipe(results), 0);
    ASSERT_EQ(pipe(release), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(results[0]);
            close(release[1]);
            for (int i = 0; i < kEach; ++i) {
                const int type = i % 2 ? SOCK_STREAM : SOCK_DGRAM;
                const uint16_t port = free_port(type);
                // 0 is no port; the top bit says that the number was not free for its own type.
                const uint32_t word = port == 0 ? 0 : (binds(type, port) ? port : port | 0x10000u);
                if (write(results[1], &word, sizeof word) != sizeof word) _exit(2);
            }
            char byte;
            while (read(release[0], &byte, 1) > 0) {
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    close(results[1]);
    close(release[0]);
    std::multiset<uint32_t> ports;
    uint32_t word = 0;
    while (ports.size() < kProcesses * kEach && read(results[0], &word, sizeof word) == sizeof word) ports.insert(word);
    close(release[1]);  // every child has taken its numbers: they may go
    close(results[0]);
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(ports.size(), static_cast<size_t>(kProcesses * kEach));
    EXPECT_EQ(ports.count(0), 0u);
    int twice = 0, not_free = 0;
    for (uint32_t w : std::set<uint32_t>(ports.begin(), ports.end())) {
        if (ports.count(w) > 1) ++twice;
        if (w & 0x10000u) ++not_free;
    }
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(not_free, 0);
}

}  // namespace
