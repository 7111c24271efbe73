// Files below a root folder: the name rules, safe writes and the three views.
#include "platform/files/folder_files.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "host/os/files.h"
#include "script/binding/engine_services.h"

namespace {

// Longer paths than this are refused rather than cut (a cut path would name another file).
constexpr size_t kMaxPathBytes = 4000;
// Counted in bytes for the whole relative name, separators included: 1000 is accepted, 1001
// refused. The depth of the search for leftover temporaries is derived from it too.
constexpr size_t kMaxNameBytes = 1000;
static_assert(2 * kMaxPathBytes + 16 <= kFileDescriptionBytes, "describe's two paths fit a report's buffer");
// problem_text spells out 250 in its refusal, so changing the constant stops the build here until
// the text is changed with it.
static_assert(kLongestFileStepBytes == 250, "the bounds the refusals name");
// sizeof counts the terminating zero, hence the minus one.
constexpr size_t kSuffixBytes = sizeof kTemporarySuffix - 1;

// Folds A to Z only and leaves other bytes alone, so the result depends neither on the locale nor
// on the sign of char.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool same_ignoring_case(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    return true;
}

// Whether the n bytes at `digit` are a digit Windows takes after COM or LPT: 1-9, or the
// superscripts 1, 2 and 3 (U+00B9, U+00B2, U+00B3) as UTF-8 or as single code-page bytes.
bool is_port_digit(const char* digit, size_t n) {
    // The bytes are compared as unsigned: where char is signed, 0xB9 would otherwise be negative
    // and match nothing.
    const auto byte = [digit](size_t i) { return static_cast<unsigned char>(digit[i]); };
    const auto superscript = [](unsigned char b) { return b == 0xB9 || b == 0xB2 || b == 0xB3; };
    if (n == 1) return (digit[0] >= '1' && digit[0] <= '9') || superscript(byte(0));
    return n == 2 && byte(0) == 0xC2 && superscript(byte(1));
}

// Whether a step of n bytes names a device on Windows: CON, PRN, AUX, NUL, CONIN$, CONOUT$, and
// COM or LPT with a digit 1-9 or a superscript 1-3, in any case, before any extension (and the
// spaces ahead of it), as "con.txt", "Nul .log" or "conout$.txt" do.
bool is_device_step(const char* step, size_t n) {
    // Finds the length of the part that counts. For "Nul .log" the scan stops at the dot with base
    // 4, then steps back over the space to 3, which leaves "Nul".
    size_t base = 0;
    while (base < n && step[base] != '.') ++base;
    while (base > 0 && step[base - 1] == ' ') --base;
    if (base == 3) {
        for (const char* device : {"con", "prn", "aux", "nul"})
            if (same_ignoring_case(step, device, 3)) return true;
        return false;
    }
    if (base == 6 || base == 7) return same_ignoring_case(step, base == 6 ? "conin$" : "conout$", base);
    // Three letters are followed by one digit byte (base 4, "com1") or by the two bytes of a UTF-8
    // superscript (base 5). "com10" also has base 5, but "10" is no superscript, so it stays an
    // ordinary name.
    if ((base == 4 || base == 5) && is_port_digit(step + 3, base - 3))
        return same_ignoring_case(step, "com", 3) || same_ignoring_case(step, "lpt", 3);
    return false;
}

}  // namespace

// Trailing separators are cut because path_of joins with its own "/"; a root of just "/" is kept.
// A null root or fallback becomes empty, and path_of finds no path below an empty base.
FolderFiles::FolderFiles(const char* label, const char* root, const char* fallback)
    : label_(label ? label : "files"), root_(root ? root : ""), fallback_(fallback ? fallback : "") {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    while (fallback_.size() > 1 && fallback_.back() == '/') fallback_.pop_back();
}

