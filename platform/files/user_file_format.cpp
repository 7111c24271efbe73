/*
 * Keeps user data in checksummed files: a data file whose first bytes are masked, and an info file
 * with four texts and a stamp. Both begin with an 8-byte header of format tag and CRC-32. The path
 * functions build names in a PathString and return false when a part does not fit or a name is
 * refused. Writing takes two calls: a write function fills the temporary file, then
 * user_file_commit moves it over the final path, so the temporary's path must be the one
 * user_file_temp_path gives for that final path. The functions that return a code use 0 for
 * success.
 */
#include "platform/files/user_file_format.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "host/os/files.h"
#include "platform/files/folder_files.h"

// One more folder step that user_file_base_path adds below "saves"; null or an empty name adds
// none.
NameHandle* g_user_profile_folder = nullptr;
int32_t g_user_files_disabled = 0;

namespace {

constexpr char kBaseFormat[] = "%s/saves";
constexpr char kProfileSubFolderFormat[] = "/%s";
constexpr char kTempFormat[] = "%s.tmp";
// The final path followed by a header word in eight hex digits: "entry.dat" with the word 0x1A2B
// gives "entry.dat.00001a2b".
constexpr char kCompanionFormat[] = "%s.%08x";
constexpr char kBackupFormat[] = "%s.bak";
// Who the reports of a link found at the store's own file names name.
constexpr char kStoreLabel[] = "user file store";

// memcpy brings over plain fields and handles alike, then the copied handles get references of
// their own, which release_names later gives back. A name field added to the descriptor must be
// added to both functions, or its count goes wrong. `to` must own no names on entry, because its
// old handles are overwritten without a release.
void copy_names(UserFileDescriptor& to, const UserFileDescriptor& from) {
    std::memcpy(static_cast<void*>(&to), &from, sizeof to);
    for (NameHandle* n : {to.data_file_name, to.text1, to.text2, to.text3, to.text4, to.entry_folder_name})
        name_add_ref(n);
    for (int i = 0; i < 4; ++i) name_add_ref(to.list_a[i]);
    name_add_ref(to.list_b[0]);
}

void release_names(UserFileDescriptor& d) {
    for (NameHandle** n : {&d.data_file_name, &d.text1, &d.text2, &d.text3, &d.text4, &d.entry_folder_name})
        name_release_and_clear(*n);
    for (auto& n : d.list_a) name_release_and_clear(n);
    name_release_and_clear(d.list_b[0]);
}

// Lowest byte first whatever the machine's own order: 0x11223344 is stored as 44 33 22 11.
// read_u32 is the inverse.
void append_u32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t read_u32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// A write of exactly n bytes; false (with the code) on an error or a short count.
bool write_all(host::File* f, const void* data, uint32_t n, uint64_t* code) {
    uint32_t put = 0;
    if (!host::file_write(f, data, n, &put) || put != n) {
        *code = user_file_error_code(host::last_error());
        return false;
    }
    return true;
}

bool read_exact(host::File* f, void* buffer, uint32_t n) {
    uint32_t got = 0;
    return host::file_read(f, buffer, n, &got) && got == n;
}

}  // namespace

// Puts the low 16 bits of the error number into an HRESULT of the Win32 facility: error 2 becomes
// 0x80070002. The result is never 0, so a failure cannot pass for success.
uint64_t user_file_error_code(uint32_t platform_error) {
    if (platform_error == 0) return 0x80004005u;  // failure without an error number
    return 0x80070000u | (platform_error & 0xFFFFu);
}

UserFileDescriptor::UserFileDescriptor() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
UserFileDescriptor::UserFileDescriptor(const UserFileDescriptor& o) { copy_names(*this, o); }
UserFileDescriptor& UserFileDescriptor::operator=(const UserFileDescriptor& o) {
    // The copy takes its references before the old ones are released, so a name that both
    // descriptors share keeps a reference throughout. Its bytes then move into this object, and
    // zeroing it leaves its destructor no handles to release a second time.
    if (this != &o) {
        UserFileDescriptor copy(o);
        release_names(*this);
        std::memcpy(static_cast<void*>(this), &copy, sizeof *this);
        std::memset(static_cast<void*>(&copy), 0, sizeof copy);
    }
    return *this;
}
UserFileDescriptor::~UserFileDescriptor() { release_names(*this); }

