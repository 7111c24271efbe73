/*
 * Turns a key into the text to show: it finds the text in one global table, fills in
 * {placeholders}, then replaces [markup] groups with the output of their handlers. text_lookup
 * seeds two shared work buffers, the two recursive passes rewrite g_text_out, and the outcome is
 * interned into one result slot that the next lookup overwrites. The buffers, the markup arguments
 * and the step budget are plain globals, so lookups must not run at the same time. Tables come
 * from a TextFileReader, which load polls until the bytes can be checked and merged.
 */
#include "platform/text/text_table.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "host/os/files.h"
#include "host/thread/thread.h"
#include "platform/text/text_markup.h"
#include "script/binding/blob_registry.h"
#include "script/binding/heap.h"
#include "script/binding/engine_services.h"

// Both buffers are rewritten at every depth of the recursion, so a pass takes its input as a
// separate copy and not as a reference to one of them.
TextBuffer1025 g_text_work;
TextBuffer1025 g_text_out;
// The result slot and the cached texts start as the pool's empty name (never freed, so the
// slots own no reference until a lookup or a load replaces them).
NameHandle* g_text_result = StringPool::instance().empty();
NameHandle* g_cached_text_0 = StringPool::instance().empty();
NameHandle* g_cached_text_1 = StringPool::instance().empty();
bool g_text_substitute_names = false;
// 48 zero bytes, 8 bytes of all ones, then the byte 4 and seven zero bytes.
unsigned char g_text_context_value[64] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                          0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                          0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                          0,    0,    0,    0,    0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF, 4,    0,    0,    0,    0,    0,    0,    0};
NameHandle* g_text_context_name = StringPool::instance().empty();
uint32_t g_text_context_number = 0;

namespace {

NameHashMap g_text_table_map;  // zero until first use: capacity 0, no empty key yet
bool g_text_table_ready = false;
TextArgMap g_empty_args;
bool g_empty_args_ready = false;

// Markup arguments, owned; emptied at the start of every markup step.
DynArray8 g_markup_args = {nullptr, 0, 0, -1};

// Steps left in the current lookup: every pass invocation takes one.
int32_t g_expand_steps_left = 0;

NameHashMap& table() {
    if (!g_text_table_ready) {
        g_text_table_map.init(16, -1);
        g_text_table_ready = true;
    }
    return g_text_table_map;
}

const TextArgMap& empty_args() {
    if (!g_empty_args_ready) {
        g_empty_args.init();
        g_empty_args_ready = true;
    }
    return g_empty_args;
}

NameHandle* empty_name() { return StringPool::instance().empty(); }

// Takes over the caller's reference. The slot is switched before the old name is released, so it
// never points at a freed name; if both are the same name, one of its two references goes.
void store_result(NameHandle* fresh) {
    NameHandle* old = g_text_result;
    g_text_result = fresh;
    name_release(old);
}

NameHandle* text_value_at(const NameHashMap& map, int32_t slot) {
    return *reinterpret_cast<NameHandle**>(map.value_at(slot));
}

// The text a name maps to in `map`, or null.
NameHandle* lookup_in(const NameHashMap& map, const char* chars) {
    if (map.capacity <= 0) return nullptr;
    int32_t slot = TextTable::find_by_hash(map, NameArg(chars));
    return slot < map.capacity ? text_value_at(map, slot) : nullptr;
}

// A 1,025-character buffer with a zero-terminated view of its text.
bool has_both(const TextBuffer1025& b, char open, char close) { return b.contains(open) && b.contains(close); }

// Collects the inner texts of the closed top-level groups of `text` (open/close characters),
// as interned names appended to `out`. Returns true when the scan ended inside an open group.
bool collect_groups(const char* text, int32_t length, char open, char close, DynArray8* out) {
    // Only the outermost groups are cut out: '{a{b}}c{d}' gives 'a{b}' and 'd', and the nested
    // group is left for the recursion. A closing character at depth 0 is ignored, and a group that
    // never closes is not collected, so '{a' gives nothing and returns true.
    int32_t depth = 0;
    int32_t start = 0;
    for (int32_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == open) {
            if (depth == 0) start = i + 1;
            depth += 1;
        } else if (c == close && depth > 0) {
            depth -= 1;
            if (depth == 0) {
                NameHandle* inner = StringPool::instance().intern(text + start, static_cast<uint32_t>(i - start));
                if (!out->push(inner)) name_release(inner);
            }
        }
    }
    return depth > 0;
}

