/*
 * Gives the engine files, folders, searches and the user's data folder over POSIX calls, turning
 * errno into the platform's error codes. The last error and the details of a failed open are kept
 * per thread, so a caller asks for them on the thread that made the call. Opening accepts regular
 * files only and hands out a File that reads, writes and finally goes to file_close. A fault plan
 * shared by the process can make opens, reads, writes and moves fail on purpose; each File takes
 * its own copy when it is opened.
 */
#include "host/os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "host/os/os_hooks.h"
#include "host/os/utf16.h"
#include "host/thread/thread_hold.h"

namespace host {

namespace {

// Successful opens, reads and writes reset this to 0. Other calls, such as file_delete, leave the
// old value on success, so it means something only after a failure.
thread_local uint32_t t_last_error = 0;
// Cleared at the start of each file_open and filled by refuse_open, so it describes the latest
// open of this thread.
thread_local OpenFailure t_open_failure;

// Has no answer for symbolic links: file_open reports a link that leads nowhere itself.
NodeKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return NodeKind::regular;
    if (S_ISDIR(mode)) return NodeKind::directory;
    if (S_ISFIFO(mode)) return NodeKind::fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return NodeKind::device;
    if (S_ISSOCK(mode)) return NodeKind::socket;
    return NodeKind::other;
}

// Fails the open in progress: the error number and what the failure report says of it.
File* refuse_open(uint32_t error, NodeKind kind, int64_t size = -1, int64_t bound = -1) {
    t_last_error = error;
    t_open_failure = OpenFailure{error, kind, size, bound};
    return nullptr;
}

// Several errno values share one code, so the exact cause can't be recovered from the result.
// Values not listed, EIO among them, become kErrorWriteFault.
uint32_t error_from_errno(int e) {
    switch (e) {
        case 0: return kErrorSuccess;
        case ENOENT: return kErrorFileNotFound;
        case ENOTDIR: return kErrorPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return kErrorAccessDeniedCode;
        case EMFILE:
        case ENFILE: return kErrorTooManyOpenFiles;
        case EBADF: return kErrorInvalidHandleCode;
        case ENOMEM: return kErrorNotEnoughMemory;
        case ENOSPC:
        case EDQUOT: return kErrorDiskFull;
        case EEXIST: return kErrorAlreadyExists;
        case ENOTEMPTY: return kErrorDirNotEmpty;
        case ENAMETOOLONG: return kErrorFilenameTooLong;
        case EINVAL: return kErrorInvalidName;
        default: return kErrorWriteFault;
    }
}

void fail_errno() { t_last_error = error_from_errno(errno); }

// Both locks are taken by the file workers that a run ended without the script still needs (the
// journal's save): the frame loop's thread is not held with one (thread_hold.h).
std::mutex g_plan_mutex;
os_hooks::FileFaultPlan g_plan = {{0}, -1, -1, kErrorAccessDeniedCode, -1, 0, -1, 0, -1};
// Worked out by set_plan and not cleared when an open fault has fired, so the limits of the same
// plan go on applying to files opened later.
bool g_plan_armed = false;

// An empty match fits every path; otherwise it may stand anywhere in the path, so "save" fits both
// "/saves/a.dat" and "/tmp/save.tmp".
bool plan_matches(const os_hooks::FileFaultPlan& plan, const char* path) {
    return plan.match[0] == 0 || std::strstr(path, plan.match) != nullptr;
}

std::mutex g_profile_mutex;
std::string g_profile_override;

}  // namespace

