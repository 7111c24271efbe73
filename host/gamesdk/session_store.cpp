// The shared session store of the SDK stand-in: the multiplayer sessions of every process that
// opened the same folder. Each session is one file (all its texts in hexadecimal, so no text can
// break a line); a call that touches sessions holds the folder's lock file for its length, reads
// the folder first and writes the sessions it changed back (to a side file renamed over the
// session's, so a reader that ignores the lock still never sees half a session).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "host/core/hex_text.h"
#include "host/gamesdk/gamesdk_hooks.h"
#include "host/gamesdk/shared_folder.h"
#include "host/gamesdk/task_queue.h"
#include "host/thread/thread.h"

namespace host::gamesdk {

namespace {

constexpr const char* kSessionFilePrefix = "session_";
constexpr const char* kLockFileName = "sessions.lock";
// How long a call waits for the folder's lock: its holder reads and writes a few bounded files,
// so one that holds it longer holds it for good (a process stopped, or one not of ours).
constexpr uint32_t kLockWaitMs = 500;
constexpr uint32_t kLockRetryMs = 2;

// A text as hexadecimal, "-" when empty (so every field is one word of the file).
std::string to_hex(const std::string& bytes) { return bytes.empty() ? "-" : host::hex_text(bytes.data(), bytes.size()); }
bool from_hex(const std::string& text, std::string* out) {
    if (text != "-") return host::read_hex_text(text, out);
    out->clear();
    return true;
}

bool parse_user(const std::string& text, UserId* out) {
    if (text.empty() || text.size() > 16) return false;
    char* end = nullptr;
    *out = std::strtoull(text.c_str(), &end, 16);
    return end && *end == '\0';
}

std::string user_text(UserId id) {
    char text[17];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(id));
    return text;
}

void copy_field(char* field, size_t capacity, const std::string& text) {
    std::memset(field, 0, capacity);
    std::memcpy(field, text.data(), std::min(text.size(), capacity - 1));
}

std::string field_text(const char* field, size_t capacity) { return std::string(field, strnlen(field, capacity)); }

// A session file; false (the file is left out) when any line is malformed.
bool load_record(const std::filesystem::path& path, SessionRecord* out) {
    std::string text;
    if (!read_shared_file(path.string(), kSharedDocumentBytes, "session document", &text)) return false;
    std::istringstream file(text);
    std::string line;
    bool have_reference = false;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string word, a, b, c;
        words >> word;
        std::string x, y, z;
        UserId user = 0;
        if (word == "reference") {
            if (!(words >> a >> b >> c) || !from_hex(a, &x) || !from_hex(b, &y) || !from_hex(c, &z)) return false;
            copy_field(out->reference.scid, sizeof out->reference.scid, x);
            copy_field(out->reference.template_name, sizeof out->reference.template_name, y);
            copy_field(out->reference.name, sizeof out->reference.name, z);
            have_reference = true;
        } else if (word == "change") {
            if (!(words >> out->change_number)) return false;
        } else if (word == "member") {
            if (!(words >> a) || !from_hex(a, &x)) return false;
            out->members.push_back(x);
        } else if (word == "properties") {
            if (!(words >> a >> b) || !parse_user(a, &user) || !from_hex(b, &x)) return false;
            out->properties[user] = x;
        } else if (word == "joined" || word == "left") {
            if (!(words >> a) || !parse_user(a, &user)) return false;
            (word == "joined" ? out->joined : out->left).push_back(user);
        } else if (word == "device") {
            if (!(words >> a) || !from_hex(a, &x)) return false;
            out->host_device = x;
        } else if (word == "options") {
            if (!(words >> out->option_a >> out->option_b)) return false;
        } else if (!word.empty()) {
            return false;
        }
    }
    return have_reference;
}

bool store_record(const std::filesystem::path& folder, const std::string& name, const SessionRecord& r) {
    const std::filesystem::path path = folder / (kSessionFilePrefix + to_hex(name));
    std::filesystem::path side = path;
    side += ".new";
    std::ostringstream file;
    file << "reference " << to_hex(field_text(r.reference.scid, sizeof r.reference.scid)) << ' '
         << to_hex(field_text(r.reference.template_name, sizeof r.reference.template_name)) << ' '
         << to_hex(field_text(r.reference.name, sizeof r.reference.name)) << "\nchange " << r.change_number << "\n";
    for (const std::string& m : r.members) file << "member " << to_hex(m) << "\n";
    for (const auto& [user, text] : r.properties) file << "properties " << user_text(user) << ' ' << to_hex(text) << "\n";
    for (UserId j : r.joined) file << "joined " << user_text(j) << "\n";
    for (UserId l : r.left) file << "left " << user_text(l) << "\n";
    file << "device " << to_hex(r.host_device) << "\noptions " << r.option_a << ' ' << r.option_b << "\n";
    return replace_shared_file(path.string(), side.string(), file.str(), "session document");
}