void release_names(DynArray8* names) {
    name_handle_array_release_all(*names);
    names->release();
}

void clear_markup_args() {
    for (int32_t i = 0; i < g_markup_args.count; ++i) {
        PathString* arg = g_markup_args.as<PathString*>(i);
        engine_heap().free(arg);
    }
    g_markup_args.count = 0;
}

// An argument whose room cannot be had fails the expansion as every allocation that cannot be had
// does (the arguments kept so far go at the next expansion).
void append_markup_arg(const char* chars, size_t length) {
    void* block = engine_heap().allocate(sizeof(PathString), alignof(PathString));
    if (!block) throw std::bad_alloc();
    PathString* arg = static_cast<PathString*>(block);
    arg->init();
    arg->append(chars, length);
    if (!g_markup_args.push(arg)) {
        engine_heap().free(arg);
        throw std::bad_alloc();
    }
}

// Removes the spaces inside the closed top-level brace groups of g_text_work, nested ones
// included, and leaves the rest alone: 'Hi { a b } x' becomes 'Hi {ab} x'. Placeholder names are
// therefore matched without spaces. It scans a copy because replace_all changes the buffer while
// the loop is still running.
void text_expand_work_buffer() {
    PathString scan;
    scan.init();
    scan.append(g_text_work.data, static_cast<size_t>(g_text_work.length));
    int32_t depth = 0;
    int32_t start = 0;
    for (int32_t i = 0; i < scan.length; ++i) {
        char c = scan.data[i];
        if (c == '{') {
            if (depth == 0) start = i;
            depth += 1;
        } else if (c == '}' && depth > 0) {
            depth -= 1;
            if (depth != 0) continue;
            const int32_t n = i - start + 1;
            char written[PathString::kCapacity + 1];
            char squeezed[PathString::kCapacity + 1];
            std::memcpy(written, scan.data + start, static_cast<size_t>(n));
            int32_t m = 0;
            for (int32_t k = 0; k < n; ++k)
                if (written[k] != ' ') squeezed[m++] = written[k];
            if (m != n)
                g_text_work.replace_all(written, static_cast<size_t>(n), squeezed, static_cast<size_t>(m));
        }
    }
}

// Bounds the recursion in depth and in total work, which ends texts that lead back to themselves,
// such as a key a whose text is '{a}'. A refused step changes nothing, so braces or brackets not
// yet expanded stay in the result.
bool take_step(int32_t depth) {
    if (depth > kTextExpandDepthLimit || g_expand_steps_left <= 0) return false;
    g_expand_steps_left -= 1;
    return true;
}

