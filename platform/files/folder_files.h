#pragma once
// Files below a root folder, found by relative names that may hold sub-folders
// ("library/entries.bin"). A name that is empty, absolute, holds a "." or ".." step, an empty step,
// a backslash, a colon or a control character is refused with a report before any file is touched,
// so no name can reach outside the root. So is a name that means another file or a device on
// Windows, where the saved names come from: a step ending in a dot or a space, a step whose name
// before its extension is CON, PRN, AUX, NUL, COM1-9 or LPT1-9 in any case, and a step ending in
// the temporary suffix in any case; a name that works here works there. A name written to has
// folders of at most 255 bytes and a file's own name of at most 250, so that the write's temporary
// file fits the 255 a name may have. Writes go to a temporary file beside the target that is
// flushed and moved over it only when every byte arrived, so a failed write leaves the previous
// file whole; the folders a written name needs are made below the root.
//
// A write's temporary file is the target's name with kTemporarySuffix appended. No accepted name
// ends so, in any case (such names are refused), so a write never replaces another file through
// its temporary.
//
// A refused name is shown in reports with its control characters, backslashes and quotes escaped,
// so one report stays one line.
//
// A folder may have a fallback folder that reads fall back to when the root lacks the file: the
// data file system writes into the profile and reads the program's shipped data behind it.
//
// Three views serve the three interfaces engine code reads files through: the synchronous
// FileSystemService, the script binding's FileSystem and the asynchronous file service's
// AsyncFileInterface. They share the rules above.
#include <cstdint>
#include <string>

#include "platform/files/async_file_service.h"
#include "platform/services/file_system_service.h"
#include "script/binding/file_system.h"

namespace host {
struct File;
}

enum class FileNameCheck : int32_t {
    ok,
    empty,
    absolute,
    parent_step,
    empty_step,
    bad_character,
    too_long,
    reserved,
    trailing_dot_or_space,
    device_name,
    folder_step_too_long,  // written to: a folder's name longer than kLongestStepBytes
    file_step_too_long,    // written to: a file's own name longer than kLongestFileStepBytes
};

// The longest name a step of a path may have on the file systems saved names live on, and the
// longest a file's own name (the last step) may have here: a write's temporary file appends
// kTemporarySuffix to it, and that name must fit too.
inline constexpr size_t kLongestStepBytes = 255;

// What the temporary file of a write appends to the target's name.
inline constexpr const char kTemporarySuffix[] = ".~tmp";
inline constexpr size_t kLongestFileStepBytes = kLongestStepBytes - (sizeof kTemporarySuffix - 1);

// Deletes the files below `folder` whose names end in `suffix` (folders are kept and symbolic
// links are not followed: a link so named goes, never what it points to), searching `depth` levels
// of sub-folders; returns how many went. The file layers call it at boot for the temporaries that
// writes left when the process ended during them.
int32_t remove_files_ending_in(const std::string& folder, const char* suffix, int depth);

// The files the engine makes under names of its own in the profile (a folder's write probe, a
// write's temporary) are made anew, never opened through what stands at the name: a profile
// restored from a backup or shared with another tool may hold a symbolic link or a second name of
// another file (a hard link) there, and that file, outside the profile, would take the bytes.
// Opens such a file for writing made anew (host::file_create_anew); what stood at the name but a
// writer's leftover is reported once, by `who` and the path. Null on failure, as host::file_open.
host::File* open_own_file_anew(const char* path, const char* who);
// Moves a written temporary over its target (host::file_move_replace): the rename replaces what
// stands at the target, never writing through it; a link or anything but a lone file replaced so
// is reported once. False, with the error number set, when the move failed.
bool move_own_file_over(const char* temporary, const char* target, const char* who);

// The name as reports show it: control characters, DEL, backslashes and quotes escaped (\n, \t,
// \xNN, \\, \'), at most `limit` bytes of it with "..." after a cut; null shows as empty.
std::string printable_file_name(const char* name, size_t limit = 200);

class FolderFiles {
public:
    // `label` names the files in reports (e.g. the registry name); `fallback` may be null.
    FolderFiles(const char* label, const char* root, const char* fallback = nullptr);

    static FileNameCheck check_name(const char* name);
    // check_name, and for a name a file is written to the bounds of kLongestStepBytes for its
    // folders and kLongestFileStepBytes for its own name.
    static FileNameCheck check_write_name(const char* name);
    static const char* problem_text(FileNameCheck check);
    // check_name (check_write_name when `for_write`) with the report a refusal gives ("<label>:
    // the file name '...' is refused (...); nothing was read or written"); true for an accepted name.
    static bool accept_name(const char* label, const char* name, bool for_write = false);
    // For a caller about to read a file a setting or a script named: true, with one report
    // ("<user>: the file name '...' is refused (...); <consequence>"), for a name check_name
    // refuses, so that its open's refusal and the caller's "cannot be read" are not two lines for
    // one cause. False for an accepted name.
    static bool refuse_named_file(const char* name, const char* user, const char* consequence);