// The count is clamped to the 16 tags looked at, so a count of -1 checks only format_tag and a
// count of 20 reads no further than the sixteenth entry.
bool UserFileDescriptor::accepts_tag(uint32_t tag) const {
    if (tag == format_tag) return true;
    int32_t n = accepted_tag_count < 0 ? 0 : accepted_tag_count > 16 ? 16 : accepted_tag_count;
    for (int32_t i = 0; i < n; ++i)
        if (accepted_tags[i] == tag) return true;
    return false;
}

// The new name is interned before the old one is released, because `text` may point into the very
// name the field holds.
void UserFileDescriptor::set_name(NameHandle*& field, const char* text) {
    NameHandle* n = StringPool::instance().intern(text);
    name_release(field);
    field = n;
}

void UserFileInfo::fill_from(const UserFileDescriptor& d) {
    stamp = d.stamp;
    text1 = Name::share(d.text1);
    text2 = Name::share(d.text2);
    text3 = Name::share(d.text3);
    text4 = Name::share(d.text4);
    format_tag = d.format_tag;
}

namespace {

// Why the name is not safe, or null.
const char* name_problem(const NameHandle* name, bool allow_empty) {
    // An empty name is a problem only where the caller needs one; a listing may leave names out.
    const uint32_t n = name_length(name);
    if (n == 0) return allow_empty ? nullptr : FolderFiles::problem_text(FileNameCheck::empty);
    const char* t = name->c_str();
    // Paths are built from C strings, which end at the first zero byte, so a name with one inside
    // would reach the file of a shorter name.
    if (std::strlen(t) != n) return "a zero byte inside the name";
    // check_name accepts sub-folders, so the slash has to be refused here first.
    if (std::strchr(t, '/')) return "a user file name is one name, without folders";
    const FileNameCheck check = FolderFiles::check_name(t);
    return check == FileNameCheck::ok ? nullptr : FolderFiles::problem_text(check);
}

// The first refused name of the descriptor with its problem, or {null, null}.
std::pair<const NameHandle*, const char*> first_problem(const UserFileDescriptor& d, bool for_listing) {
    // A listing may leave both of these names empty, but is also checked for the names in its
    // lists: at most four of list_a, whatever its count says, and the first of list_b.
    if (const char* p = name_problem(d.entry_folder_name, for_listing)) return {d.entry_folder_name, p};
    if (const char* p = name_problem(d.data_file_name, for_listing)) return {d.data_file_name, p};
    if (for_listing) {
        for (int i = 0; i < d.list_a_count && i < 4; ++i)
            if (const char* p = name_problem(d.list_a[i], true)) return {d.list_a[i], p};
        if (d.list_b_count > 0)
            if (const char* p = name_problem(d.list_b[0], true)) return {d.list_b[0], p};
    }
    return {nullptr, nullptr};
}

}  // namespace

bool user_file_name_is_safe(const NameHandle* name, bool allow_empty) { return !name_problem(name, allow_empty); }

bool user_file_descriptor_is_safe(const UserFileDescriptor& d, bool for_listing) {
    // The problem text decides, not the name: a descriptor fresh from its constructor has null
    // handles, so a refused name can itself be null.
    return !first_problem(d, for_listing).second;
}

namespace {
std::string refusal_text(const NameHandle* name, const char* problem) {
    // An accepted name gives an empty string, which callers of the two functions below can test
    // for.
    if (!problem) return std::string();
    return "the name '" + printable_file_name(name_text(name)) + "' is refused (" + problem + ")";
}
}  // namespace

std::string user_file_descriptor_problem(const UserFileDescriptor& d, bool for_listing) {
    const auto [name, problem] = first_problem(d, for_listing);
    return refusal_text(name, problem);
}

std::string user_file_name_problem(const NameHandle* name, bool allow_empty) {
    return refusal_text(name, name_problem(name, allow_empty));
}