// Checks the name as a whole first, then step by step, and returns the first problem found. These
// are the rules for reading; check_write_name adds the length limits of single steps.
FileNameCheck FolderFiles::check_name(const char* name) {
    if (!name || !*name) return FileNameCheck::empty;
    const size_t length = std::strlen(name);
    if (length > kMaxNameBytes) return FileNameCheck::too_long;
    if (name[0] == '/') return FileNameCheck::absolute;
    for (const char* c = name; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        // A backslash or a colon is a separator or a drive on the platform the saved names come
        // from, which refuses the wildcards and redirections ? * < > | and the quote in names;
        // control characters name nothing a user could find again.
        if (byte < 0x20 || byte == 0x7F || std::strchr("\\:?*<>|\"", *c)) return FileNameCheck::bad_character;
    }
    // One pass per step between separators. "a//b" reaches a step of length 0 and is refused as
    // empty_step.
    for (const char* step = name; *step;) {
        const char* end = std::strchr(step, '/');
        const size_t n = end ? static_cast<size_t>(end - step) : std::strlen(step);
        if (n == 0) return FileNameCheck::empty_step;
        if ((n == 1 && step[0] == '.') || (n == 2 && step[0] == '.' && step[1] == '.'))
            return FileNameCheck::parent_step;
        // Windows drops a step's trailing dots and spaces and ignores case, so such names would be
        // one file with another there: "a.bin." is "a.bin", "p.grid.~TMP" the temporary of "p.grid".
        if (step[n - 1] == '.' || step[n - 1] == ' ') return FileNameCheck::trailing_dot_or_space;
        // Compares the end of the step, folders included, so a name can never collide with the
        // temporary that open_write makes beside a target.
        if (n >= kSuffixBytes && same_ignoring_case(step + n - kSuffixBytes, kTemporarySuffix, kSuffixBytes))
            return FileNameCheck::reserved;
        if (is_device_step(step, n)) return FileNameCheck::device_name;
        if (!end) break;
        step = end + 1;
        if (!*step) return FileNameCheck::empty_step;  // a trailing separator names a folder
    }
    return FileNameCheck::ok;
}

// Adds limits that matter only when files are made. A last step of 251 bytes may still be read,
// but its temporary would need 251 + 5 = 256 bytes, one more than a name can have. The loop ends
// at the last step, which is never empty because check_name has refused a trailing separator.
FileNameCheck FolderFiles::check_write_name(const char* name) {
    const FileNameCheck check = check_name(name);
    if (check != FileNameCheck::ok) return check;
    for (const char* step = name;;) {
        const char* end = std::strchr(step, '/');
        const size_t n = end ? static_cast<size_t>(end - step) : std::strlen(step);
        if (end && n > kLongestStepBytes) return FileNameCheck::folder_step_too_long;
        if (!end) return n > kLongestFileStepBytes ? FileNameCheck::file_step_too_long : FileNameCheck::ok;
        step = end + 1;
    }
}

// Makes the file afresh and reports whatever stood at the path. The report comes even when the
// creation failed, so a null return can follow it; the caller still reports its own failure.
host::File* open_own_file_anew(const char* path, const char* who) {
    const char* stood = nullptr;
    host::File* file = host::file_create_anew(path, &stood);
    if (stood) {
        const uint32_t error = host::last_error();  // kept for the caller's report of a failed open
        engine_report_error("%s: '%s' was %s; it was removed, never written through, and the file made anew", who,
                            path, stood);
        // Reporting may itself change the thread's last error, so the saved one is put back.
        host::set_last_error(error);
    }
    return file;
}

bool move_own_file_over(const char* temporary, const char* target, const char* who) {
    // Must be asked before the move: afterwards the target is the new file and what stood there is
    // gone.
    const char* stood = host::planted_kind(target);
    if (!host::file_move_replace(temporary, target)) return false;
    if (stood) engine_report_error("%s: '%s' was %s; it was replaced, never written through", who, target, stood);
    return true;
}

// Deletes matching files in the folder and up to `depth` levels below it, and returns how many
// deletions succeeded. The suffix is matched with exact case, and a file named by the suffix alone
// is left.
int32_t remove_files_ending_in(const std::string& folder, const char* suffix, int depth) {
    const size_t suffix_bytes = std::strlen(suffix);
    host::FindItem item;
    host::FindHandle* find = host::find_first(folder.c_str(), "", &item);
    if (!find) return 0;
    int32_t removed = 0;
    std::vector<std::string> folders;
    do {
        const std::string name = item.name;
        if (name == "." || name == "..") continue;
        if (item.is_directory) {
            // Subfolders are only collected here and entered after find_close, so the recursion
            // holds no more than one search open at a time.
            if (depth > 0) folders.push_back(folder + "/" + name);
        } else if (name.size() > suffix_bytes &&
                   name.compare(name.size() - suffix_bytes, suffix_bytes, suffix) == 0 &&
                   host::file_delete((folder + "/" + name).c_str())) {
            ++removed;
        }
    } while (host::find_next(find, &item));
    host::find_close(find);
    for (const std::string& sub : folders) removed += remove_files_ending_in(sub, suffix, depth - 1);
    return removed;
}