// Rewrites g_text_out; piece only tells which part to work on. A piece with groups is taken apart
// and each inner text is expanded on its own, while a piece without braces is the name of one
// placeholder. For '{a{b}}' with b as 1, the output becomes '{a1}', and then a1 is looked up.
void text_expand_placeholders(const TextBuffer1025& piece, const TextArgMap& args, int32_t depth) {
    if (!take_step(depth)) return;
    const NameHashMap& tab = table();
    // With no group left in the output, the output itself is tried as a key and swapped for its
    // text, the table before the arguments. Braces inside that text are left as they are by this
    // step.
    if (!has_both(g_text_out, '{', '}')) {
        NameHandle* text = lookup_in(tab, g_text_out.c_str());
        if (!text) text = lookup_in(args, g_text_out.c_str());
        if (text) g_text_out.assign(text->c_str(), text->length());
        return;
    }
    if (!has_both(piece, '{', '}')) {
        char pattern[TextBuffer1025::kCapacity + 3];
        pattern[0] = '{';
        std::memcpy(pattern + 1, piece.data, static_cast<size_t>(piece.length));
        pattern[piece.length + 1] = '}';
        const size_t pattern_length = static_cast<size_t>(piece.length) + 2;
        // The table wins over the arguments, so an argument with the name of a table key is not
        // used.
        NameHandle* text = lookup_in(tab, piece.c_str());
        if (!text) text = lookup_in(args, piece.c_str());
        if (text) {
            g_text_out.replace_all(pattern, pattern_length, text->c_str(), text->length());
        } else {
            PathString missing;
            missing.init();
            missing.format(kTextMissingPlaceholderFormat, piece.c_str());
            g_text_out.replace_all(pattern, pattern_length, missing.data, static_cast<size_t>(missing.length));
        }
        return;
    }
    g_text_work.copy(piece);
    DynArray8 groups = {nullptr, 0, 0, -1};
    if (collect_groups(piece.data, piece.length, '{', '}', &groups)) g_text_out.assign(kTextUnbalancedNotice);
    for (int32_t i = 0; i < groups.count; ++i) {
        NameHandle* inner = groups.as<NameHandle*>(i);
        TextBuffer1025 copy;
        copy.assign(inner->c_str(), inner->length());
        text_expand_placeholders(copy, args, depth + 1);
    }
    // Inserted texts may bring placeholders of their own, so the output is walked again while it
    // has braces. The copy is needed because the walk changes g_text_out.
    if (groups.count > 0 && has_both(g_text_out, '{', '}')) {
        TextBuffer1025 whole(g_text_out);
        text_expand_placeholders(whole, args, depth + 1);
    }
    release_names(&groups);
}

void text_expand_markup(const TextBuffer1025& piece, const TextArgMap& args, int32_t depth) {
    if (!take_step(depth)) return;
    clear_markup_args();
    if (has_both(piece, '[', ']')) {
        g_text_work.copy(piece);
        DynArray8 groups = {nullptr, 0, 0, -1};
        collect_groups(piece.data, piece.length, '[', ']', &groups);
        // Inner groups are replaced before the outer ones: '[a,[b]]' first has '[b]' replaced, and
        // the second walk then hands the handler of a the produced text as its argument. A comma
        // in that text splits it like any other.
        for (int32_t i = 0; i < groups.count; ++i) {
            NameHandle* inner = groups.as<NameHandle*>(i);
            TextBuffer1025 copy;
            copy.assign(inner->c_str(), inner->length());
            text_expand_markup(copy, args, depth + 1);
        }
        if (groups.count > 0) {
            TextBuffer1025 whole(g_text_out);
            text_expand_markup(whole, args, depth + 1);
        }
        release_names(&groups);
        return;
    }
    // Reached with the inside of one group, or with text that has no brackets, such as 'Hello'. In
    // the second case the pattern built below is '[Hello]', which the output does not contain, so
    // nothing is replaced.
    const char* comma = static_cast<const char*>(std::memchr(piece.data, ',', static_cast<size_t>(piece.length)));
    const int32_t name_length = comma ? static_cast<int32_t>(comma - piece.data) : piece.length;
    TextMarkupHandler* handler = markup_handler_find(piece.data, static_cast<uint32_t>(name_length));
    if (handler && comma) {
        const char* rest = comma + 1;
        const char* end = piece.data + piece.length;
        // Empty arguments between commas are kept, an empty last one is not: 'x,1,,b' gives '1',
        // '' and 'b', while 'x,1,' gives only '1'.
        for (;;) {
            const char* next = static_cast<const char*>(std::memchr(rest, ',', static_cast<size_t>(end - rest)));
            if (!next) break;
            append_markup_arg(rest, static_cast<size_t>(next - rest));
            rest = next + 1;
        }
        if (rest < end) append_markup_arg(rest, static_cast<size_t>(end - rest));
    }
    for (int32_t i = 0; i < g_markup_args.count; ++i) {
        PathString* arg = g_markup_args.as<PathString*>(i);
        // Squeezes the spaces out in place; m never passes k, so no character is overwritten
        // before it is read. 'New York' arrives as 'NewYork'.
        int32_t m = 0;
        for (int32_t k = 0; k < arg->length; ++k)
            if (arg->data[k] != ' ') arg->data[m++] = arg->data[k];
        arg->length = m;
        arg->data[m] = 0;
    }
    TextBuffer1025 pattern;
    pattern.append_char('[');
    pattern.append(piece.data, static_cast<size_t>(piece.length));
    pattern.append_char(']');
    if (handler) {
        TextBuffer1025 produced;
        handler->produce(MarkupArgs{&g_markup_args}, &produced);
        g_text_out.replace_all(pattern.data, static_cast<size_t>(pattern.length), produced.data,
                               static_cast<size_t>(produced.length));
    } else {
        g_text_out.replace_all(pattern.data, static_cast<size_t>(pattern.length), kTextUnknownMarkup,
                               std::strlen(kTextUnknownMarkup));
    }
}