// The common reflected CRC-32, with the register starting at all ones and inverted at the end. No
// bytes give 0, and the nine characters "123456789" give 0xCBF43926. Files already written depend
// on this result, so the polynomial and both inversions must stay.
uint32_t user_file_crc32(const void* data, uint32_t n) {
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    uint32_t reg = 0xFFFFFFFFu;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // Each byte picks the table entry that stands for its eight single-bit steps.
    for (uint32_t i = 0; i < n; ++i) reg = (reg >> 8) ^ table[(reg ^ p[i]) & 0xFF];
    return ~reg;
}

// With the profile folder "/p" and g_user_profile_folder "u1" the result is "/p/saves/u1"; without
// the latter it is "/p/saves". The folder is not created here.
bool user_file_base_path(PathString* out) {
    out->init();
    char profile[PathString::kCapacity + 1];
    if (!host::user_profile_folder(profile, sizeof profile)) return false;
    bool ok = out->format(kBaseFormat, profile);
    if (g_user_profile_folder && g_user_profile_folder->length() > 0) {
        char sub[PathString::kCapacity + 1];
        std::snprintf(sub, sizeof sub, kProfileSubFolderFormat, g_user_profile_folder->c_str());
        ok = out->append(sub) && ok;
    }
    return ok;
}

bool user_file_store_path(NameHandle* store_folder, PathString* out) {
    if (!user_file_base_path(out)) return false;
    // On a refusal `out` already holds the base path, so its content must not be used after a
    // false result.
    if (!user_file_name_is_safe(store_folder, false)) return false;
    char sep[2] = {host::kPathSeparator, 0};
    return out->append(sep) && out->append(store_folder->c_str(), store_folder->length());
}

bool user_file_join(PathString* out, const PathString& folder, const char* name, const char* extension) {
    out->init();
    char sep[2] = {host::kPathSeparator, 0};
    bool ok = out->append(folder.data, static_cast<size_t>(folder.length)) && out->append(sep) && out->append(name);
    // Exactly four bytes are taken from the extension, so it has to be a dot and three characters
    // long, such as ".abc".
    if (extension) ok = out->append(extension, 4) && ok;
    return ok;
}

bool user_file_temp_path(const PathString& path, PathString* out) {
    out->init();
    return out->format(kTempFormat, path.data);
}

// The suffix is the store's extension with ".tmp" after it, the ending that user_file_temp_path
// gives such files. A depth of 1 reaches the entry folders directly below the store and nothing
// deeper.
int32_t user_file_remove_leftover_temporaries(const char* store_folder) {
    char suffix[sizeof kUserFileExtension + sizeof kTempFormat];
    std::snprintf(suffix, sizeof suffix, kTempFormat, kUserFileExtension);
    return remove_files_ending_in(store_folder, suffix, 1);
}

// "slot1" becomes "slot1.bak". A name too long for the buffer is still stored in `out`, cut, and
// only the false result tells.
bool user_file_backup_name(const NameHandle* entry_folder, Name* out) {
    char buf[PathString::kCapacity + 1];
    int n = std::snprintf(buf, sizeof buf, kBackupFormat, name_text(entry_folder));
    *out = Name(buf);
    return n > 0 && n < static_cast<int>(sizeof buf);
}

void make_directories(const char* path) {
    char copy[PathString::kCapacity + 1];
    std::snprintf(copy, sizeof copy, "%s", path);
    size_t len = std::strlen(copy);
    // Cut off missing components from the end; remember where each one began.
    size_t cuts[PathString::kCapacity];
    int missing = 0;
    // Walks up until something exists. For "/a/b/c" where only "/a" exists, the lengths 6 and 4
    // are recorded and the walk stops at length 2.
    while (len > 0) {
        copy[len] = 0;
        if (host::path_kind(copy) != host::PathKind::none) break;
        size_t sep = len;
        while (sep > 0 && copy[sep - 1] != host::kPathSeparator) --sep;
        cuts[missing++] = len;
        len = sep > 0 ? sep - 1 : 0;
    }
    // Create them again, outermost first.
    char build[PathString::kCapacity + 1];
    std::snprintf(build, sizeof build, "%s", path);
    // The last length recorded is the outermost folder, so counting down makes "/a/b" before
    // "/a/b/c"; a parent must exist before its child. The path is cut at each length for the call,
    // then the character is put back.
    for (int i = missing - 1; i >= 0; --i) {
        char saved = build[cuts[i]];
        build[cuts[i]] = 0;
        if (build[0]) host::directory_create(build);  // a failure shows up when the files are opened
        build[cuts[i]] = saved;
    }
}