int32_t FolderFiles::remove_leftover_temporaries() const {
    // Names are at most kMaxNameBytes long, so no accepted name has more steps than this.
    constexpr int kDeepest = static_cast<int>(kMaxNameBytes / 2);
    // An empty root is not searched, as there is no folder of its own to clean.
    const int32_t removed = root_.empty() ? 0 : remove_files_ending_in(root_, kTemporarySuffix, kDeepest);
    if (removed > 0)
        engine_report("%s: removed %d temporary files that unfinished writes left in '%s'", label(), removed,
                      root_.c_str());
    return removed;
}

const char* FolderFiles::problem_text(FileNameCheck check) {
    switch (check) {
        case FileNameCheck::ok: return "a name inside the folder";
        case FileNameCheck::empty: return "the name is empty";
        case FileNameCheck::absolute: return "an absolute name";
        case FileNameCheck::parent_step: return "a '.' or '..' step would leave the folder";
        case FileNameCheck::empty_step: return "an empty step between separators";
        case FileNameCheck::bad_character: return "a backslash, colon, one of ? * < > | \" or a control character";
        case FileNameCheck::too_long: return "the name is too long";
        case FileNameCheck::reserved: return "names ending in '.~tmp' in any case are the temporary files of writes";
        case FileNameCheck::trailing_dot_or_space: return "a step ending in a dot or a space";
        case FileNameCheck::folder_step_too_long: return "a folder name longer than 255 bytes, which no folder can have";
        case FileNameCheck::file_step_too_long:
            return "a file name (its last step) longer than 250 bytes: the write's temporary file adds '.~tmp', and a "
                   "name has at most 255";
        case FileNameCheck::device_name:
            return "a device name on Windows (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-9, LPT1-9, COM or LPT with a "
                   "superscript 1-3)";
    }
    // Reached only by a value outside the enumeration; with no default case, a compiler can warn
    // when a new enumerator lacks a text.
    return "?";
}

// Makes a name fit for one line of a report inside single quotes: control characters, backslashes
// and quotes are escaped, and bytes from 0x80 up pass unchanged, so UTF-8 stays readable. A null
// name gives an empty text.
std::string printable_file_name(const char* name, size_t limit) {
    std::string out;
    if (!name) return out;
    static constexpr char kDigits[] = "0123456789abcdef";
    size_t shown = 0;
    for (const char* c = name; *c; ++c, ++shown) {
        // The limit counts bytes of the name, not of the output: with a limit of 3, "abcd" becomes
        // "abc...", while three newlines still give six characters.
        if (shown == limit) {
            out += "...";
            break;
        }
        const auto byte = static_cast<unsigned char>(*c);
        switch (*c) {
            // `continue` goes on with the for loop, past the output code below the switch.
            case '\n': out += "\\n"; continue;
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            case '\\': out += "\\\\"; continue;
            case '\'': out += "\\'"; continue;
            default: break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            // Two hex digits, high half first: byte 0x1B is written as \x1b.
            out += kDigits[byte >> 4];
            out += kDigits[byte & 15];
        } else {
            out += *c;
        }
    }
    return out;
}

// Tests the name and reports a refusal itself, so callers only pass the false on. It needs no
// folder, just a label for the report.
bool FolderFiles::accept_name(const char* label, const char* name, bool for_write) {
    const FileNameCheck check = for_write ? check_write_name(name) : check_name(name);
    if (check == FileNameCheck::ok) return true;
    engine_report_error("%s: the file name '%s' is refused (%s); nothing was read or written", label,
                        printable_file_name(name).c_str(), problem_text(check));
    return false;
}

// The result is the reverse of accept_name's: true means refused. It applies the reading rules,
// and the caller words what the refusal leads to.
bool FolderFiles::refuse_named_file(const char* name, const char* user, const char* consequence) {
    const FileNameCheck check = check_name(name);
    if (check == FileNameCheck::ok) return false;
    engine_report_error("%s: the file name '%s' is refused (%s); %s", user, printable_file_name(name).c_str(),
                        problem_text(check), consequence);
    return true;
}