struct Reader {
    const unsigned char* data;
    int64_t size;
    int64_t position;
    bool read_i32(int32_t* out) {
        if (size - position < 4) return false;
        uint32_t v = static_cast<uint32_t>(data[position]) | static_cast<uint32_t>(data[position + 1]) << 8 |
                     static_cast<uint32_t>(data[position + 2]) << 16 | static_cast<uint32_t>(data[position + 3]) << 24;
        *out = static_cast<int32_t>(v);
        position += 4;
        return true;
    }
    // A length-prefixed run of bytes inside the data.
    bool read_text(const char** chars, uint32_t* length) {
        int32_t n = 0;
        if (!read_i32(&n) || n < 0 || size - position < n) return false;
        *chars = reinterpret_cast<const char*>(data + position);
        *length = static_cast<uint32_t>(n);
        position += n;
        return true;
    }
};

// The result slot is overwritten by the next lookup, so each text is assigned to a slot of its
// own. As a side effect, a successful load changes the last result.
void refresh_cached_texts() {
    name_assign(g_cached_text_0, *text_lookup(NameArg(kTextCachedKey0), empty_args()));
    name_assign(g_cached_text_1, *text_lookup(NameArg(kTextCachedKey1), empty_args()));
}

}  // namespace

bool TextArgMap::set(const NameArg& key, const NameArg& value) {
    NameHandle* text = nullptr;
    name_handle_from_text(value, &text);
    bool ok = set_name_value(key, text);
    name_release(text);
    return ok;
}

NameHandle* TextArgMap::text_of(const NameArg& key) const {
    if (capacity <= 0) return nullptr;
    int32_t slot = find(key);
    return slot < capacity ? text_value_at(*this, slot) : nullptr;
}

void TextArgMap::destroy_entries() {
    clear_name_values();
    release();
}

NameHashMap& TextTable::map() { return table(); }

// Hashes the characters, so the key need not be interned first. Null counts as the empty text, and
// the capacity stands for not found, which holds for a map without storage too.
int32_t TextTable::find_by_hash(const NameHashMap& map, const NameArg& key) {
    if (map.capacity <= 0) return map.capacity;
    const char* text = key.c_str() ? key.c_str() : "";
    bool found = false;
    int32_t slot = map.find_slot(StringPool::string_hash(text, std::strlen(text)), NameArg(text), &found);
    return (found && slot >= 0 && slot < map.capacity) ? slot : map.capacity;
}

