#pragma once
// User files on disk: the store's folder layout, the descriptor that names an entry and its data
// file, the data and info file formats, and the result codes of the user file jobs.
//
// Layout: <profile>/saves[/<g_user_profile_folder>]/<store folder>/<entry folder>/
//   info.usf        the info record (descriptive texts and a stamp, checksummed)
//   <data>.usf      a data file: 8-byte header {tag | 0x80000000, CRC-32 ^ mask}, masked payload
// Files are written to "<path>.tmp" and moved over the final name, so a failed or killed write
// leaves the previous file whole.
#include <cstdint>
#include <string>

#include "script/binding/name_handle.h"

// Result codes (8 bytes; the low 32 bits decide, 0 is success).
#define USER_FILE_RESULTS(X)                                                     \
    X(kUserFileOk, 0x0)                                                          \
    X(kUserFileCancelled, 0x1)           /* the request was cancelled */         \
    X(kUserFileCannotOpen, 0x100002)     /* the data file cannot be opened */    \
    X(kUserFileBadChecksum, 0x100005)    /* damaged: checksum, record, or cut */ \
    X(kUserFileBadTag, 0x100006)         /* the tag is not accepted */           \
    X(kUserFileNotRestored, 0x100007)    /* a backup was not restored */         \
    X(kUserFileUnsafeName, 0x100008)     /* a name would leave the store */      \
    X(kUserFileQueueFull, 0x100009)      /* 16 requests are already queued */    \
    X(kUserFileTooLarge, 0x8000001)      /* payload larger than the buffer */    \
    X(kUserFileInfoTooLarge, 0x10002)    /* info record over 2,048 bytes */

enum UserFileResult : uint64_t {
#define USER_FILE_RESULT_ENUM(name, value) name = value,
    USER_FILE_RESULTS(USER_FILE_RESULT_ENUM)
#undef USER_FILE_RESULT_ENUM
};

// A platform error number as a result code. Error 0 (a short transfer that the platform did not
// flag) still counts as a failure.
uint64_t user_file_error_code(uint32_t platform_error);
constexpr bool user_file_result_ok(uint64_t result) { return static_cast<uint32_t>(result) == 0; }

constexpr uint32_t kUserFileMaskedBit = 0x80000000u;
constexpr uint8_t kUserFileByteMask = 0xA7;
constexpr uint32_t kUserFileChecksumMask = 0x5EC7A1D3u;
constexpr uint32_t kUserFileMaskedBytes = 64;
constexpr uint32_t kUserFileInfoRecordCapacity = 2048;
constexpr char kUserFileExtension[] = ".usf";
constexpr char kUserFileInfoName[] = "info";

// Sets a sub-folder of the base folder (null: none); read by every job without a lock.
extern NameHandle* g_user_profile_folder;
// While non-zero no data or info file is written; writes report success.
extern int32_t g_user_files_disabled;

// Which entry and which file an operation concerns; copies share the names by reference.
struct UserFileDescriptor {
    NameHandle* data_file_name;
    NameHandle* text1;
    NameHandle* text2;
    NameHandle* text3;
    NameHandle* text4;
    int64_t stamp;
    uint32_t format_tag;
    uint32_t spare[2];
    uint32_t max_data_size;
    uint8_t write_info;
    uint8_t spare_byte;
    NameHandle* entry_folder_name;
    int32_t accepted_tag_count;
    uint32_t accepted_tags[16];
    int32_t list_a_count;
    NameHandle* list_a[4];
    int32_t list_b_count;
    NameHandle* list_b[1];

    UserFileDescriptor();
    UserFileDescriptor(const UserFileDescriptor& o);
    UserFileDescriptor& operator=(const UserFileDescriptor& o);
    ~UserFileDescriptor();

    bool accepts_tag(uint32_t tag) const;
    // Replaces a name field (a reference is taken).
    static void set_name(NameHandle*& field, const char* text);
};

// In-memory form of an info file.
struct UserFileInfo {
    int64_t stamp = 0;
    Name text4, text1, text2, text3;
    uint32_t format_tag = 0;

    void fill_from(const UserFileDescriptor& d);
};

// Text of a possibly null name.
inline const char* name_text(const NameHandle* n) { return n ? n->c_str() : ""; }
inline uint32_t name_length(const NameHandle* n) { return n ? n->length() : 0; }

// A name usable as one path component inside the store: a name the file layer accepts
// (FolderFiles::check_name: no control characters, colons or backslashes, not "." or "..") that is
// one step (no '/') and holds no zero byte. Empty names are refused unless allowed (listing
// prefixes may be empty).
bool user_file_name_is_safe(const NameHandle* name, bool allow_empty);
// All path-forming names of a descriptor: entry folder, data file name and the listing parts.
bool user_file_descriptor_is_safe(const UserFileDescriptor& d, bool for_listing);
// What is wrong with the first refused name of the descriptor ("the name '...' is refused
// (...)", the name escaped as reports show it); empty when every name is safe.
std::string user_file_descriptor_problem(const UserFileDescriptor& d, bool for_listing);
// The same for one name.
std::string user_file_name_problem(const NameHandle* name, bool allow_empty);

// Reflected CRC-32 (polynomial 0xEDB88320), start 0xFFFFFFFF, complemented result.
uint32_t user_file_crc32(const void* data, uint32_t n);

// Path building; false when the result would not fit a PathString (the path is then unusable).
bool user_file_base_path(PathString* out);
bool user_file_store_path(NameHandle* store_folder, PathString* out);
bool user_file_join(PathString* out, const PathString& folder, const char* name, const char* extension = nullptr);
bool user_file_temp_path(const PathString& path, PathString* out);
bool user_file_backup_name(const NameHandle* entry_folder, Name* out);
// Removes the temporaries of data and info files ("<name>.usf.tmp") that writes left in the entry
// folders of the store folder when a process ended during them; how many went.
int32_t user_file_remove_leftover_temporaries(const char* store_folder);

// Creates the folder and all missing parents, outermost first.
void make_directories(const char* path);

// Writes a data file to temp_path: header, masked first 64 bytes, the rest as is. 0 or the code.
uint64_t user_file_write_data(const char* temp_path, uint32_t format_tag, const void* payload, uint32_t n);
// Writes an info file to temp_path (nothing when the record does not fit: kUserFileInfoTooLarge).
uint64_t user_file_write_info(const char* temp_path, const UserFileInfo& info);
// Whether the data file at `path` is what user_file_write_data would write there for the format
// tag and payload, byte for byte: a write of them would change nothing. False when it is missing,
// cannot be read or differs.
bool user_file_holds(const char* path, uint32_t format_tag, const void* payload, uint32_t n);
// Moves the temporary file of `final_path` over it; 0 or the code.
uint64_t user_file_commit(const char* final_path);
// Reads a data file into buffer (capacity bytes). 0 or the code; a file shorter than its 8-byte
// header is damaged (kUserFileBadChecksum), as one whose checksum does not match.
uint64_t user_file_read_data(const char* path, const UserFileDescriptor& d, void* buffer, uint32_t capacity);
// Reads an info file. False when the read failed; *code is then kUserFileBadTag,
// kUserFileBadChecksum (also for a file shorter than its header), an error code, or 0 for a
// failure without a code.
bool user_file_read_info(const char* path, const UserFileDescriptor& d, UserFileInfo* info, uint64_t* code);