// Builds text for a report, not a path to open. With a fallback the result holds inner quotes, as
// in root/a.bin' or 'data/a.bin, and relies on the caller's format to put the outer pair around
// it. A refused name is shown escaped and without a folder.
void FolderFiles::describe(const char* name, char* out, size_t capacity) const {
    if (check_name(name) != FileNameCheck::ok) {
        std::snprintf(out, capacity, "%s", printable_file_name(name).c_str());
        return;
    }
    if (fallback_.empty())
        std::snprintf(out, capacity, "%s/%s", root_.c_str(), name);
    else
        std::snprintf(out, capacity, "%s/%s' or '%s/%s", root_.c_str(), name, fallback_.c_str(), name);
}

// Joins the checked name to the root or the fallback. A refused name leaves *out untouched; a path
// that is too long has already been stored there when false is returned, so *out counts only on
// true.
bool FolderFiles::path_of(const char* name, std::string* out, bool fallback, bool for_write) const {
    if (!accept_name(label(), name, for_write)) return false;
    const std::string& base = fallback ? fallback_ : root_;
    // Fails without a report: an empty base means that there is no such folder to look in.
    if (base.empty()) return false;
    *out = base + "/" + name;
    if (out->size() > kMaxPathBytes) {
        engine_report_error("%s: the path of '%s' is too long", label(), printable_file_name(name).c_str());
        return false;
    }
    return true;
}

namespace {
// Whether the thread's last open_read that found no file reported why.
thread_local bool t_open_reported = false;
}  // namespace

// Belongs to the calling thread's latest open_read, which resets it on entry, so it must be read
// before that thread opens another file. Callers can use it to avoid reporting one failure twice.
bool FolderFiles::last_open_reported() { return t_open_reported; }

// Tries the root first and the fallback second, so a file written into the root hides the one of
// the same name in the fallback. On success *path is the file opened; on failure it is the place
// in the root where the file would be, or the root itself for a refused name.
host::File* FolderFiles::open_read(const char* name, std::string* path, int64_t max_bytes) const {
    t_open_reported = false;
    std::string full;
    if (!path_of(name, &full)) {
        t_open_reported = true;  // the name's refusal was reported
        if (path) path->assign(root_);
        return nullptr;
    }
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            if (fallback_.empty() || !path_of(name, &full, true)) break;
        }
        if (host::File* f =
                host::file_open(full.c_str(), host::FileAccess::read, host::FileCreate::open_existing, max_bytes)) {
            if (path) *path = full;
            return f;
        }
        const host::OpenFailure failure = host::last_open_failure();
        // Only a missing file moves the search on to the fallback.
        if (host::open_failure_is_missing(failure)) continue;
        char why[160];
        host::describe_open_failure(failure, why, sizeof why);
        engine_report_error("%s: '%s' %s; it is not read", label(), full.c_str(), why);
        t_open_reported = true;
        // A file that exists but cannot be opened ends the search. Going on would quietly give the
        // reader the fallback's contents in place of the newer file.
        break;
    }
    if (path) path_of(name, path);
    return nullptr;
}

bool FolderFiles::make_folders_for(const std::string& target) const {
    // Only the steps below the root are made; the root itself is made first when missing.
    if (host::path_kind(root_.c_str()) != host::PathKind::directory) {
        // Starts at 1 so that a leading "/" does not yield an empty part: for "/p/saves" it tries
        // "/p", then "/p/saves". Results are not checked here; a root that could not be made shows
        // up when a step below it or the file is created.
        for (size_t at = 1; at <= root_.size(); ++at) {
            if (at != root_.size() && root_[at] != '/') continue;
            const std::string part = root_.substr(0, at);
            if (host::path_kind(part.c_str()) == host::PathKind::none) host::directory_create(part.c_str());
        }
    }
    // Starts behind the root and its separator and acts at each later separator. With root "r" and
    // target "r/a/b.bin" it makes "r/a"; the last step has no separator after it and is left to be
    // the file.
    for (size_t at = root_.size() + 1; at < target.size(); ++at) {
        if (target[at] != '/') continue;
        const std::string part = target.substr(0, at);
        const host::PathKind kind = host::path_kind(part.c_str());
        if (kind == host::PathKind::directory) continue;
        if (kind != host::PathKind::none) {
            engine_report_error("%s: the folder '%s' cannot be made: a file is in its place", label(), part.c_str());
            return false;
        }
        if (!host::directory_create(part.c_str())) {
            engine_report_error("%s: the folder '%s' cannot be made (error %u)", label(), part.c_str(),
                                host::last_error());
            return false;
        }
    }
    return true;
}