namespace os_hooks {

// Copies the plan out whether or not it is armed; only the return value tells if it applies.
bool current_plan(FileFaultPlan* out) {
    HeldOffLock lock(g_plan_mutex);
    *out = g_plan;
    return g_plan_armed;
}

void set_plan(const FileFaultPlan& plan) {
    HeldOffLock lock(g_plan_mutex);
    g_plan = plan;
    // For the countdowns and limits a negative value means off and 0 is already active. The plan
    // is armed as soon as one of its faults is on.
    g_plan_armed = plan.fail_open_write >= 0 || plan.fail_open_read >= 0 || plan.write_limit >= 0 ||
                   plan.stall_after >= 0 || plan.fail_move || plan.read_limit >= 0;
}

bool consume_open_fault(const char* path, bool write) {
    HeldOffLock lock(g_plan_mutex);
    if (!g_plan_armed || !plan_matches(g_plan, path)) return false;
    // Counts the matching opens still to let through. With 2, the first two succeed and leave 1
    // and 0, the third fails and sets -1, so the fault fires once. Reads and writes count down
    // separately, and paths that don't match don't count.
    int32_t& countdown = write ? g_plan.fail_open_write : g_plan.fail_open_read;
    if (countdown < 0) return false;
    if (countdown == 0) {
        countdown = -1;
        return true;
    }
    countdown -= 1;
    return false;
}

}  // namespace os_hooks

// Owns the descriptor until file_close. `transferred` is the running total of bytes over all
// calls, against which the plan's limits are measured. The plan is a copy, so a later set_plan
// doesn't change files already open.
struct File {
    int fd;
    bool write;
    int64_t transferred;
    bool faulted;  // a fault plan applies to this file
    os_hooks::FileFaultPlan plan;
};

uint32_t last_error() { return t_last_error; }
void set_last_error(uint32_t error) { t_last_error = error; }

File* file_open(const char* path, FileAccess access, FileCreate create, int64_t max_bytes) {
    bool write = access == FileAccess::write;
    t_open_failure = OpenFailure{};
    // Checked before the system is asked, so a planned failure neither creates nor truncates the
    // file.
    if (os_hooks::consume_open_fault(path, write)) {
        os_hooks::FileFaultPlan plan;
        os_hooks::current_plan(&plan);
        return refuse_open(plan.open_error, NodeKind::none);
    }
    int flags = write ? O_WRONLY : O_RDONLY;
    if (create == FileCreate::create_always) flags |= O_CREAT | O_TRUNC;
    // O_EXCL makes the open fail when anything at all holds the name, even a link to nothing, so
    // create_new never writes into something that was there before.
    if (create == FileCreate::create_new) flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
    // Opened without waiting: a FIFO's open waits for its other end, a device's for the device.
    // Whatever the open finds is looked at before a byte moves.
    flags |= O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(path, flags, 0644);
    if (fd < 0) {
        // Kept because the lstat below may overwrite errno.
        const int e = errno;
        struct stat st;
        const bool seen = lstat(path, &st) == 0;
        // A FIFO with no reader refuses a writer at once; a folder refuses a writer.
        if (seen && !S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode))
            return refuse_open(kErrorBadFileType, kind_of(st.st_mode));
        const uint32_t error = error_from_errno(e);
        // ENOENT with a link at the path means that the link's target is gone. It gets its own
        // kind so that open_failure_is_missing doesn't take the path for free.
        return refuse_open(error, e == ENOENT && seen && S_ISLNK(st.st_mode) ? NodeKind::link : NodeKind::none);
    }
    struct stat st;
    // Asks about the opened descriptor and not the path, so the answer holds even if the name has
    // been given to another file since.
    if (fstat(fd, &st) != 0) {
        const uint32_t error = error_from_errno(errno);
        ::close(fd);
        return refuse_open(error, NodeKind::none);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse_open(kErrorBadFileType, kind_of(st.st_mode));
    }
    // The bound applies to reads only and is inclusive: with a bound of 100, a file of 100 bytes
    // opens and one of 101 is refused. A negative bound means no limit.
    if (!write && max_bytes >= 0 && st.st_size > max_bytes) {
        ::close(fd);
        return refuse_open(kErrorFileTooLarge, NodeKind::regular, static_cast<int64_t>(st.st_size), max_bytes);
    }
    // A regular file never waits, but reads and writes go on as ordinary blocking calls.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    File* f = new (std::nothrow) File;
    if (!f) {
        ::close(fd);
        return refuse_open(kErrorNotEnoughMemory, NodeKind::regular);
    }
    f->fd = fd;
    f->write = write;
    f->transferred = 0;
    f->faulted = os_hooks::current_plan(&f->plan) && plan_matches(f->plan, path);
    t_last_error = 0;
    return f;
}