// Writes the header, the masked start of the payload and then the rest as it is. The checksum
// covers the payload before masking, so a reader must unmask first and check afterwards. On a
// failure the partial temporary file is left in place, and the caller must not commit it.
uint64_t user_file_write_data(const char* temp_path, uint32_t format_tag, const void* payload, uint32_t n) {
    host::File* f = open_own_file_anew(temp_path, kStoreLabel);
    if (!f) return user_file_error_code(host::last_error());
    uint32_t crc = user_file_crc32(payload, n);
    unsigned char header[8];
    // The bit is set in the stored tag to tell user_file_read_data that both the bytes and the
    // checksum are masked.
    append_u32(header, (format_tag & ~kUserFileMaskedBit) | kUserFileMaskedBit);
    append_u32(header + 4, crc ^ kUserFileChecksumMask);
    uint32_t masked = n < kUserFileMaskedBytes ? n : kUserFileMaskedBytes;
    unsigned char scratch[kUserFileMaskedBytes];
    const unsigned char* p = static_cast<const unsigned char*>(payload);
    // The masked bytes are made in a scratch buffer because the caller's payload is const and must
    // stay as it was.
    for (uint32_t i = 0; i < masked; ++i) scratch[i] = p[i] ^ kUserFileByteMask;
    uint64_t code = 0;
    bool ok = write_all(f, header, 8, &code) && write_all(f, scratch, masked, &code) &&
              (n == masked || write_all(f, p + masked, n - masked, &code));
    // A flush that fails counts as a failed write, so that a commit does not put unwritten data in
    // place of the old file.
    if (ok && !host::file_flush(f)) {
        code = user_file_error_code(host::last_error());
        ok = false;
    }
    host::file_close(f);
    return ok ? 0 : code;
}

// The record is four texts, each after its 32-bit length, then the 64-bit stamp, lowest byte
// first. Texts of 3, 0, 0 and 2 bytes make 16 + 5 + 8 = 29 bytes. Unlike the data file, nothing
// here is masked.
uint64_t user_file_write_info(const char* temp_path, const UserFileInfo& info) {
    unsigned char record[kUserFileInfoRecordCapacity];
    uint32_t used = 0;
    bool fits = true;
    // text4 comes first in the file; user_file_read_info fills its fields in this same order, so
    // the two lists must change together.
    for (const Name* t : {&info.text4, &info.text1, &info.text2, &info.text3}) {
        uint32_t len = t->length();
        if (used + 4 + len > sizeof record) {
            fits = false;
            break;
        }
        append_u32(record + used, len);
        std::memcpy(record + used + 4, t->c_str(), len);
        used += 4 + len;
    }
    // Checked before the temporary file is opened, so a record that does not fit touches nothing
    // on disk.
    if (!fits || used + 8 > sizeof record) return kUserFileInfoTooLarge;
    for (int i = 0; i < 8; ++i) record[used + i] = static_cast<unsigned char>(static_cast<uint64_t>(info.stamp) >> (8 * i));
    used += 8;
    host::File* f = open_own_file_anew(temp_path, kStoreLabel);
    if (!f) return user_file_error_code(host::last_error());
    unsigned char header[8];
    append_u32(header, info.format_tag);
    append_u32(header + 4, user_file_crc32(record, used));
    uint64_t code = 0;
    bool ok = write_all(f, header, 8, &code) && write_all(f, record, used, &code);
    if (ok && !host::file_flush(f)) {
        code = user_file_error_code(host::last_error());
        ok = false;
    }
    host::file_close(f);
    return ok ? 0 : code;
}