// Prepares a write without touching the target: the name is checked, folders are made, then a
// temporary is opened beside it, "save.bin.~tmp" for "save.bin". The target changes only in
// commit. On failure out->file stays null, which makes write, commit and abandon do nothing.
bool FolderFiles::open_write(const char* name, Writing* out) const {
    *out = Writing{};
    if (!path_of(name, &out->target, false, true)) return false;
    if (!make_folders_for(out->target)) return false;
    out->temporary = out->target + kTemporarySuffix;
    out->file = open_own_file_anew(out->temporary.c_str(), label());
    if (!out->file) {
        engine_report_error("%s: '%s' cannot be written (error %u)", label(), out->target.c_str(), host::last_error());
        return false;
    }
    return true;
}

uint32_t FolderFiles::write(Writing* w, const void* data, uint32_t n) const {
    if (!w->file) return 0;
    uint32_t put = 0;
    // The flag is sticky: if 60 of 100 bytes were put, later successful writes do not clear it,
    // and commit will refuse to replace the target.
    if (!host::file_write(w->file, data, n, &put) || put != n) w->failed = true;
    return put;
}

// Ends the write in a fixed order: flush, close, then move over the target, so the target is
// replaced only after every byte was accepted and flushed. Clearing the file pointer makes a
// second call return false without acting.
bool FolderFiles::commit(Writing* w) const {
    if (!w->file) return false;
    const bool flushed = host::file_flush(w->file);
    host::file_close(w->file);
    w->file = nullptr;
    if (!w->failed && flushed && move_own_file_over(w->temporary.c_str(), w->target.c_str(), label())) return true;
    // A short write may lie many calls back, so the current error number would not describe it;
    // only the other case prints one.
    if (w->failed)
        engine_report_error("%s: writing '%s' failed: not every byte was written; the previous file is kept",
                            label(), w->target.c_str());
    else
        engine_report_error("%s: writing '%s' failed (error %u); the previous file is kept", label(),
                            w->target.c_str(), host::last_error());
    // Deleted after the report, so that the deletion cannot change the error number printed there.
    host::file_delete(w->temporary.c_str());
    return false;
}

// Drops the write with no report. The target is left as it was, and a repeated call or one after
// commit does nothing.
void FolderFiles::abandon(Writing* w) const {
    if (!w->file) return;
    host::file_close(w->file);
    w->file = nullptr;
    host::file_delete(w->temporary.c_str());
}

// ---- the synchronous view ----

namespace {

// Callers hold the record part; the service knows the rest.
struct FolderRecord : FileRecord {
    // is_write tells which member is in use: `reading` for a file being read, `writing` for one
    // being written. The other stays empty.
    host::File* reading = nullptr;
    FolderFiles::Writing writing;
    bool is_write = false;
};

// An unchecked cast, valid only for records this service opened; null stays null.
FolderRecord* as_folder_record(FileRecord* f) { return static_cast<FolderRecord*>(f); }

// Fits a 64-bit size into the interface's 32 bits: a failed query (-1) gives 0, and 3221225472
// bytes give 2147483647.
int32_t clamp_size(int64_t n) { return n < 0 ? 0 : (n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n)); }

}  // namespace

FolderFileSystemService::FolderFileSystemService(const char* label, const char* root, const char* folder_name,
                                                 const char* fallback)
    : files_(label, root, fallback), folder_name_(folder_name ? folder_name : "") {}

void FolderFileSystemService::describe(const char* name, char* out, size_t capacity) const {
    files_.describe(name, out, capacity);
}

FileRecord* FolderFileSystemService::open(const char* path, bool write, bool, int32_t) {
    if (!write) return open_for_reading(path, -1);
    auto* f = new FolderRecord{};
    f->owner = this;
    f->position = 0;
    f->is_write = true;
    if (!files_.open_write(path, &f->writing)) {
        // open_write has already reported the reason, so only the record has to be freed.
        delete f;
        return nullptr;
    }
    return f;
}

FileRecord* FolderFileSystemService::open_for_reading(const char* path, int64_t max_bytes) {
    // Opened before the record is allocated, so a failure leaves nothing to free.
    host::File* reading = files_.open_read(path, nullptr, max_bytes);
    if (!reading) return nullptr;
    auto* f = new FolderRecord{};
    f->owner = this;
    f->position = 0;
    f->reading = reading;
    return f;
}