// The returned pointer leads to the shared result slot: a caller that keeps the text beyond the
// next lookup must add a reference.
NameHandle** text_lookup(const NameArg& key, const TextArgMap& args) {
    const char* key_text = key.c_str() ? key.c_str() : "";
    // The missing-key text is only for a key without an opening brace that is looked up without
    // arguments. With arguments the key itself passes through: 'abc' found nowhere comes out as
    // 'abc'.
    if (args.count <= 0 && !lookup_in(table(), key_text) && !std::strchr(key_text, '{')) {
        PathString missing;
        missing.init();
        missing.format(kTextMissingKeyFormat, key_text);
        store_result(StringPool::instance().intern(missing.data, static_cast<uint32_t>(missing.length)));
        return &g_text_result;
    }
    g_expand_steps_left = kTextExpandStepLimit;
    g_text_work.assign(key_text, key.length());
    text_expand_work_buffer();
    g_text_out.copy(g_text_work);
    {
        TextBuffer1025 piece(g_text_work);
        text_expand_placeholders(piece, args, 0);
    }
    {
        TextBuffer1025 piece(g_text_out);
        // Markup runs second so that it sees finished arguments: '[num,{n}]' with n as 5 has
        // become '[num,5]' by now.
        text_expand_markup(piece, args, 0);
    }
    store_result(StringPool::instance().intern(g_text_out.data, static_cast<uint32_t>(g_text_out.length)));
    return &g_text_result;
}

NameHandle** text_lookup(const NameArg& key) { return text_lookup(key, empty_args()); }

bool text_find(const NameArg& key) {
    const NameHashMap& tab = table();
    return TextTable::find_by_hash(tab, key) < tab.capacity;
}

namespace {
// Constant-initialised, so lists registered by any module's static initialisers find it ready.
const TextKeyList* g_text_key_lists = nullptr;
}  // namespace

TextKeyList::TextKeyList(const char* user_, const char* const* keys_, int32_t count_)
    : user(user_), keys(keys_), count(count_), next(g_text_key_lists) {
    // Links itself in at the head, so the last list constructed is walked first. The list and its
    // key array are used by address and must outlive every walk.
    g_text_key_lists = this;
}

const TextKeyList* text_key_lists() { return g_text_key_lists; }

int32_t report_missing_text_keys() {
    int32_t missing = 0;
    for (const TextKeyList* list = g_text_key_lists; list; list = list->next) {
        for (int32_t i = 0; i < list->count; ++i) {
            if (text_find(NameArg(list->keys[i]))) continue;
            ++missing;
            char shown[TextBuffer1025::kCapacity];
            std::snprintf(shown, sizeof shown, kTextMissingKeyFormat, list->keys[i]);
            engine_report_error("text tables: no text for the key '%s' that the %s looks up; it shows as %s",
                                list->keys[i], list->user, shown);
        }
    }
    return missing;
}

NameHandle** text_lookup_variant(const NameArg& key, int32_t variant) {
    if (variant == 1 && key.c_str()) {
        char alternative[TextBuffer1025::kCapacity];
        std::snprintf(alternative, sizeof alternative, "%s%s", key.c_str(), kTextVariantSuffix);
        if (text_find(NameArg(alternative))) return text_lookup(NameArg(alternative));
    }
    return text_lookup(key);
}

// Replaces ASCII letters and digits by X but keeps placeholders and percent codes: 'Hi {name},
// %d!' becomes 'XX {name}, %d!'. Bytes outside ASCII stay as they are. The caller owns the
// returned reference.
NameHandle* text_mask(NameHandle* text) {
    TextBuffer1025 out;
    const char* s = text ? text->c_str() : "";
    const int32_t n = text ? static_cast<int32_t>(text->length()) : 0;
    for (int32_t i = 0; i < n && out.length < out.capacity;) {
        char c = s[i];
        if (c == '%') {
            // The character after a percent sign is kept with it; a percent sign at the very end
            // is copied alone, and the loop then ends.
            out.append(s + i, i + 1 < n ? 2 : 1);
            i += 2;
        } else if (c == '{') {
            const char* close = static_cast<const char*>(std::memchr(s + i, '}', static_cast<size_t>(n - i)));
            int32_t end = close ? static_cast<int32_t>(close - s) + 1 : n;
            out.append(s + i, static_cast<size_t>(end - i));
            i = end;
        } else {
            bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            out.append_char(alnum ? 'X' : c);
            i += 1;
        }
    }
    return StringPool::instance().intern(out.data, static_cast<uint32_t>(out.length));
}