// The folder's lock, waited for kLockWaitMs at most.
bool take_store_lock(const Universe& u) {
    for (uint32_t waited = 0;; waited += kLockRetryMs) {
        if (flock(u.store_lock, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK || waited >= kLockWaitMs) break;
        host::sleep_ms(kLockRetryMs);
    }
    note_shared_folder_problem("the session folder " + u.store_folder + " stayed locked (" + kLockFileName + ") for " +
                               std::to_string(kLockWaitMs) + " ms; the session calls that waited for it fail");
    return false;
}

}  // namespace

SharedSessions::SharedSessions(Universe& u, const std::string* only) : u_(u) { open(only, nullptr); }

SharedSessions::SharedSessions(Universe& u, const std::function<void(const SessionRecord&)>& each) : u_(u) {
    if (u.store_folder.empty() || u.store_lock < 0) {
        for (const auto& [name, record] : u.sessions) each(record);
        return;
    }
    open(nullptr, &each);
}

void SharedSessions::open(const std::string* only, const std::function<void(const SessionRecord&)>* each) {
    Universe& u = u_;
    if (u.store_folder.empty() || u.store_lock < 0) return;
    if (!take_store_lock(u)) {
        status_ = kErrorAccessDenied;
        return;
    }
    active_ = true;
    u.sessions.clear();
    const std::filesystem::path folder(u.store_folder);
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        // The folder went (or a file stands in its place): no call can be served from it.
        note_shared_folder_problem("the session folder " + u.store_folder +
                                   " is no longer a folder; the session calls fail");
        status_ = kErrorAccessDenied;
        return;
    }
    // A call about one session reads that session's file alone; a search reads the folder once.
    if (only) {
        SessionRecord record;
        if (load_record(folder / (kSessionFilePrefix + to_hex(*only)), &record) &&
            field_text(record.reference.name, sizeof record.reference.name) == *only)
            u.sessions[*only] = std::move(record);
        return;
    }
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string file = entries->path().filename().string();
        if (file.rfind(kSessionFilePrefix, 0) != 0 || entries->path().has_extension()) continue;
        SessionRecord record;
        if (!load_record(entries->path(), &record)) continue;
        if (each) (*each)(record);
        else u.sessions[field_text(record.reference.name, sizeof record.reference.name)] = std::move(record);
    }
    if (error) status_ = kErrorAccessDenied;
}

HResult SharedSessions::commit() {
    if (failed(status_)) return status_;
    if (!active_) return kOk;
    HResult result = kOk;
    for (const std::string& name : changed_) {
        auto it = u_.sessions.find(name);
        if (it != u_.sessions.end() && !store_record(u_.store_folder, name, it->second)) result = kErrorAccessDenied;
    }
    changed_.clear();
    return result;
}

SharedSessions::~SharedSessions() {
    if (!active_) return;
    if (succeeded(status_)) commit();
    flock(u_.store_lock, LOCK_UN);
}

HResult open_session_store(const char* folder, UserId user, const char* name) {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    close_session_store_locked(u);
    std::error_code error;
    if (!folder || !*folder || user == 0 || !std::filesystem::is_directory(folder, error)) return kErrorInvalidArg;
    const std::string lock_path = (std::filesystem::path(folder) / kLockFileName).string();
    // Never waits at the open (a FIFO under the lock's name) and takes a regular file only.
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0644);
    if (fd < 0) return kErrorAccessDenied;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        note_shared_folder_problem("the session folder's lock " + lock_path + " is no regular file; the store is not opened");
        return kErrorAccessDenied;
    }
    u.store_folder = folder;
    u.store_lock = fd;
    u.store_user = user;
    u.sessions.clear();
    UserRecord& record = u.users[user];
    record.name = name ? name : "";
    record.info_known = true;
    record.state = 0;
    return kOk;
}

void close_session_store_locked(Universe& u) {
    if (u.store_lock >= 0) ::close(u.store_lock);
    if (u.store_user != 0) u.users.erase(u.store_user);
    u.store_lock = -1;
    u.store_folder.clear();
    u.store_user = 0;
    u.sessions.clear();
}

void close_session_store() {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    close_session_store_locked(u);
}

UserId session_store_user() {
    Universe& u = universe();
    std::lock_guard g(u.lock);
    return u.store_user;
}

}  // namespace host::gamesdk