namespace {
// Null stands for an ordinary file with a single name. A link count above 1 means that writing in
// place would also change the file seen under its other name.
const char* planted_kind_of(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (S_ISREG(st.st_mode)) return st.st_nlink > 1 ? "a second name of another file (a hard link)" : nullptr;
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device" : "something other than a file";
}
}  // namespace

// Null means either that nothing stands at the path or that an ordinary file does; the two are not
// told apart.
const char* planted_kind(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0 ? planted_kind_of(st) : nullptr;
}

// Clears the name and then opens with create_new. Removing a link takes away only the name and
// leaves its target as it was. An ordinary file is removed as well, with `stood` left null. If the
// name is still taken after the removal, or is taken again before the open, the open fails instead
// of writing into what is there.
File* file_create_anew(const char* path, const char** stood) {
    *stood = nullptr;
    struct stat st;
    if (lstat(path, &st) == 0) {
        *stood = planted_kind_of(st);
        // A folder is no leftover of a writer: it stays, and the open below refuses it by what it is.
        if (!S_ISDIR(st.st_mode)) ::unlink(path);
    }
    return file_open(path, FileAccess::write, FileCreate::create_new);
}

OpenFailure last_open_failure() { return t_open_failure; }

bool file_read_whole(const char* path, int64_t max_bytes, std::string* out) {
    out->clear();
    File* file = file_open(path, FileAccess::read, FileCreate::open_existing, max_bytes);
    if (!file) return false;
    const int64_t size = file_size(file);
    // The size is checked again because the file may have grown since the open. The upper limit is
    // the largest count file_read can take.
    bool read = size >= 0 && size <= 0xFFFFFFFF && (max_bytes < 0 || size <= max_bytes);
    if (read && size > 0) {
        out->resize(static_cast<size_t>(size));
        uint32_t got = 0;
        // A count below the size means the file shrank meanwhile and counts as failure. An empty
        // file skips this step and succeeds with an empty string.
        read = file_read(file, out->data(), static_cast<uint32_t>(size), &got) && got == size;
    }
    file_close(file);
    if (!read) out->clear();
    return read;
}

// A name longer than the file system's names can be holds no file either: nothing stands there.
bool open_failure_is_missing(const OpenFailure& failure) {
    // The kind must be none as well: a link to nothing also carries kErrorFileNotFound, yet
    // something does stand at that path.
    return failure.kind == NodeKind::none && (failure.error == kErrorFileNotFound ||
                                              failure.error == kErrorPathNotFound ||
                                              failure.error == kErrorFilenameTooLong);
}

void describe_open_failure(const OpenFailure& failure, char* out, size_t capacity) {
    if (capacity == 0) return;
    const char* kind = nullptr;
    switch (failure.kind) {
        case NodeKind::directory: kind = "a folder"; break;
        case NodeKind::fifo: kind = "a FIFO"; break;
        case NodeKind::device: kind = "a device"; break;
        case NodeKind::socket: kind = "a socket"; break;
        case NodeKind::other: kind = "something"; break;
        // Regular files, links and none leave `kind` null, so they fall through to the tests on
        // link, size and error number below.
        default: break;
    }
    if (failure.error == kErrorBadFileType && kind) {
        std::snprintf(out, capacity, "is %s, not a regular file", kind);
    } else if (failure.kind == NodeKind::link) {
        std::snprintf(out, capacity, "is a symbolic link to nothing");
    } else if (failure.error == kErrorFileTooLarge) {
        std::snprintf(out, capacity, "is %lld bytes, more than the %lld bytes it may be",
                      static_cast<long long>(failure.size), static_cast<long long>(failure.bound));
    } else if (open_failure_is_missing(failure)) {
        std::snprintf(out, capacity, "is missing");
    } else {
        std::snprintf(out, capacity, "cannot be opened (error %u)", failure.error);
    }
}