uint32_t FolderFileSystemService::read(FileRecord* file, void* buffer, uint32_t bytes) {
    FolderRecord* f = as_folder_record(file);
    uint32_t got = 0;
    // 0 stands for the end of the file, a failed read, a null record and a file open for writing
    // alike.
    if (!f || f->is_write || !host::file_read(f->reading, buffer, bytes, &got)) return 0;
    return got;
}

uint32_t FolderFileSystemService::write(FileRecord* file, const void* buffer, uint32_t bytes) {
    FolderRecord* f = as_folder_record(file);
    return f && f->is_write ? files_.write(&f->writing, buffer, bytes) : 0;
}

int32_t FolderFileSystemService::size(FileRecord* file) {
    FolderRecord* f = as_folder_record(file);
    if (!f) return 0;
    // For a write this is the size of the temporary so far, not that of the file it will replace.
    return clamp_size(host::file_size(f->is_write ? f->writing.file : f->reading));
}

// Also puts a written file in place, but drops the outcome; a caller that must know whether the
// save succeeded calls commit.
void FolderFileSystemService::close(FileRecord* file) { commit(file); }

bool FolderFileSystemService::commit(FileRecord* file) {
    FolderRecord* f = as_folder_record(file);
    if (!f) return false;
    bool ok = true;
    if (f->is_write) {
        ok = files_.commit(&f->writing);
    } else {
        host::file_close(f->reading);
    }
    // The record is freed on failure too, so the pointer must not be used after commit, close or
    // abandon.
    delete f;
    return ok;
}

void FolderFileSystemService::abandon(FileRecord* file) {
    FolderRecord* f = as_folder_record(file);
    if (!f) return;
    if (f->is_write)
        files_.abandon(&f->writing);
    else
        host::file_close(f->reading);
    delete f;
}

// ---- the script binding's view ----

namespace {

// Follows the same rule as FolderRecord: is_write selects the member in use, and commit frees the
// handle whatever the outcome.
struct LayerHandle : FileHandle {
    host::File* reading = nullptr;
    FolderFiles::Writing writing;
    bool is_write = false;
};

LayerHandle* as_layer_handle(FileHandle* h) { return static_cast<LayerHandle*>(h); }

}  // namespace

FolderFileLayer::FolderFileLayer(const char* label, const char* root, const char* fallback)
    : files_(label, root, fallback) {}

FileHandle* FolderFileLayer::open(const char* path, int32_t write, int32_t, int32_t) {
    if (!write) return open_for_reading(path, -1);
    auto* h = new LayerHandle{};
    h->file_system = this;
    h->position = 0;
    h->is_write = true;
    if (!files_.open_write(path, &h->writing)) {
        delete h;
        return nullptr;
    }
    return h;
}

FileHandle* FolderFileLayer::open_for_reading(const char* path, int64_t max_bytes) {
    host::File* reading = files_.open_read(path, nullptr, max_bytes);
    if (!reading) return nullptr;
    auto* h = new LayerHandle{};
    h->file_system = this;
    h->position = 0;
    h->reading = reading;
    return h;
}

int64_t FolderFileLayer::read(FileHandle* handle, void* buffer, int64_t n) {
    LayerHandle* h = as_layer_handle(handle);
    if (!h || h->is_write || n <= 0) return 0;
    int64_t total = 0;
    while (total < n) {
        // The host call counts in 32 bits, so large reads go in pieces of at most 1 GiB:
        // 0x60000000 bytes take one of 0x40000000 and one of 0x20000000. A failure or the end of
        // the file stops the loop, and the bytes read so far are returned.
        const uint32_t chunk = static_cast<uint32_t>(n - total > 0x40000000 ? 0x40000000 : n - total);
        uint32_t got = 0;
        if (!host::file_read(h->reading, static_cast<char*>(buffer) + total, chunk, &got) || got == 0) break;
        total += got;
    }
    return total;
}

int64_t FolderFileLayer::write(FileHandle* handle, const void* data, int64_t n) {
    LayerHandle* h = as_layer_handle(handle);
    if (!h || !h->is_write || n <= 0) return 0;
    int64_t total = 0;
    while (total < n) {
        const uint32_t chunk = static_cast<uint32_t>(n - total > 0x40000000 ? 0x40000000 : n - total);
        const uint32_t put = files_.write(&h->writing, static_cast<const char*>(data) + total, chunk);
        total += put;
        // A short piece ends the loop; files_.write has marked the writing as failed, so a later
        // commit keeps the previous file.
        if (put != chunk) break;
    }
    return total;
}