bool TextTable::load_bytes(const void* data, int64_t size, bool mask) {
    // The layout is a count, then for each entry a key and a text, both with a length in front.
    // The entries are all walked once before anything is stored, so a file that ends too early
    // leaves the table unchanged.
    Reader check{static_cast<const unsigned char*>(data), size, 0};
    int32_t count = 0;
    if (!check.read_i32(&count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        const char* chars;
        uint32_t length;
        if (!check.read_text(&chars, &length) || !check.read_text(&chars, &length)) return false;
    }
    NameHashMap& tab = table();
    if (count > 0 && tab.count + count > tab.limit) tab.rehash(tab.count + count);
    Reader in{static_cast<const unsigned char*>(data), size, 4};
    StringPool& pool = StringPool::instance();
    for (int32_t i = 0; i < count; ++i) {
        const char* key_chars = "";
        const char* text_chars = "";
        uint32_t key_length = 0, text_length = 0;
        if (!in.read_text(&key_chars, &key_length) || !in.read_text(&text_chars, &text_length)) break;
        NameHandle* key = pool.intern(key_chars, key_length);
        NameHandle* text = pool.intern(text_chars, text_length);
        if (mask) {
            NameHandle* masked = text_mask(text);
            name_release(text);
            text = masked;
        }
        tab.set_name_value(NameArg(key), text);
        name_release(key);
        name_release(text);
    }
    return true;
}

bool TextTable::load(TextFileReader& reader, const char* file_name, bool mask) {
    // The lookups of refresh_cached_texts below may meet markup, so the handlers have to be there
    // first.
    markup_handlers_register_builtin();
    const int64_t size = reader.size_of(file_name);
    if (size < 0) return false;
    // An empty file still gets one byte, so null can only mean a failed allocation; load_bytes
    // then refuses the file for lacking its count.
    void* buffer = engine_heap().allocate(size > 0 ? static_cast<size_t>(size) : 1);
    if (!buffer) return false;
    bool ok = false;
    const int32_t request = reader.start_read(file_name, buffer, size);
    if (request >= 0) {
        for (;;) {
            TextFileReader::Poll p = reader.poll(request);
            if (p == TextFileReader::Poll::done) {
                ok = true;
                break;
            }
            if (p == TextFileReader::Poll::failed || reader.stopping()) break;
            host::sleep_ms(1);
        }
        if (ok) ok = load_bytes(buffer, size, mask);
        // The request is released before the buffer is freed, because a read given up half way
        // still refers to that memory.
        reader.release(request);
    }
    engine_heap().free(buffer);
    if (ok) refresh_cached_texts();
    return ok;
}

void TextTable::unload() {
    if (g_text_table_ready) {
        table().clear_name_values();
        table().release();
    }
    markup_handlers_destroy();
    clear_markup_args();
    g_markup_args.release();
    // The result slot and the cached texts hold texts of the table (or its missing-key texts):
    // they go with it, so an unloaded table leaves no name behind.
    NameHandle* empty = StringPool::instance().empty();
    name_assign(g_text_result, empty);
    name_assign(g_cached_text_0, empty);
    name_assign(g_cached_text_1, empty);
}

void text_set_style_context(bool substitute_names, const unsigned char (&value)[64], const NameArg& name,
                            const uint32_t& number) {
    g_text_substitute_names = substitute_names;
    std::memcpy(g_text_context_value, value, sizeof g_text_context_value);
    NameHandle* fresh = nullptr;
    name_handle_from_text(name, &fresh);
    // The old name is released last, so the name argument may be built from it.
    NameHandle* old = g_text_context_name;
    g_text_context_name = fresh;
    name_release(old);
    g_text_context_number = number;
}

NameHandle** text_fixed_choice(bool present, bool value) {
    if (!g_cached_text_0) g_cached_text_0 = empty_name();
    if (!g_cached_text_1) g_cached_text_1 = empty_name();
    return (present && value) ? &g_cached_text_1 : &g_cached_text_0;
}

FolderTextFileReader::FolderTextFileReader(const char* folder) {
    folder_.init();
    folder_.append(folder ? folder : "");
}

// Joins folder and name: 'data/text' and 'en.bin' give 'data/text/en.bin'. A null or empty name is
// refused, and so is one with two dots in a row anywhere, even inside a file name.
bool FolderTextFileReader::path_for(const char* name, PathString* out) const {
    out->init();
    // Names stay inside the folder: no parent steps and no absolute paths.
    if (!name || !*name || name[0] == '/' || std::strstr(name, "..")) return false;
    return out->format("%s/%s", folder_.data, name);
}

host::File* FolderTextFileReader::open(const char* path) {
    // Cleared at each try, so an earlier failure does not linger; the text stays empty when the
    // file opened but its data was refused.
    problem_[0] = 0;
    host::File* file = host::file_open(path, host::FileAccess::read, host::FileCreate::open_existing, kLargestFile);
    if (!file) host::describe_open_failure(host::last_open_failure(), problem_, sizeof problem_);
    return file;
}

int64_t FolderTextFileReader::size_of(const char* name) {
    PathString path;
    if (!path_for(name, &path)) return -1;
    host::File* file = open(path.data);
    if (!file) return -1;
    const int64_t size = host::file_size(file);
    host::file_close(file);
    return size;
}

// Reads the whole file before returning and leaves the outcome in last_ok_ for poll. Only a
// refused name or size gives -1; a file that does not open or ends early still gives request 0,
// and poll then reports the failure.
int32_t FolderTextFileReader::start_read(const char* name, void* buffer, int64_t size) {
    PathString path;
    last_ok_ = false;
    if (!path_for(name, &path) || size < 0 || size > 0x7FFFFFFF) return -1;
    host::File* file = open(path.data);
    if (!file) return 0;
    uint32_t got_total = 0;
    bool ok = true;
    while (got_total < static_cast<uint32_t>(size)) {
        uint32_t got = 0;
        // A read may deliver less than asked, so the next one goes on from got_total. Nothing
        // delivered means the file ended before the size measured earlier, which fails the read.
        if (!host::file_read(file, static_cast<char*>(buffer) + got_total, static_cast<uint32_t>(size) - got_total, &got) ||
            got == 0) {
            ok = false;
            break;
        }
        got_total += got;
    }
    host::file_close(file);
    last_ok_ = ok;
    return 0;
}

TextFileReader::Poll FolderTextFileReader::poll(int32_t) { return last_ok_ ? Poll::done : Poll::failed; }

void FolderTextFileReader::release(int32_t) {}

BlobTextFileReader::BlobTextFileReader(BlobRegistry* registry) : registry_(registry), request_(new BlobReadRequest) {
    blob_request_clear_link(request_);
}

BlobTextFileReader::~BlobTextFileReader() {
    blob_request_free(request_);
    delete request_;
}

int64_t BlobTextFileReader::size_of(const char* name) {
    BlobRecord record{};
    registry_->find(&record, name);
    return record.size;
}

int32_t BlobTextFileReader::start_read(const char* name, void* buffer, int64_t size) {
    if (size < 0 || size > 0xFFFFFFFFll) return -1;
    // One request object serves every read, so the previous read is let go first. A second read
    // must not start while the first is still wanted.
    blob_request_free(request_);
    blob_request_clear_link(request_);
    BlobLoader loader{registry_};
    loader.start_read(request_, name, buffer, static_cast<uint32_t>(size));
    return 0;
}

TextFileReader::Poll BlobTextFileReader::poll(int32_t) {
    if (request_->status == BlobReadRequest::kStatusFinished) return Poll::done;
    if (request_->status == BlobReadRequest::kStatusFailed) return Poll::failed;
    return Poll::pending;
}

void BlobTextFileReader::release(int32_t) {
    blob_request_free(request_);
    blob_request_clear_link(request_);
}