bool file_read(File* f, void* buffer, uint32_t n, uint32_t* got) {
    *got = 0;
    if (!f || f->write) {
        t_last_error = kErrorInvalidHandleCode;
        return false;
    }
    // With a read limit of 10 and 8 bytes already read, a request for 5 is cut to 2. The call
    // still succeeds, so to the caller it looks like the end of the file.
    if (f->faulted && f->plan.read_limit >= 0) {
        int64_t room = f->plan.read_limit - f->transferred;
        if (room < static_cast<int64_t>(n)) n = room > 0 ? static_cast<uint32_t>(room) : 0;
    }
    uint32_t total = 0;
    unsigned char* p = static_cast<unsigned char*>(buffer);
    // One read may deliver less than asked, so the loop goes on until the request is filled or a
    // read returns 0 at the end of the file. A signal only restarts the read. On an error `got`
    // still reports the bytes that arrived before it.
    while (total < n) {
        ssize_t r = ::read(f->fd, p + total, n - total);
        if (r < 0) {
            if (errno == EINTR) continue;
            fail_errno();
            *got = total;
            f->transferred += total;
            return false;
        }
        if (r == 0) break;
        total += static_cast<uint32_t>(r);
    }
    *got = total;
    f->transferred += total;
    t_last_error = 0;
    return true;
}

bool file_write(File* f, const void* data, uint32_t n, uint32_t* put) {
    *put = 0;
    if (!f || !f->write) {
        t_last_error = kErrorInvalidHandleCode;
        return false;
    }
    uint32_t allowed = n;
    bool limited = false;
    // With a write limit of 100 and 90 bytes already written, a request for 30 may still write 10
    // and is marked as limited.
    if (f->faulted && f->plan.write_limit >= 0) {
        int64_t room = f->plan.write_limit - f->transferred;
        if (room < static_cast<int64_t>(n)) {
            allowed = room > 0 ? static_cast<uint32_t>(room) : 0;
            limited = true;
        }
    }
    uint32_t total = 0;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    while (total < allowed) {
        uint32_t chunk = allowed - total;
        if (f->faulted && f->plan.stall_after >= 0) {
            // Writes exactly up to the stall point. With a stall after 50 bytes and 40 written, a
            // chunk of 30 is cut to 10, and the next round finds 0 left and stops for good. The
            // sync before the wait puts those bytes on the disk; pause returns after a handled
            // signal, hence the endless loop.
            int64_t before_stall = f->plan.stall_after - (f->transferred + total);
            if (before_stall <= 0) {
                ::fsync(f->fd);
                for (;;) pause();  // a stalled disk: the test kills this process
            }
            if (before_stall < static_cast<int64_t>(chunk)) chunk = static_cast<uint32_t>(before_stall);
        }
        ssize_t w = ::write(f->fd, p + total, chunk);
        if (w < 0) {
            if (errno == EINTR) continue;
            fail_errno();
            *put = total;
            f->transferred += total;
            return false;
        }
        total += static_cast<uint32_t>(w);
    }
    *put = total;
    f->transferred += total;
    // The allowed bytes are already in the file and counted in `put`, even when the call reports a
    // full disk. Without write_limit_errors it returns true with a short count, so callers have to
    // compare `put` with what they asked for.
    if (limited && f->plan.write_limit_errors) {
        t_last_error = kErrorDiskFull;
        return false;
    }
    t_last_error = 0;  // a short count with no error, as a full device can give
    return true;
}

