#pragma once
// Keyed text lookup: the process-wide text table (key -> text, loaded from text-table files),
// placeholder and markup expansion, the single result slot, the text-masking mode, the two
// cached texts and the small text context that the interface reads.
//
// Everything here is global and unguarded: it runs on the frame thread only and is not
// re-entrant (a markup handler must not call text_lookup).
#include <cstdint>

#include "platform/text/text_buffer.h"
#include "script/binding/dyn_array.h"
#include "script/binding/name_handle.h"
#include "script/binding/name_hash_map.h"

namespace host {
struct File;
}

// The caller's placeholder arguments: {placeholder name, text} in 16-byte entries.
struct TextArgMap : NameHashMap {
    void init() { NameHashMap::init(16, -1); }
    // New or replaced argument (references taken for both names).
    bool set(const NameArg& key, const NameArg& value);
    // The argument's text, or null when absent.
    NameHandle* text_of(const NameArg& key) const;
    // Every key and text released and the storage freed; the map may be filled again.
    void destroy_entries();
};

// Markup arguments handed to a handler: owned PathString pointers.
struct MarkupArgs {
    const DynArray8* list;
    int32_t count() const { return list->count; }
    const PathString& at(int32_t i) const { return *list->as<PathString*>(i); }
};

class TextMarkupHandler {
public:
    virtual void produce(const MarkupArgs& args, TextBuffer1025* out) = 0;
    virtual ~TextMarkupHandler() = default;
};

// Where text-table files come from. The loader starts one read of the whole file and polls it
// every millisecond until it completes.
class TextFileReader {
public:
    enum class Poll { pending, done, failed };
    virtual ~TextFileReader() = default;
    // Size in bytes of the named file, -1 when there is none.
    virtual int64_t size_of(const char* name) = 0;
    // Starts reading `size` bytes into `buffer`; a request id, or -1 when none could be started.
    virtual int32_t start_read(const char* name, void* buffer, int64_t size) = 0;
    virtual Poll poll(int32_t request) = 0;
    virtual void release(int32_t request) = 0;
    // True while the engine shuts down: the loader gives up waiting.
    virtual bool stopping() { return false; }
};

// Reads files below a folder of the real file system, synchronously.
// Text-table files of a folder. Only a regular file of at most kLargestFile bytes is read (its
// size is the size of the file a name leads to, through a symbolic link too); problem() then says
// what stood in the last refused one's place, as the rest of a sentence about its path.
class FolderTextFileReader : public TextFileReader {
public:
    // A text table is a few hundred kilobytes of keys and texts.
    static constexpr int64_t kLargestFile = int64_t{64} << 20;
    explicit FolderTextFileReader(const char* folder);
    int64_t size_of(const char* name) override;
    int32_t start_read(const char* name, void* buffer, int64_t size) override;
    Poll poll(int32_t request) override;
    void release(int32_t request) override;
    // Why the last size_of or read found no file to read ("is a FIFO, not a regular file", "is N
    // bytes, more than ..."), empty when it did.
    const char* problem() const { return problem_; }

private:
    bool path_for(const char* name, PathString* out) const;
    // The file opened for reading, or null with problem() set.
    host::File* open(const char* path);
    PathString folder_;
    bool last_ok_ = false;
    char problem_[160] = {};
};

struct BlobRegistry;
struct BlobReadRequest;

// Reads text-table files as named blobs of the engine's blob registry (a missing blob is fatal,
// as for every named blob).
class BlobTextFileReader : public TextFileReader {
public:
    explicit BlobTextFileReader(BlobRegistry* registry);
    ~BlobTextFileReader() override;
    int64_t size_of(const char* name) override;
    int32_t start_read(const char* name, void* buffer, int64_t size) override;
    Poll poll(int32_t request) override;
    void release(int32_t request) override;

private:
    BlobRegistry* registry_;
    BlobReadRequest* request_;
};

struct TextTable {
    // Registers the markup handlers, reads the named file and merges its pairs (a later file
    // overrides per key), then refreshes the cached texts. False when the file could not be read
    // or is damaged; the table is then left as it was.
    static bool load(TextFileReader& reader, const char* file_name, bool mask);
    // Merges the pairs of one text-table file held in memory. Every length is checked against the
    // data before anything is inserted: a damaged file is refused whole.
    static bool load_bytes(const void* data, int64_t size, bool mask);
    static void unload();
    // Slot of the key in `map`, or the map's capacity when absent.
    static int32_t find_by_hash(const NameHashMap& map, const NameArg& key);
    // The table itself (16-byte entries {key, text}).
    static NameHashMap& map();
};

// The fixed keys a module looks up, entered where the module names them (one static list per
// module, e.g. `const TextKeyList s_keys("online request queue", kKeys, 2);`). The engine's text
// service checks every list against the loaded tables at boot, so a text the shipped tables lack
// is reported before it shows as its key.
struct TextKeyList {
    TextKeyList(const char* user, const char* const* keys, int32_t count);
    const char* user;
    const char* const* keys;
    int32_t count;
    const TextKeyList* next;
};
// The registered lists, the last registered first.
const TextKeyList* text_key_lists();
// Reports each registered key no loaded table holds ("text tables: no text for the key '...' that
// the <user> looks up; it shows as MISSING:..."); the number reported.
int32_t report_missing_text_keys();

// Returns the expanded text of the key. The pointed-to name stays valid only until the next call.
NameHandle** text_lookup(const NameArg& key, const TextArgMap& args);
NameHandle** text_lookup(const NameArg& key);
bool text_find(const NameArg& key);
// The text of a key in variant 0 or 1: variant 1 is the text of the key followed by the variant
// suffix when the table holds it, else (and for variant 0) the key's own text.
NameHandle** text_lookup_variant(const NameArg& key, int32_t variant);
constexpr const char* kTextVariantSuffix = "#1";
NameHandle* text_mask(NameHandle* text);

void text_set_style_context(bool substitute_names, const unsigned char (&value)[64], const NameArg& name,
                            const uint32_t& number);
NameHandle** text_fixed_choice(bool present, bool value);

// The text context read by the interface and the scripts.
extern bool g_text_substitute_names;
extern unsigned char g_text_context_value[64];
extern NameHandle* g_text_context_name;
extern uint32_t g_text_context_number;

extern NameHandle* g_text_result;
extern NameHandle* g_cached_text_0;
extern NameHandle* g_cached_text_1;
extern TextBuffer1025 g_text_work;
extern TextBuffer1025 g_text_out;

// The fixed texts of the expansion.
constexpr const char* kTextMissingKeyFormat = "MISSING:%s";
constexpr const char* kTextMissingPlaceholderFormat = "??%s??";
constexpr const char* kTextUnbalancedNotice = "<unbalanced braces>";
constexpr const char* kTextUnknownMarkup = "<unknown markup>";
constexpr const char* kTextCachedKey0 = "substitute_name";
constexpr const char* kTextCachedKey1 = "substitute_name_alt";
// Bounds of the recursive passes: a text that names itself, or a handler whose output brings
// new brackets, stops expanding here.
constexpr int32_t kTextExpandDepthLimit = 12;
constexpr int32_t kTextExpandStepLimit = 2048;
