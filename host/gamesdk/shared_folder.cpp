#include "host/gamesdk/shared_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>

#include "host/os/files.h"

namespace host::gamesdk {

namespace {

struct Problems {
    std::mutex lock;
    std::set<std::string> noted;
    std::deque<std::string> waiting;
};

Problems& problems() {
    static Problems p;
    return p;
}

// Texts noted at most: a folder of many bad files says the first of them.
constexpr size_t kMostProblems = 64;

}  // namespace

void note_shared_folder_problem(const std::string& text) {
    Problems& p = problems();
    std::lock_guard g(p.lock);
    if (p.noted.size() >= kMostProblems || !p.noted.insert(text).second) return;
    p.waiting.push_back(text);
}

bool take_shared_folder_problem(std::string* out) {
    Problems& p = problems();
    std::lock_guard g(p.lock);
    if (p.waiting.empty()) return false;
    *out = std::move(p.waiting.front());
    p.waiting.pop_front();
    return true;
}

bool read_shared_file(const std::string& path, int64_t max_bytes, const char* what, std::string* out) {
    out->clear();
    if (host::file_read_whole(path.c_str(), max_bytes, out)) return true;
    out->clear();
    const OpenFailure failure = last_open_failure();
    if (failure.error == 0 || open_failure_is_missing(failure)) return false;
    char why[160];
    describe_open_failure(failure, why, sizeof why);
    note_shared_folder_problem("the " + std::string(what) + " " + path + " " + why + "; it is left out");
    return false;
}

bool replace_shared_file(const std::string& path, const std::string& side, const std::string& text, const char* what) {
    const std::string named = "the " + std::string(what) + " ";
    struct stat st;
    if (lstat(side.c_str(), &st) == 0) {
        // Removing a link removes that name alone: the file it names keeps its bytes.
        const char* kind = planted_kind(side.c_str());
        if (unlink(side.c_str()) != 0) {
            note_shared_folder_problem(named + path + "'s side file " + side + " is " + (kind ? kind : "a file") +
                                       " that cannot be removed; the " + what + " cannot be written");
            return false;
        }
        if (kind)
            note_shared_folder_problem(named + path + "'s side file " + side + " was " + kind +
                                       "; it was removed, never written through, and the side file made anew");
    }
    File* file = file_open(side.c_str(), FileAccess::write, FileCreate::create_new);
    if (!file) {
        if (last_open_failure().error == kErrorAlreadyExists)
            note_shared_folder_problem(named + path + "'s side file " + side +
                                       " was made again by another process as it was written; the " + what +
                                       " is not written");
        return false;
    }
    size_t at = 0;
    bool ok = true;
    while (ok && at < text.size()) {
        uint32_t put = 0;
        const size_t n = std::min<size_t>(text.size() - at, 1u << 20);
        ok = file_write(file, text.data() + at, static_cast<uint32_t>(n), &put) && put > 0;
        at += put;
    }
    file_close(file);
    // A rename replaces the name it moves over, whatever stands there: never what a link names.
    const char* kind = ok ? planted_kind(path.c_str()) : nullptr;
    const bool moved = ok && std::rename(side.c_str(), path.c_str()) == 0;
    if (!moved) unlink(side.c_str());
    if (kind)
        note_shared_folder_problem(named + path + (moved ? " was " : " is ") + kind +
                                   (moved ? "; it was replaced, never written through" : "; it cannot be written"));
    return moved;
}

}  // namespace host::gamesdk