// Tells whether the file is exactly what user_file_write_data would write for this tag and
// payload. An error while reading counts as a difference.
bool user_file_holds(const char* path, uint32_t format_tag, const void* payload, uint32_t n) {
    host::File* f = host::file_open(path, host::FileAccess::read, host::FileCreate::open_existing, int64_t{n} + 8);
    if (!f) return false;
    unsigned char expected[8], header[8];
    append_u32(expected, (format_tag & ~kUserFileMaskedBit) | kUserFileMaskedBit);
    append_u32(expected + 4, user_file_crc32(payload, n) ^ kUserFileChecksumMask);
    // The size is compared first, in 64 bits so that adding 8 cannot wrap; a file with extra bytes
    // after a matching payload is therefore not the same.
    bool same = host::file_size(f) == int64_t{n} + 8 && read_exact(f, header, 8) && std::memcmp(header, expected, 8) == 0;
    const unsigned char* p = static_cast<const unsigned char*>(payload);
    unsigned char chunk[4096];
    for (uint32_t at = 0; same && at < n;) {
        const uint32_t part = n - at < sizeof chunk ? n - at : static_cast<uint32_t>(sizeof chunk);
        same = read_exact(f, chunk, part);
        // The mask ends at a position in the payload, not in the chunk, hence `at + i`. A payload
        // of 5000 bytes is compared as 4096 and then 904.
        for (uint32_t i = 0; same && i < part && at + i < kUserFileMaskedBytes; ++i) chunk[i] ^= kUserFileByteMask;
        same = same && std::memcmp(chunk, p + at, part) == 0;
        at += part;
    }
    host::file_close(f);
    return same;
}

uint64_t user_file_commit(const char* final_path) {
    PathString final_string;
    final_string.init();
    final_string.append(final_path);
    PathString temp;
    if (!user_file_temp_path(final_string, &temp)) return user_file_error_code(host::kErrorFilenameTooLong);
    // A file about to be replaced may have a companion named after its first header word. That
    // word is known only from the old file, so the companion must be found and deleted before the
    // move. A missing or too short old file just skips this.
    if (host::File* old = host::file_open(final_path, host::FileAccess::read, host::FileCreate::open_existing)) {
        unsigned char header[8];
        if (read_exact(old, header, 8)) {
            char companion[PathString::kCapacity + 1];
            int n = std::snprintf(companion, sizeof companion, kCompanionFormat, final_path, read_u32(header));
            if (n > 0 && n < static_cast<int>(sizeof companion)) host::file_delete(companion);
        }
        // Closed before the move, so that this function's own handle does not stand in the way of
        // replacing the file.
        host::file_close(old);
    }
    if (!move_own_file_over(temp.data, final_path, kStoreLabel)) return user_file_error_code(host::last_error());
    return 0;
}

// Fills `buffer` with the unmasked payload and returns 0 only if tag, size and checksum all hold.
// The buffer may already be filled when a code comes back, so its bytes count only after a 0.
uint64_t user_file_read_data(const char* path, const UserFileDescriptor& d, void* buffer, uint32_t capacity) {
    host::File* f = host::file_open(path, host::FileAccess::read, host::FileCreate::open_existing);
    if (!f) return kUserFileCannotOpen;
    uint64_t code = 0;
    unsigned char header[8];
    uint32_t got = 0;
    if (!host::file_read(f, header, 8, &got)) {
        code = user_file_error_code(host::last_error());
    } else if (got != 8) {
        code = kUserFileBadChecksum;  // shorter than its header: a damaged file, not a read error
    } else {
        uint32_t word0 = read_u32(header);
        uint32_t word1 = read_u32(header + 4);
        // The masked bit is taken off first, since it describes how the file is stored and is not
        // part of the format tag.
        if (!d.accepts_tag(word0 & ~kUserFileMaskedBit)) {
            code = kUserFileBadTag;
        } else {
            uint32_t r = 0;
            if (!host::file_read(f, buffer, capacity, &r)) {
                code = user_file_error_code(host::last_error());
            } else {
                // Files without the bit are read as they are, with a plain checksum.
                if (word0 & kUserFileMaskedBit) {
                    unsigned char* p = static_cast<unsigned char*>(buffer);
                    uint32_t masked = r < kUserFileMaskedBytes ? r : kUserFileMaskedBytes;
                    for (uint32_t i = 0; i < masked; ++i) p[i] ^= kUserFileByteMask;
                    word1 ^= kUserFileChecksumMask;
                }
                unsigned char probe[8];
                uint32_t extra = 0;
                // Anything still to read means that the payload is larger than `capacity`; one
                // that fills the buffer exactly passes. This comes before the checksum, which
                // would fail on a cut payload and hide the real cause.
                if (!host::file_read(f, probe, 8, &extra) || extra != 0) {
                    code = kUserFileTooLarge;
                } else if (user_file_crc32(buffer, r) != word1) {
                    code = kUserFileBadChecksum;
                }
            }
        }
    }
    host::file_close(f);
    return code;
}

