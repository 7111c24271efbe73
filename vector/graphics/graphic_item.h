#pragma once
// Graphic items: the description of one small vector graphic (id, name, settings header, flags,
// category mask and its data block of compact path commands), the rules for graphic ids, and the
// table of built-in graphics read from one binary file and addressed directly by id.
#include <cstddef>
#include <cstdint>

#include "game/records/graphic_header.h"
#include "script/binding/dyn_array.h"
#include "script/binding/file_system.h"
#include "script/binding/name_handle.h"
#include "vector/shapes/path_stream.h"

class FileSystem;
struct ServiceRegistry;

// Ids: 0 none; 1 to 1,023 built-in graphics (table slot of the same number); 1,024 and above
// user graphics; 0x400000 and above data ids carried in a header.
constexpr uint32_t kFirstUserGraphicId = 1024;
constexpr uint32_t kFirstDataId = 0x400000;
inline bool graphic_id_is_builtin(uint32_t id) { return id < kFirstUserGraphicId; }
inline bool graphic_id_is_user(uint32_t id) { return id >= kFirstUserGraphicId; }

enum GraphicItemFlag : uint8_t {
    kGraphicBuiltin = 0x1,
    kGraphicUser = 0x2,
    kGraphicFileFlag = 0x4,
};

// The category every graphic read into the table's slots belongs to.
constexpr int32_t kGraphicCategoryBuiltin = 8;

// A header counts as set when its kind is not 0 and its two links and data id are all given.
inline bool graphic_header_is_set(const GraphicHeader& h) {
    return h.linked != 0 && h.ref_a != -1 && h.ref_b != -1 && h.document_id != -1;
}

struct GraphicItem {
    static constexpr int32_t kNameBytes = 64;

    int32_t id;
    char name[kNameBytes];
    GraphicHeader header;
    uint8_t flags;
    uint32_t category_mask;
    GraphicData* data;  // owned by whoever allocated it

    GraphicItem() { init(); }
    // Leaves every field unset, for slots that are set as they are taken.
    struct Unset {};
    explicit GraphicItem(Unset) {}
    void init();
    // Copies id, name, header, flags and mask; with the flag also the other's block over this
    // item's block, only when this block is at least as large (false when it is not).
    bool copy_from(const GraphicItem& other, bool with_data);
    bool copy_data(const GraphicItem& other);
    void set_present(bool on) { set_flag(kGraphicBuiltin, on); }
    void set_user_flag(bool on) { set_flag(kGraphicUser, on); }
    bool is_user() const { return (flags & kGraphicUser) != 0; }
    bool has_category(int32_t n) const { return n >= 0 && n < 32 && ((category_mask >> n) & 1u) != 0; }
    void set_category(int32_t n, bool on);
    void set_id(int32_t value) { id = value; }
    // Stores the text cut to 63 characters, zero-filled.
    void set_name(const char* text);
    // The first character of the name, '-' and the suffix name.
    void rename_with_suffix();
    // The path under which the file system stores the graphic's name: the folder it gives for
    // the name, with the name appended when it asks for that (cut at 261 characters).
    Name file_path(FileSystem& file_system) const;

private:
    void set_flag(uint8_t bit, bool on) { flags = on ? static_cast<uint8_t>(flags | bit) : static_cast<uint8_t>(flags & ~bit); }
};

// The suffix of renamed graphics (8 characters).
constexpr const char* kGraphicSuffixName = "userdraw";

// A read cursor over one open file with a 64 KiB buffer.
struct ChunkReader64K {
    static constexpr int32_t kBufferBytes = 65536;
    FileSystem* file_system;
    struct FileHandle* handle;
    int32_t position;  // in the buffer; 65,536 when empty
    int32_t filled;    // bytes of the buffer that hold file data
    int64_t remaining;  // file bytes not yet handed out
    uint8_t buffer[kBufferBytes];

    void open(FileSystem* fs, struct FileHandle* h);
    // False (nothing partial is trusted) when the file ends first.
    bool read(void* out, uint32_t n);
};

// The table of built-in graphics.
class GraphicTable {
public:
    static constexpr int32_t kSlots = 1024;
    // The name of the file system in the registry and the path of the built-in graphics file.
    static constexpr const char* kFileSystemName = kFileLayerName;
    static constexpr const char* kFilePath = "data/graphics/builtin.gfx";
    static constexpr uint8_t kFileVersion = 4;

    // A table whose slots cannot be had is a fatal error; the other form leaves it without them
    // (slots null) for its maker to retry with take_slots() or give up on.
    GraphicTable();
    struct MayLackSlots {};
    explicit GraphicTable(MayLackSlots);
    ~GraphicTable() { destroy(); }
    // Allocates the slots (empty items); false (nothing changed) when they cannot be had.
    bool take_slots();
    GraphicTable(const GraphicTable&) = delete;
    GraphicTable& operator=(const GraphicTable&) = delete;

    void destroy();
    void clear();
    // The slot of a present id below 1,024, else null.
    GraphicItem* get(uint32_t id);
    // Appends every present slot whose id is not 0, in ascending id order.
    void collect_present(DynArray8& out);
    // Reads the built-in graphics file found through the registry's file system.
    void load_file(ServiceRegistry* registry);
    // Writes the item's header as a schema blob to a file of its own, and the time of the save
    // to the time file beside it (nothing without the registry's file system, reported by name;
    // no time when the header was not committed). True when both files were written.
    static bool save_header(ServiceRegistry* registry, const GraphicItem& item);
    static constexpr const char* kHeaderFilePattern = "data/graphics/header_%d.bin";
    static constexpr const char* kHeaderTimeFile = "data/graphics/header_time.txt";
    // The same from a file system directly.
    void load_from(FileSystem* file_system, const char* path);

    int32_t template_count() const { return templates.count; }
    GraphicItem& template_at(int32_t i) const { return templates.as<GraphicItem>(i); }

    GraphicItem* slots;  // kSlots items
    uint32_t present[32];
    DynArray8 blocks;  // GraphicData*
    DynArray<sizeof(GraphicItem)> templates;
    DynArray8 template_blocks;
};

// The saved record of a graphic item (header, flags, category mask, id, name).
struct SchemaRecordType;
struct SchemaContext;
namespace graphic_item_schema {
constexpr const char* kLayout = "GraphicItem";
void declare(SchemaContext& ctx);
void write(SchemaContext& ctx);
void read(SchemaContext& ctx);
}  // namespace graphic_item_schema
extern const SchemaRecordType kGraphicItemRecord;

// Replaces every solid colour of a template stream by opaque mid-grey (128, 128, 128, 255),
// skipping every other command's operands; the walk ends at the end command or the block's end.
void grey_template_stream(uint8_t* bytes, uint32_t length);