int64_t file_size(File* f) {
    struct stat st;
    if (!f || fstat(f->fd, &st) != 0) {
        fail_errno();
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

// Returns only after the system has passed the file's data to the disk, so it can be slow.
bool file_flush(File* f) {
    if (::fsync(f->fd) != 0) {
        fail_errno();
        return false;
    }
    return true;
}

// Null is accepted. The File is freed here, so the pointer must not be used afterwards.
void file_close(File* f) {
    if (!f) return;
    ::close(f->fd);
    delete f;
}

// A rename changes the folder and not the file, so the folder needs its own sync for the new name
// to survive a power loss. "a/b.txt" gives "a", "/b.txt" gives "/" and "b.txt" gives ".". Failures
// are not reported, since the rename has already taken effect.
static void sync_parent_folder(const char* path) {
    std::string folder(path);
    size_t cut = folder.find_last_of(kPathSeparator);
    folder = cut == std::string::npos ? std::string(".") : folder.substr(0, cut == 0 ? 1 : cut);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool file_move_replace(const char* from, const char* to) {
    os_hooks::FileFaultPlan plan;
    // The plan is matched against the target name, not the source.
    if (os_hooks::current_plan(&plan) && plan.fail_move && plan_matches(plan, to)) {
        t_last_error = kErrorAccessDeniedCode;
        return false;
    }
    // The content is synced before the rename and the folder after it. In the other order a power
    // loss could leave the target name on a file whose data never reached the disk. rename swaps
    // the target in one step, so a reader finds either the old file or the new one.
    int fd = ::open(from, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail_errno();
        return false;
    }
    ::fsync(fd);
    ::close(fd);
    if (::rename(from, to) != 0) {
        fail_errno();
        return false;
    }
    sync_parent_folder(to);
    return true;
}

bool file_delete(const char* path) {
    struct stat st;
    // A folder is refused with a fixed code. lstat doesn't follow links, so a link to a folder is
    // not taken for one, and unlink removes just the link.
    if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
        t_last_error = kErrorAccessDeniedCode;
        return false;
    }
    if (::unlink(path) != 0) {
        fail_errno();
        return false;
    }
    return true;
}

bool current_directory(char16_t* out, size_t units) {
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer)) {
        fail_errno();
        return false;
    }
    // A converted length equal to `units` is refused too, as it leaves no room for the terminator.
    if (units == 0 || utf8_to_utf16(buffer, std::strlen(buffer), out, units) >= units) return false;
    return true;
}

// Changes the folder for the whole process, so relative paths on all threads resolve differently
// afterwards.
bool set_current_directory(const char16_t* path) {
    char buffer[4096];
    if (!path || utf16_to_utf8(path, utf16_length(path), buffer, sizeof buffer) >= sizeof buffer) return false;
    if (::chdir(buffer) != 0) {
        fail_errno();
        return false;
    }
    return true;
}

// Creates the last part of the path only. A missing parent gives kErrorFileNotFound and an
// existing name kErrorAlreadyExists.
bool directory_create(const char* path) {
    if (::mkdir(path, 0755) != 0) {
        fail_errno();
        return false;
    }
    return true;
}

// Removes empty folders only; one with content gives kErrorDirNotEmpty. remove_tree is the call
// that takes the content along.
bool directory_remove(const char* path) {
    if (::rmdir(path) != 0) {
        fail_errno();
        return false;
    }
    return true;
}

// Everything that isn't a folder counts as a file, including a symbolic link that points to a
// folder.
PathKind path_kind(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0) {
        fail_errno();
        return PathKind::none;
    }
    return S_ISDIR(st.st_mode) ? PathKind::directory : PathKind::file;
}