bool user_file_read_info(const char* path, const UserFileDescriptor& d, UserFileInfo* info, uint64_t* code) {
    *code = 0;
    // The descriptor's own values are put in first, so `info` holds them if the file cannot be
    // opened.
    info->fill_from(d);
    host::File* f = host::file_open(path, host::FileAccess::read, host::FileCreate::open_existing);
    if (!f) {
        *code = user_file_error_code(host::last_error());
        return false;
    }
    bool ok = false;
    unsigned char header[8];
    uint32_t got = 0;
    unsigned char collected[kUserFileInfoRecordCapacity + 1];
    uint32_t used = 0;
    if (!host::file_read(f, header, 8, &got)) {
        *code = user_file_error_code(host::last_error());
    } else if (got != 8) {
        *code = kUserFileBadChecksum;  // shorter than its header: damaged
    } else {
        info->format_tag = read_u32(header);
        if (!d.accepts_tag(info->format_tag)) {
            *code = kUserFileBadTag;
        } else {
            ok = true;
            // The record is gathered whole, length words included, because the checksum covers
            // those too. The texts reach `info` only after it has matched.
            for (int piece = 0; piece < 4 && ok; ++piece) {
                if (used + 4 > sizeof collected || !read_exact(f, collected + used, 4)) {
                    ok = false;
                    break;
                }
                uint32_t len = read_u32(collected + used);
                used += 4;
                // The length comes from the file, so it is compared with the room left instead of
                // being added to `used`, where a huge value could wrap round.
                if (len > sizeof collected - used || !read_exact(f, collected + used, len)) {
                    ok = false;
                    break;
                }
                used += len;
            }
            if (ok && (used + 8 > sizeof collected || !read_exact(f, collected + used, 8))) ok = false;
            if (ok) used += 8;
            // Computed over exactly the bytes gathered, from the first length word to the end of
            // the stamp.
            if (ok && user_file_crc32(collected, used) != read_u32(header + 4)) ok = false;
        }
    }
    host::file_close(f);
    if (!ok) return false;
    uint32_t at = 0;
    // The same order as in user_file_write_info. The lengths are checked against `used` again as
    // the gathered bytes are split up.
    Name* fields[4] = {&info->text4, &info->text1, &info->text2, &info->text3};
    for (Name* field : fields) {
        if (at + 4 > used) {
            *code = kUserFileBadChecksum;
            return false;
        }
        uint32_t len = read_u32(collected + at);
        at += 4;
        if (len > used - at) {
            *code = kUserFileBadChecksum;
            return false;
        }
        *field = Name(reinterpret_cast<const char*>(collected + at), len);
        at += len;
    }
    if (at + 8 > used) {
        *code = kUserFileBadChecksum;
        return false;
    }
    uint64_t stamp = 0;
    // Put together byte by byte in an unsigned value, so that no shift touches a sign bit; the
    // cast afterwards gives back a negative stamp too.
    for (int i = 0; i < 8; ++i) stamp |= static_cast<uint64_t>(collected[at + i]) << (8 * i);
    info->stamp = static_cast<int64_t>(stamp);
    return true;
}