int64_t FolderFileLayer::size(FileHandle* handle) {
    LayerHandle* h = as_layer_handle(handle);
    if (!h) return 0;
    const int64_t n = host::file_size(h->is_write ? h->writing.file : h->reading);
    // Only a failed query is turned into 0; large sizes pass whole, as this interface has 64 bits
    // for them.
    return n < 0 ? 0 : n;
}

bool FolderFileLayer::commit(FileHandle* handle) {
    LayerHandle* h = as_layer_handle(handle);
    if (!h) return false;
    bool ok = true;
    if (h->is_write)
        ok = files_.commit(&h->writing);
    else
        host::file_close(h->reading);
    delete h;
    return ok;
}

// ---- the asynchronous file service's view ----

namespace {

// One open file of the asynchronous service. It refers to the FolderFiles of the interface that
// opened it, so the interface must outlive its streams. close ends it and frees the object, which
// makes it the last call allowed.
class FolderStream final : public AsyncFileStream {
public:
    FolderStream(const FolderFiles& files, host::File* reading) : files_(files), reading_(reading) {}
    FolderStream(const FolderFiles& files, FolderFiles::Writing&& writing, int64_t expected)
        : files_(files), writing_(std::move(writing)), is_write_(true), expected_(expected) {}

    int64_t size() override { return host::file_size(is_write_ ? writing_.file : reading_); }
    uint32_t read(void* buffer, uint32_t n) override {
        uint32_t got = 0;
        if (is_write_ || !host::file_read(reading_, buffer, n, &got)) return 0;
        return got;
    }
    uint32_t write(const void* data, uint32_t n) override {
        if (!is_write_) return 0;
        const uint32_t put = files_.write(&writing_, data, n);
        // Counts the bytes really put, for close to compare with the size announced at the open.
        written_ += put;
        return put;
    }
    bool close() override {
        bool ok = true;
        if (is_write_) {
            // Catches a write that ended early although each call succeeded: with 100 bytes
            // announced and 60 written, the commit fails and the previous file stays. A negative
            // size means none was announced and skips the test.
            if (expected_ >= 0 && written_ != expected_) writing_.failed = true;
            ok = files_.commit(&writing_);
        } else {
            host::file_close(reading_);
        }
        delete this;
        return ok;
    }
    // Holds because the bytes go to a temporary, which commit moves into place when complete and
    // deletes otherwise.
    bool leaves_partial_file() const override { return false; }

private:
    const FolderFiles& files_;
    host::File* reading_ = nullptr;
    FolderFiles::Writing writing_;
    bool is_write_ = false;
    int64_t expected_ = -1;
    int64_t written_ = 0;
};

// The request's path as a bounded text.
std::string request_path(const AsyncFileRequest& request) {
    // strnlen stops at the array's size, so a path that fills the field with no terminating zero
    // is not read past its end.
    return std::string(request.path, strnlen(request.path, sizeof request.path));
}

}  // namespace

FolderFileInterface::FolderFileInterface(const char* label, const char* root, const char* fallback)
    : files_(label, root, fallback) {}

AsyncFileStream* FolderFileInterface::open(const AsyncFileRequest& request, bool write, bool, int64_t size) {
    const std::string name = request_path(request);
    if (!write) {
        host::File* f = files_.open_read(name.c_str(), nullptr);
        return f ? new FolderStream(files_, f) : nullptr;
    }
    FolderFiles::Writing writing;
    if (!files_.open_write(name.c_str(), &writing)) return nullptr;
    // The stream takes over the open temporary, and the announced size goes along for the check in
    // close. For reads the size is not used.
    return new FolderStream(files_, std::move(writing), size);
}

// Looks below the root only. A file of the same name in the fallback is not deleted, and later
// reads find that one. A refused name returns false before anything is deleted.
bool FolderFileInterface::remove(const AsyncFileRequest& request) {
    std::string path;
    return files_.path_of(request_path(request).c_str(), &path) && host::file_delete(path.c_str());
}

bool FolderFileInterface::accepts(const char* path, bool for_write) const {
    // Lets a request be refused by name before any file is opened. The refusal is reported here;
    // the length of the joined path is not tested until path_of.
    return FolderFiles::accept_name(files_.label(), path, for_write);
}