// Gives -1 for a folder as well as for a missing path, and leaves the last error alone.
int64_t path_file_size(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

struct FindHandle {
    DIR* dir;
    std::string folder;
    std::string prefix;
};

// Moves on to the next entry whose name starts with the prefix, comparing case. Entries come in
// the order the system lists them, not sorted, and "." and ".." are returned too when the prefix
// is empty.
static bool fill_next(FindHandle* h, FindItem* item) {
    while (dirent* e = readdir(h->dir)) {
        if (std::strncmp(e->d_name, h->prefix.c_str(), h->prefix.size()) != 0) continue;
        std::snprintf(item->name, sizeof item->name, "%s", e->d_name);
        std::string full = h->folder + kPathSeparator + e->d_name;
        struct stat st;
        // An entry deleted between the listing and this call is still returned, as a file of size
        // 0.
        if (lstat(full.c_str(), &st) == 0) {
            item->is_directory = S_ISDIR(st.st_mode);
            item->size = item->is_directory ? 0 : static_cast<uint64_t>(st.st_size);
        } else {
            item->is_directory = false;
            item->size = 0;
        }
        return true;
    }
    t_last_error = 18;  // no more files
    return false;
}

FindHandle* find_first(const char* folder, const char* prefix, FindItem* item) {
    DIR* d = opendir(folder);
    if (!d) {
        fail_errno();
        return nullptr;
    }
    FindHandle* h = new FindHandle{d, folder, prefix ? prefix : ""};
    // With no match the handle is closed here and the caller gets null. The error set by fill_next
    // is replaced, so an empty search reads as file not found. On success the first match is
    // already in `item`, and the caller owes a find_close.
    if (!fill_next(h, item)) {
        find_close(h);
        t_last_error = kErrorFileNotFound;
        return nullptr;
    }
    return h;
}

bool find_next(FindHandle* h, FindItem* item) { return h && fill_next(h, item); }

void find_close(FindHandle* h) {
    if (!h) return;
    closedir(h->dir);
    delete h;
}

// Returns 0 or an error code directly and doesn't set the last error. A symbolic link is removed
// as a link, so what it points to stays.
uint32_t remove_tree(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0) return error_from_errno(errno);
    if (!S_ISDIR(st.st_mode)) return ::unlink(path) == 0 ? 0 : error_from_errno(errno);
    uint32_t last_failure = 0;
    if (DIR* d = opendir(path)) {
        while (dirent* e = readdir(d)) {
            // Without this the recursion would enter the folder itself again and climb into its
            // parent.
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            std::string child = std::string(path) + kPathSeparator + e->d_name;
            // A failure doesn't stop the loop, so as much as possible is removed. The rmdir below
            // then fails as well and its code replaces this one: a child that was denied usually
            // ends as kErrorDirNotEmpty.
            if (uint32_t r = remove_tree(child.c_str())) last_failure = r;
        }
        closedir(d);
    } else {
        return error_from_errno(errno);
    }
    if (::rmdir(path) != 0) last_failure = error_from_errno(errno);
    return last_failure;
}

bool disk_free_bytes(const char* path, uint64_t* out) {
    struct statvfs s;
    // Uses the blocks open to ordinary users, without those reserved for root: 1000 blocks of 4096
    // bytes give 4096000.
    if (statvfs(path, &s) != 0) {
        fail_errno();
        return false;
    }
    *out = static_cast<uint64_t>(s.f_bavail) * static_cast<uint64_t>(s.f_frsize);
    return true;
}

// Takes the override first, then XDG_DATA_HOME if it is an absolute path, then HOME, and fails
// when none is set. Trailing separators are dropped, so "/data/" becomes "/data" while "/" stays.
// The folder is only named, not created.
bool user_profile_folder(char* out, size_t capacity) {
    if (capacity == 0) return false;
    std::string folder;
    {
        HeldOffLock lock(g_profile_mutex);
        folder = g_profile_override;
    }
    if (folder.empty()) {
        const char* xdg = getenv("XDG_DATA_HOME");
        if (xdg && xdg[0] == '/') {
            folder = std::string(xdg) + "/cricket-engine";
        } else if (const char* home = getenv("HOME"); home && home[0]) {
            folder = std::string(home) + "/.local/share/cricket-engine";
        } else {
            t_last_error = kErrorPathNotFound;
            return false;
        }
    }
    while (folder.size() > 1 && folder.back() == kPathSeparator) folder.pop_back();
    std::snprintf(out, capacity, "%s", folder.c_str());
    return true;
}

void set_user_profile_folder(const char* path) {
    HeldOffLock lock(g_profile_mutex);
    // Null or an empty path removes the override, and the environment decides again.
    g_profile_override = path ? path : "";
}

}  // namespace host