    // The path of the name below the root (or the fallback); false, reported, for a refused name.
    bool path_of(const char* name, std::string* out, bool fallback = false, bool for_write = false) const;
    // The file opened for reading from the root, else the fallback; null when neither has it
    // (silently: callers decide whether a missing file is worth a report) or on a refused name or
    // an error (reported). Only a regular file is read, and the open never waits: whatever else
    // stands in the root's place (a folder, a FIFO, a device, a symbolic link to nothing) is
    // reported by what it is and hides the fallback's file, as a file there would. With a
    // `max_bytes` of 0 or more, a larger file is reported with its size and the bound and not
    // opened. `*path` receives the path opened or, when none, the root's path.
    host::File* open_read(const char* name, std::string* path, int64_t max_bytes = -1) const;
    // Whether the calling thread's last open_read that found no file reported why (a refused
    // name, something that is no regular file, a file past its bound, an error): its caller then
    // adds no report of its own. False after a missing file.
    static bool last_open_reported();

    // A file being written: the temporary file and the target it replaces.
    struct Writing {
        host::File* file = nullptr;
        std::string temporary;
        std::string target;
        bool failed = false;
    };
    // Opens the temporary file of the name, making the folders it needs; false (reported) when
    // the name is refused or the file cannot be made.
    bool open_write(const char* name, Writing* out) const;
    // Appends bytes; a short or failed write marks the file failed. Returns the bytes written.
    uint32_t write(Writing* w, const void* data, uint32_t n) const;
    // Flushes the temporary file and moves it over the target; a failed file is deleted and the
    // target kept (reported). True when the target now holds exactly what was written.
    bool commit(Writing* w) const;
    // Drops the temporary file; the target is untouched.
    void abandon(Writing* w) const;

    // The path of the name in the root, followed by the fallback's when there is one; a refused
    // name shows as reports show it.
    void describe(const char* name, char* out, size_t capacity) const;
    // Removes the temporary files that writes below the root left when a process ended during
    // them (no accepted name ends so), with a report when there were any; how many went.
    int32_t remove_leftover_temporaries() const;

    const char* label() const { return label_.c_str(); }
    const std::string& root() const { return root_; }
    const std::string& fallback() const { return fallback_; }

private:
    bool make_folders_for(const std::string& target) const;

    std::string label_;
    std::string root_;
    std::string fallback_;
};

// The synchronous view; folder_name() gives the name it was made with.
class FolderFileSystemService final : public FileSystemService {
public:
    FolderFileSystemService(const char* label, const char* root, const char* folder_name,
                            const char* fallback = nullptr);
    FileRecord* open(const char* path, bool write, bool read, int32_t flags) override;
    FileRecord* open_for_reading(const char* path, int64_t max_bytes) override;
    bool open_failure_reported() const override { return FolderFiles::last_open_reported(); }
    uint32_t read(FileRecord* file, void* buffer, uint32_t bytes) override;
    uint32_t write(FileRecord* file, const void* buffer, uint32_t bytes) override;
    int32_t size(FileRecord* file) override;
    void close(FileRecord* file) override;
    bool commit(FileRecord* file) override;
    void abandon(FileRecord* file) override;
    const char* folder_name() const override { return folder_name_.c_str(); }
    // The path in the root, followed by the fallback's when there is one.
    void describe(const char* name, char* out, size_t capacity) const override;
    const FolderFiles& files() const { return files_; }

private:
    FolderFiles files_;
    std::string folder_name_;
};

// The script binding's view.
class FolderFileLayer final : public FileSystem {
public:
    FolderFileLayer(const char* label, const char* root, const char* fallback = nullptr);
    FileHandle* open(const char* path, int32_t write, int32_t existing, int32_t mode) override;
    FileHandle* open_for_reading(const char* path, int64_t max_bytes) override;
    bool open_failure_reported() const override { return FolderFiles::last_open_reported(); }
    int64_t read(FileHandle* handle, void* buffer, int64_t n) override;
    int64_t write(FileHandle* handle, const void* data, int64_t n) override;
    int64_t size(FileHandle* handle) override;
    void close(FileHandle* handle) override { commit(handle); }
    bool commit(FileHandle* handle) override;
    const FolderFiles& files() const { return files_; }

private:
    FolderFiles files_;
};

// The asynchronous file service's view: a write replaces its target only when the announced
// number of bytes arrived.
class FolderFileInterface final : public AsyncFileInterface {
public:
    FolderFileInterface(const char* label, const char* root, const char* fallback = nullptr);
    AsyncFileStream* open(const AsyncFileRequest& request, bool write, bool second, int64_t size) override;
    bool remove(const AsyncFileRequest& request) override;
    bool accepts(const char* path, bool for_write) const override;
    void describe(const char* name, char* out, size_t capacity) const override { files_.describe(name, out, capacity); }
    bool open_failure_reported() const override { return FolderFiles::last_open_reported(); }
    const FolderFiles& files() const { return files_; }

private:
    FolderFiles files_;
};
