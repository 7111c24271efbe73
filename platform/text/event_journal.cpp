/*
 * Records timed number events, keeps them with the runs they belong to in a saved file, and sends
 * each value to the attached sender as a JSON message. Calls to update drive the life cycle: read
 * the saved file, open a run, take the clock correction, then finish one request at a time. Events
 * recorded before the run is open wait in a pending list that open_run moves over. Runs and the
 * correction refer to events by index, so events are removed through drop_oldest, which shifts
 * those indices. One file job exists at a time, and update disposes of it.
 */
#include "platform/text/event_journal.h"

#include <cjson/cJSON.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>

#include "host/os/files.h"
#include "host/os/time.h"
#include "host/thread/thread.h"
#include "platform/files/folder_files.h"
#include "platform/text/language.h"
#include "platform/text/text_table.h"
#include "platform/text/zero_blocks.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/number_range.h"

EventJournal* g_event_journal = nullptr;

namespace {

const TextKeyList s_journal_keys("event journal", kJournalDescriptorKeys, 3);

constexpr const char* kKeyFormat = "%s:%s";
constexpr const char* kNumberFormat = "%g";
// The category must already be escaped. This opens two objects, which kClosing ends.
constexpr const char* kOpeningFormat = "{\"time\":%.3f,\"category\":\"%s\",\"data\":{";
constexpr const char* kPairFormat = "\"%s\":\"%s\"";
constexpr const char* kPairSeparator = ", ";
constexpr const char* kClosing = "}}";
constexpr const char* kHeaderFormat =
    "{\"platform\":\"%s\",\"install\":\"%s\",\"%s\":\"%s\",\"%s\":\"%s\",\"run\":\"%s\",\"run_number\":%d,"
    "\"sender\":\"%s\"}";
constexpr const char* kHeaderOsField = "os";
constexpr const char* kHeaderProductField = "product";
constexpr const char* kProductText = "cricket";
constexpr const char* kPlatformTexts[5] = {"store_a", "store_b", "console_a", "console_b", "desktop"};
constexpr char kAngleReplacement = '_';

int64_t default_wall_clock() { return host::file_time_to_unix_seconds(host::file_time_now()); }

// Without a network adapter the identifier generator gives one fixed identifier, which would make
// every run and every installation alike. This version-1 style identifier stands in: the time in
// 100 ns ticks since 1582-10-15, a clock sequence that moves on when the time has not, and a
// random node with the multicast bit set (so it never equals an adapter's address).
void fallback_id(char (&out)[64]) {
    static uint64_t s_last = 0;
    static uint16_t s_sequence = 0;
    static uint64_t s_node = 0;
    if (s_node == 0) {
        // Drawn once per program run: the 48-bit node is never 0 after the next step, so this
        // branch is not entered again.
        std::random_device rd;
        s_node = ((static_cast<uint64_t>(rd()) << 16) ^ rd()) & 0xFFFFFFFFFFFFull;
        s_node |= 0x010000000000ull;
        s_sequence = static_cast<uint16_t>(rd());
    }
    const uint64_t ticks = static_cast<uint64_t>(host::file_time_now()) +
                           5748192000000000ull;  // 1582-10-15 to 1601-01-01 in 100 ns ticks
    // Two identifiers made within one tick, or after the clock was set back, share or repeat a
    // time; the sequence tells them apart.
    if (ticks <= s_last) s_sequence = static_cast<uint16_t>(s_sequence + 1);
    s_last = ticks;
    const uint32_t time_low = static_cast<uint32_t>(ticks);
    const uint16_t time_mid = static_cast<uint16_t>(ticks >> 32);
    // Twelve time bits with version 1 in the top four.
    const uint16_t time_hi = static_cast<uint16_t>(((ticks >> 48) & 0x0FFF) | 0x1000);
    // Fourteen sequence bits under the variant bits 10.
    const uint16_t clock = static_cast<uint16_t>((s_sequence & 0x3FFF) | 0x8000);
    std::snprintf(out, sizeof out, "%08x-%04x-%04x-%04x-%012llx", time_low, time_mid, time_hi, clock,
                  static_cast<unsigned long long>(s_node));
}

// Cuts the text to capacity - 1 characters and zeroes the rest, so records written to the file
// whole carry no leftover bytes. Null text counts as empty; capacity must be at least 1.
void copy_text(char* out, size_t capacity, const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    if (n >= capacity) n = capacity - 1;
    if (n) std::memcpy(out, text, n);
    std::memset(out + n, 0, capacity - n);
}

// The bounded text buffer's normalising step on key parts: surrounding white space removed.
void normalise(PathString& s) {
    int32_t start = 0;
    while (start < s.length && (s.data[start] == ' ' || s.data[start] == '\t')) ++start;
    int32_t end = s.length;
    while (end > start && (s.data[end - 1] == ' ' || s.data[end - 1] == '\t')) --end;
    // The ranges may overlap, hence memmove.
    std::memmove(s.data, s.data + start, static_cast<size_t>(end - start));
    s.length = end - start;
    s.data[s.length] = 0;
}

// With keep_slash false, " Match/Over @1 " becomes "Match:Over__1"; with it true the slash stays.
// Tabs inside the text are kept.
void clean_part(const NameArg& part, bool keep_slash, PathString* out) {
    out->init();
    out->append(part.c_str() ? part.c_str() : "");
    for (int32_t i = 0; i < out->length; ++i) {
        char& c = out->data[i];
        if (c == '<' || c == '>' || (c == '/' && !keep_slash)) c = ':';
        else if (c == '@') c = '_';
    }
    // Trimming comes before spaces turn into underscores; the other way round, outer spaces would
    // survive as underscores.
    normalise(*out);
    for (int32_t i = 0; i < out->length; ++i)
        if (out->data[i] == ' ') out->data[i] = '_';
}

// Reads integers low byte first and never moves past `size`. After a failed read the caller gives
// up, since a 64-bit read may have used its first half.
struct ByteReader {
    const uint8_t* data;
    uint32_t size;
    uint32_t position;
    bool take(void* out, uint32_t n) {
        // position never exceeds size, so this subtraction cannot wrap, as position + n could.
        if (size - position < n) return false;
        std::memcpy(out, data + position, n);
        position += n;
        return true;
    }
    bool u32(uint32_t* v) {
        uint8_t b[4];
        if (!take(b, 4)) return false;
        *v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
             static_cast<uint32_t>(b[3]) << 24;
        return true;
    }
    bool i32(int32_t* v) {
        uint32_t u;
        if (!u32(&u)) return false;
        *v = static_cast<int32_t>(u);
        return true;
    }
    bool i64(int64_t* v) {
        uint32_t lo, hi;
        if (!u32(&lo) || !u32(&hi)) return false;
        *v = static_cast<int64_t>(static_cast<uint64_t>(hi) << 32 | lo);
        return true;
    }
};

// Once a piece does not fit, `ok` stays false and later pieces are skipped, so a smaller one
// cannot land after a gap. The writer's user needs to test `ok` only once, at the end.
struct ByteWriter {
    uint8_t* data;
    uint32_t capacity;
    uint32_t position;
    bool ok;
    void put(const void* p, uint32_t n) {
        if (!ok || capacity - position < n) {
            ok = false;
            return;
        }
        std::memcpy(data + position, p, n);
        position += n;
    }
    void u32(uint32_t v) {
        uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
        put(b, 4);
    }
    void i64(int64_t v) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
    }
};

// Little-endian images of the fixed records, whatever the host's byte order.
void write_entry(ByteWriter& w, const EventEntry& e) {
    w.i64(e.time);
    uint32_t bits;
    std::memcpy(&bits, &e.value, 4);
    w.u32(bits);
    w.put(e.key, sizeof e.key);
}

bool read_entry(ByteReader& r, EventEntry* e) {
    uint32_t bits;
    if (!r.i64(&e->time) || !r.u32(&bits) || !r.take(e->key, sizeof e->key)) return false;
    std::memcpy(&e->value, &bits, 4);
    // The file's bytes may lack a terminator; this cuts the key at 51 characters.
    e->key[sizeof e->key - 1] = 0;
    return true;
}

// An operation whose outcome is known when it is made. Its state is final from the start, so
// update handles work done on the spot, or a store that gave no operation, like any other job.
class FinishedOperation : public AsyncOperation {
public:
    explicit FinishedOperation(bool ok) : ok_(ok) {}
    void start() override {}
    bool update(float) override { return true; }
    int32_t state() const override { return ok_ ? kAsyncSucceeded : kAsyncFailed; }
    uint64_t result() const override { return ok_ ? 0 : 1; }
    bool cancel() override { return false; }

private:
    bool ok_;
};

// The length of the shortest prefix of bytes[0, size) after which every byte is 0: whole blocks
// of zeros are passed over from the end, then the block holding the last non-zero byte is walked.
size_t loaded_extent(const uint8_t* bytes, size_t size) {
    size_t n = size;
    while (n >= kZeroBlockBytes && zero_block(bytes + n - kZeroBlockBytes)) n -= kZeroBlockBytes;
    while (n > 0 && bytes[n - 1] == 0) --n;
    return n;
}

}  // namespace

// Each pair holds its own references to key and value until clear. A full list refuses the pair
// before taking any.
bool JournalPairList::append(const NameArg& key, const NameArg& value) {
    if (count >= kJournalPairCapacity) return false;
    name_handle_from_text(key, &pairs[count].key);
    name_handle_from_text(value, &pairs[count].value);
    count += 1;
    return true;
}

void JournalPairList::clear() {
    for (int32_t i = 0; i < count; ++i) {
        name_release(pairs[i].key);
        name_release(pairs[i].value);
    }
    count = 0;
}

bool JournalText::allocate(int32_t n) {
    // The extra byte is for the terminator; capacity counts text alone.
    data = static_cast<char*>(engine_heap().allocate(static_cast<size_t>(n) + 1));
    capacity = length = 0;
    if (!data) return false;
    capacity = n;
    data[0] = 0;
    return true;
}

void JournalText::free_storage() {
    engine_heap().free(data);
    data = nullptr;
    capacity = length = 0;
}

// Text beyond the remaining room is cut off without a report. length never passes capacity, and
// the terminator always has its byte.
void JournalText::append(const char* text, size_t n) {
    size_t room = static_cast<size_t>(capacity - length);
    if (n > room) n = room;
    std::memcpy(data + length, text, n);
    length += static_cast<int32_t>(n);
    data[length] = 0;
}

void JournalText::append(const char* text) { append(text, std::strlen(text)); }

void JournalText::append_format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(data + length, static_cast<size_t>(capacity - length) + 1, fmt, args);
    va_end(args);
    // After a formatting error the old end is restored, dropping whatever was partly written.
    if (n < 0) {
        data[length] = 0;
        return;
    }
    // vsnprintf returns the length it wanted, not what it wrote: with 10 characters left and 25
    // wanted, 10 are kept and length becomes capacity.
    length = n > capacity - length ? capacity : length + n;
}

// Adds the text as the inside of a JSON string: a/b<c becomes a\/b_c. Null text adds nothing, and
// the loop ends once the buffer is full.
void json_escape_append(JournalText& buffer, const NameArg& text) {
    const char* s = text.c_str() ? text.c_str() : "";
    for (; *s && buffer.length < buffer.capacity; ++s) {
        const char* escape = nullptr;
        switch (*s) {
            case '\b': escape = "\\b"; break;
            case '\t': escape = "\\t"; break;
            case '\n': escape = "\\n"; break;
            case '\f': escape = "\\f"; break;
            case '\r': escape = "\\r"; break;
            case '"': escape = "\\\""; break;
            case '/': escape = "\\/"; break;
            case '\\': escape = "\\\\"; break;
            default: break;
        }
        if (escape) {
            buffer.append(escape, 2);
        } else {
            char c = (*s == '<' || *s == '>') ? kAngleReplacement : *s;
            buffer.append(&c, 1);
        }
    }
}

NameHandle* os_description_for(uint32_t major, uint32_t minor) {
    // Folds the version into one number, tested from newest to oldest: 10.0 gives 1000 and
    // "Windows 10 cricket", while 6.1 gives 601 and falls into the 600 band.
    const uint32_t v = major * 100 + minor;
    const char* text;
    if (v >= 1000) text = "Windows 10 %s";
    else if (v >= 603) text = "Windows 8.1 %s";
    else if (v >= 602) text = "Windows 8 %s";
    else if (v >= 600) text = "Windows 7 %s";
    else if (v >= 501) text = "Windows XP %s";
    else text = "Windows %s";
    char out[32];
    std::snprintf(out, sizeof out, text, kProductText);
    return StringPool::instance().intern(out);
}

// The engine runs on a host without a Windows version: the oldest text is given.
NameHandle* os_description() { return os_description_for(0, 0); }

EventJournal::EventJournal() : wall_clock(default_wall_clock), make_id(nullptr) {
    uuid_.clear();
    uuid_.init();
    // `had` gathers the outcome of the text buffers and the map, so that one test below covers
    // them together with the three raw blocks.
    bool had = send_.allocate(kJournalSendCapacity);
    batches_.init(16, 0);
    // The batches' map is fixed at its limit: it never grows after this.
    had = batches_.rehash(kJournalBatchLimit) && had;
    scratch_.init();
    events_ = static_cast<EventEntry*>(engine_heap().allocate(sizeof(EventEntry) * kJournalEventCapacity));
    had = upload_.allocate(kJournalUploadCapacity) && had;
    // Zeroed by the system like the save buffer: a read that clears it first can pass over it.
    load_area_ = static_cast<uint8_t*>(engine_heap().allocate_zeroed(kJournalFileCapacity));
    had = header_.allocate(kJournalHeaderCapacity) && had;
    // Zeroed by the system: its pages are touched only as a save writes them.
    save_buffer_ = static_cast<uint8_t*>(engine_heap().allocate_zeroed(kJournalFileCapacity));
    // A journal whose buffers cannot be had is not made: the engine's start of the journal
    // reports that as a start out of memory.
    if (!had || !events_ || !load_area_ || !save_buffer_) {
        // A constructor that throws gets no destructor call, so what was obtained is freed here.
        free_buffers();
        throw std::bad_alloc();
    }
    std::memset(response_, 0, sizeof response_);
    std::memset(install_id_, 0, sizeof install_id_);
}

EventJournal::~EventJournal() {
    // The sender may be gone by now: batches are freed unsent.
    sender_ = nullptr;
    // Must come before free_buffers: it walks the batches that free_buffers destroys, and deletes
    // a file job that was given the load area or the save buffer.
    flush();
    name_release(sender_name_);
    free_buffers();
}

void EventJournal::free_buffers() {
    scratch_.clear();
    batches_.destroy();
    send_.free_storage();
    upload_.free_storage();
    header_.free_storage();
    engine_heap().free(events_);
    engine_heap().free(load_area_);
    engine_heap().free(save_buffer_);
    events_ = nullptr;
    load_area_ = save_buffer_ = nullptr;
}

void EventJournal::attach_sender(JournalSender* sender, NameHandle* name) {
    sender_ = sender;
    // The old name is released last, after the new one is in place. The sender itself is borrowed,
    // not owned.
    NameHandle* old = sender_name_;
    sender_name_ = name;  // the caller's reference passes to the journal
    name_release(old);
    // Half of what update needs to run; enabled2_ must be set as well.
    enabled_ = 1;
}

// Builds "category:name" with both parts cleaned. Colons at the ends are trimmed, so an empty
// category with "wickets" gives "wickets", not ":wickets".
void EventJournal::make_key(const NameArg& category, const NameArg& name, char (&key)[52]) {
    PathString c, n;
    clean_part(category, false, &c);
    clean_part(name, false, &n);
    PathString joined;
    joined.init();
    joined.format(kKeyFormat, c.data, n.data);
    int32_t start = 0, end = joined.length;
    while (start < end && joined.data[start] == ':') ++start;
    while (end > start && joined.data[end - 1] == ':') --end;
    int32_t len = end - start;
    // 51 characters leave a terminator in the 52 bytes, and the rest is zeroed because the whole
    // key goes into the file.
    if (len > 51) len = 51;
    std::memset(key, 0, sizeof key);
    std::memcpy(key, joined.data + start, static_cast<size_t>(len));
}

// A full list loses its oldest event to make room for the new one.
void EventJournal::append_event(const EventEntry& e) {
    if (event_count_ >= kJournalEventCapacity) drop_oldest(1);
    events_[event_count_++] = e;
}

// Stores the event for the saved file, then sends the same value as text through record_text.
void EventJournal::record_number(const NameArg& category, const NameArg& name, float value) {
    EventEntry e{};
    make_key(category, name, e.key);
    // Whole seconds become microseconds, plus the server offset once a correction has been taken.
    e.time = wall_clock() * 1000000 + time_offset_;
    e.value = value;
    if (run_count_ > 0) {
        if (event_count_ >= kJournalEventCapacity) {
            // When the list is full, the events of the running upload go first. Setting in_flight_
            // to -1 keeps the end of that upload from dropping the same number again.
            if (in_flight_ != -1) {
                drop_oldest(in_flight_);
                in_flight_ = -1;
            }
            // Still full when no upload was running or it carried no events; a block is then
            // dropped, so the next events do not each move the whole list.
            if (event_count_ >= kJournalEventCapacity) drop_oldest(kJournalDropStep);
            // The oldest remaining event may now belong to a later run, which the header has to
            // name.
            rebuild_header();
        }
        events_[event_count_++] = e;
    } else {
        // No run is open yet; a full pending list shifts out its oldest event.
        if (pending_count_ >= kJournalPendingCapacity) {
            std::memmove(pending_, pending_ + 1, sizeof(EventEntry) * (kJournalPendingCapacity - 1));
            pending_count_ -= 1;
        }
        pending_[pending_count_++] = e;
    }
    char text[64];
    // %g keeps six significant digits: 1234567 is sent as 1.23457e+06, while the stored event
    // keeps the float.
    std::snprintf(text, sizeof text, kNumberFormat, static_cast<double>(value));
    record_text(category, name, NameArg(text));
}

void EventJournal::record_text(const NameArg& category, const NameArg& name, const NameArg& value) {
    send_.clear();
    json_escape_append(send_, value);
    PathString key;
    // Slashes stay in the sent key, whereas make_key turns them into colons for the stored one.
    clean_part(name, true, &key);
    scratch_.clear();
    // Interned before sending because send_ is only borrowed here as work space: send_pairs clears
    // it to build the message.
    NameHandle* text = StringPool::instance().intern(send_.data, static_cast<uint32_t>(send_.length));
    scratch_.append(NameArg(key.data), NameArg(text));
    // The pair took its own reference in append.
    name_release(text);
    send_pairs(category, scratch_);
}

// Sends one message such as {"time":12.500,"category":"match","data":{"overs":"20"}}. Without a
// sender the pairs are neither sent nor kept.
void EventJournal::send_pairs(const NameArg& category, const JournalPairList& pairs) {
    if (!sender_) return;
    // The category and the keys are escaped like the values, so every text is valid JSON.
    JournalText part;
    // Escaping at most doubles a text, so a full PathString fits.
    part.allocate(PathString::kCapacity * 2);
    json_escape_append(part, category);
    // Seconds of the performance clock, not the wall clock that stamps stored events.
    const double seconds = perf_clock_seconds();
    send_.clear();
    send_.append_format(kOpeningFormat, seconds, part.data);
    for (int32_t i = 0; i < pairs.count; ++i) {
        if (i > 0) send_.append(kPairSeparator);
        // The category is already in send_, so its buffer can be reused for the keys.
        part.clear();
        json_escape_append(part, NameArg(pairs.pairs[i].key));
        // The value goes in as it stands: whoever fills the list has to escape it, as record_text
        // does.
        send_.append_format(kPairFormat, part.data, pairs.pairs[i].value->c_str());
    }
    send_.append(kClosing);
    part.free_storage();
    sender_->send(NameArg(send_.data));
}

// Removes the n oldest events and shifts what points into the list. in_flight_ is not changed
// here; callers reset it themselves.
void EventJournal::drop_oldest(int32_t n) {
    if (n <= 0) return;
    if (n > event_count_) n = event_count_;
    std::memmove(events_, events_ + n, sizeof(EventEntry) * static_cast<size_t>(event_count_ - n));
    event_count_ -= n;
    for (int32_t i = 0; i < run_count_; ++i) {
        // Dropping 10 events moves a run's start from 25 to 15; a start at 4 would be -6 and
        // becomes -1, meaning that the run's first event is gone.
        int32_t idx = runs_[i].first_event - n;
        runs_[i].first_event = idx < -1 ? -1 : idx;
    }
    // The events that remain still need the correction, so the start stops at 0; -1 would mean
    // that nothing waits for it.
    if (correction_start_ >= 0) correction_start_ = correction_start_ - n < 0 ? 0 : correction_start_ - n;
}

// Moves the run records only. `a` must not exceed run_count_; the events and the indices into them
// stay as they are.
void EventJournal::remove_runs_before(int32_t a) {
    if (a <= 0) return;
    std::memmove(runs_, runs_ + a, sizeof(RunRecord) * static_cast<size_t>(run_count_ - a));
    run_count_ -= a;
}

void EventJournal::rebuild_header() {
    int32_t a = 0;
    // Finds the run that owns event 0, the last one in order starting at or before it: starts of
    // -1, 0 and 40 give 1.
    for (int32_t i = 0; i < run_count_ && runs_[i].first_event < 1; ++i) a = i;
    const uint8_t kind = g_platform_kind;
    // Kinds 1 to 4 pick their own text, any other value the last.
    const char* platform = (kind >= 1 && kind <= 4) ? kPlatformTexts[kind - 1] : kPlatformTexts[4];
    NameHandle* os = os_description();
    header_.clear();
    header_.append_format(kHeaderFormat, platform, install_id_, kHeaderOsField, os->c_str(), kHeaderProductField,
                          kProductText, run_count_ > 0 ? runs_[a].run_id : "", run_count_ > 0 ? runs_[a].run_number : 0,
                          sender_name_ ? sender_name_->c_str() : "");
    name_release(os);
    // Only now may the records move: `a` counted in the old order while the header was written.
    // The runs removed have no events left.
    remove_runs_before(a);
}

bool EventJournal::set_load_bytes(const void* data, uint32_t size) {
    if (size > kJournalFileCapacity) return false;
    std::memcpy(load_area_, data, size);
    // The flag says that the area is still as zeroed by the heap; once bytes were copied in, it
    // stays false.
    load_area_zeroed_ = load_area_zeroed_ && size == 0;
    load_size_ = size;
    return true;
}

// Reads the fields in the order write_saved writes them. The journal's own state changes only
// after the last check, so a refused file leaves it as it was.
bool EventJournal::load_saved() {
    // A size beyond the area is read as 0, which then fails at the first field.
    ByteReader r{load_area_, load_size_ > kJournalFileCapacity ? 0u : load_size_, 0};
    uint32_t magic, version, n;
    if (!r.u32(&magic) || magic != kJournalMagic || !r.u32(&version) || version != kJournalVersion) return false;
    if (!r.u32(&n) || n < 1 || n > 64) return false;
    char id[64];
    // The writer never stores an empty identifier (it saves nothing then): a file whose
    // identifier reads as empty is damaged, and accepting it would leave a journal that cannot save.
    if (!r.take(id, n) || id[0] == 0) return false;
    int32_t run_counter, second, last_value, run_count, event_count;
    int64_t last_time;
    if (!r.i32(&run_counter) || !r.i32(&second) || !r.i32(&last_value) || !r.i64(&last_time) || !r.i32(&run_count))
        return false;
    if (run_count < 0 || run_count > kJournalRunCapacity) return false;
    // Collected in a local table, because a later check may still refuse the file.
    RunRecord runs[kJournalRunCapacity];
    for (int32_t i = 0; i < run_count; ++i) {
        if (!r.take(runs[i].run_id, 64) || !r.i32(&runs[i].run_number) || !r.i32(&runs[i].first_event)) return false;
        runs[i].run_id[63] = 0;
        if (runs[i].first_event > kJournalEventCapacity) return false;
        // Any index below 0 means the run's events are gone; it is kept as -1 so that later
        // subtractions cannot overflow.
        if (runs[i].first_event < -1) runs[i].first_event = -1;
    }
    if (!r.i32(&event_count) || event_count < 0 || event_count > kJournalEventCapacity) return false;
    // A run starts at or before the end of the events (at the end: it has none yet). An index past
    // them never comes from a journal that was written whole, so the file is damaged.
    for (int32_t i = 0; i < run_count; ++i)
        if (runs[i].first_event > event_count) return false;
    // Dividing the remaining bytes avoids an overflowing product. With this passed, read_entry
    // cannot run short, so its result is not tested.
    if ((r.size - r.position) / sizeof(EventEntry) < static_cast<uint32_t>(event_count)) return false;
    for (int32_t i = 0; i < event_count; ++i) read_entry(r, &events_[i]);
    // Accepted: take everything over.
    event_count_ = event_count;
    std::memcpy(runs_, runs, sizeof(RunRecord) * static_cast<size_t>(run_count));
    run_count_ = run_count;
    // The stored identifier may have no terminator, so it is cut to leave room for one.
    const uint32_t id_length = n < kJournalInstallIdCapacity ? n : kJournalInstallIdCapacity - 1;
    std::memset(install_id_, 0, sizeof install_id_);
    std::memcpy(install_id_, id, id_length);
    install_id_[id_length] = 0;
    run_counter_ = run_counter;
    second_counter_ = second;
    // The saved run never recorded its own end. Its closing event is made here, from the time and
    // length that write_saved put in the file.
    EventEntry closing{};
    copy_text(closing.key, sizeof closing.key, kJournalRunEndKey);
    closing.time = last_time;
    closing.value = static_cast<float>(last_value);
    append_event(closing);
    return true;
}

uint32_t EventJournal::write_saved(uint8_t* out, uint32_t capacity) const {
    ByteWriter w{out, capacity, 0, true};
    w.u32(kJournalMagic);
    w.u32(kJournalVersion);
    uint32_t n = static_cast<uint32_t>(std::strlen(install_id_));
    // No identifier means that there is nothing worth saving; start_save takes 0 as a refusal.
    if (n == 0) return 0;
    w.u32(n);
    w.put(install_id_, n);
    w.u32(static_cast<uint32_t>(run_counter_));
    w.u32(static_cast<uint32_t>(second_counter_));
    // The clock is used without the server offset, as run_start_time_ is, so a correction does not
    // alter the length: a start at 1000 s and a save at 1600 s give 600.
    const int64_t now = wall_clock();
    // The closing event of this run carries its length in seconds.
    w.u32(static_cast<uint32_t>(static_cast<int32_t>(now - run_start_time_ / 1000000)));
    w.i64(now * 1000000 + time_offset_);
    w.u32(static_cast<uint32_t>(run_count_));
    for (int32_t i = 0; i < run_count_; ++i) {
        // Goes out as 64 bytes with its zero padding, so each run record has a fixed size of 72.
        w.put(runs_[i].run_id, 64);
        w.u32(static_cast<uint32_t>(runs_[i].run_number));
        w.u32(static_cast<uint32_t>(runs_[i].first_event));
    }
    w.u32(static_cast<uint32_t>(event_count_));
    for (int32_t i = 0; i < event_count_; ++i) write_entry(w, events_[i]);
    // An image that did not fit counts as none at all.
    return w.ok ? w.position : 0;
}

// Takes the first source available: the replaceable make_id, the time-based generator, then
// fallback_id when the generator gives no valid identifier.
void EventJournal::new_id(char (&out)[64]) {
    if (make_id) {
        make_id(out);
        return;
    }
    const Uuid id = uuid_.next_time_based();
    if (!id.valid()) {
        fallback_id(out);
        return;
    }
    NameHandle* text = id.format();
    copy_text(out, sizeof out, text->c_str());
    name_release(text);
}

// Begins a new installation with its own identifier and run number 1. Pending events are left
// alone; open_run still takes them over.
void EventJournal::start_fresh() {
    run_count_ = 0;
    event_count_ = 0;
    char id[64];
    new_id(id);
    copy_text(install_id_, sizeof install_id_, id);
    run_counter_ = 1;
    second_counter_ = 1;
}

void EventJournal::open_run() {
    // Needs a free place in runs_; update makes one before calling.
    RunRecord& run = runs_[run_count_++];
    char id[64];
    new_id(id);
    copy_text(run.run_id, sizeof run.run_id, id);
    run.run_number = run_counter_;
    // The index at which the start event is about to be stored.
    run.first_event = event_count_;
    in_flight_ = -1;
    // May move the run records, so `run` must not be used after this line.
    rebuild_header();
    // Events from here on carry the uncorrected clock; apply_correction shifts them and leaves
    // those of earlier runs alone.
    correction_start_ = event_count_;
    time_offset_ = 0;
    EventEntry start{};
    copy_text(start.key, sizeof start.key, kJournalRunStartKey);
    start.time = wall_clock() * 1000000;
    start.value = 0;
    run_start_time_ = start.time;
    if (event_count_ >= kJournalEventCapacity) {
        // Also lowers this run's first_event by one, so it still meets the place where the start
        // event lands.
        drop_oldest(1);
        rebuild_header();
    }
    events_[event_count_++] = start;
    // Pending events follow the start event although their times are earlier; by index they then
    // belong to this run.
    for (int32_t i = 0; i < pending_count_; ++i) append_event(pending_[i]);
    pending_count_ = 0;
}

// Does one step per call and returns at each wait. The result is true only at the end: the journal
// has started, no request or file job is open, and budget_ is used up.
bool EventJournal::update(JournalHost* host, void* owner, JournalFileStore* store) {
    if (!enabled_ || !enabled2_) return false;
    // Without an owner nothing new begins; open work is only brought to its end and its results
    // are ignored. A finished start-up read is discarded too, so the file is read again later.
    if (!owner) {
        if (request_ && request_->poll(host, owner, store)) {
            request_->release();
            request_ = nullptr;
        }
        if (file_job_ && async_state_is_final(file_job_->state())) {
            delete file_job_;
            file_job_ = nullptr;
            budget_ = 2;
        }
        return false;
    }
    // A request from before the start must end first; its outcome is not looked at.
    if (old_request_pending_) {
        if (!request_) {
            old_request_pending_ = 0;
        } else if (request_->poll(host, owner, store)) {
            request_->release();
            request_ = nullptr;
            old_request_pending_ = 0;
        }
        return false;
    }
    if (!started_) {
        if (!file_job_) {
            if (!store) return false;
            JournalFileSpec target = make_file_descriptor();
            // A store that reports no size then leaves an empty image, which load_saved refuses.
            load_size_ = 0;
            target.buffer_zeroed = load_area_zeroed_;
            // The read may write into the area, so it no longer counts as zeroed, whatever the
            // outcome.
            load_area_zeroed_ = false;
            file_job_ = store->read_async(owner, target, load_area_, kJournalFileCapacity, &load_size_);
            // A failed operation in place of null leads the next call to start_fresh.
            if (!file_job_) file_job_ = new FinishedOperation(false);
            return false;
        }
        file_job_->update(0.0f);
        if (!async_state_is_final(file_job_->state())) return false;
        if (file_job_->state() == kAsyncSucceeded && load_saved()) {
            // The save buffer has not been written yet (saving waits for this start) and came
            // zeroed from the heap: only the loaded bytes up to the last non-zero one need
            // copying, so the pages under a mostly empty load area stay untouched.
            std::memcpy(save_buffer_, load_area_, loaded_extent(load_area_, load_size_));
            save_size_ = load_size_;
            // The file holds the previous run's number.
            run_counter_ += 1;
            int32_t a = 0;
            for (int32_t i = 0; i < run_count_ && runs_[i].first_event < 1; ++i) a = i;
            remove_runs_before(a);
            // open_run needs a free record, so the oldest run goes with its events: if the second
            // run starts at event 30, 30 events are dropped and it then starts at 0.
            if (run_count_ >= kJournalRunCapacity) {
                const int32_t next_first = run_count_ > 1 ? runs_[1].first_event : event_count_;
                drop_oldest(next_first > 0 ? next_first : 0);
                remove_runs_before(1);
            }
        } else {
            // Reached alike for a missing file, a failed read and a refused image.
            start_fresh();
        }
        open_run();
        delete file_job_;
        file_job_ = nullptr;
        started_ = 1;
        return false;
    }
    if (file_job_ && async_state_is_final(file_job_->state())) {
        delete file_job_;
        file_job_ = nullptr;
        // Set again whenever a file job ends here, whether or not it succeeded.
        budget_ = 2;
        return false;
    }
    if (host) host_flag_ = host->flag;
    if (request_ && !correction_done_) {
        if (!request_->poll(host, owner, store)) return false;
        // The first request after the start is taken as the clock correction. It is marked done
        // even on failure, so that later requests are treated as uploads.
        correction_done_ = 1;
        if (request_->succeeded()) apply_correction();
        else correction_failed_ = 1;
        request_->release();
        request_ = nullptr;
        return false;
    }
    if (request_) {
        if (!request_->poll(host, owner, store)) return false;
        // Each finished upload uses one, successful or not.
        budget_ -= 1;
        if (request_->succeeded()) {
            // The uploaded events are the oldest in_flight_ ones. If record_number already dropped
            // them, in_flight_ is -1 and nothing more goes.
            if (in_flight_ > 0) drop_oldest(in_flight_);
            in_flight_ = -1;
            rebuild_header();
        } else {
            // A refused upload (400) will be refused again: its events are dropped, and only
            // those; everything recorded since stays for the next upload.
            if (request_->http_status() == kJournalBadRequestStatus && in_flight_ > 0) {
                drop_oldest(in_flight_);
                rebuild_header();
            }
            // After any other failure the events stay in the list.
            in_flight_ = -1;
        }
        request_->release();
        request_ = nullptr;
        return false;
    }
    if (budget_ > 0) return false;
    return file_job_ == nullptr;
}

void EventJournal::apply_correction() {
    char reply[kJournalResponseCapacity];
    std::memcpy(reply, response_, kJournalResponseCapacity - 1);
    // cJSON_Parse needs a terminated text, and the reply may fill its buffer.
    reply[kJournalResponseCapacity - 1] = 0;
    cJSON* root = cJSON_Parse(reply);
    bool ok = false;
    if (root && cJSON_IsObject(root)) {
        const cJSON* ack = cJSON_GetObjectItem(root, kJournalAckMember);  // member names ignore case
        const cJSON* server = cJSON_GetObjectItem(root, kJournalServerTimeMember);
        // An offset is taken only where every event time can carry it: within 2^62 microseconds
        // (146,000 years), so a time of 1e300 is a failed correction, not an undefined conversion.
        const double local = static_cast<double>(wall_clock());
        int64_t offset = 0;
        if (cJSON_IsTrue(ack) && cJSON_IsNumber(server) &&
            number_in_range((server->valuedouble - local) * 1000000.0, -kJournalOffsetBound, kJournalOffsetBound,
                            &offset)) {
            // Later events get the offset as they are recorded; those since the run's start get it
            // here. Server time 1005 against local 1000 adds 5,000,000 microseconds.
            time_offset_ = offset;
            if (correction_start_ >= 0)
                for (int32_t i = correction_start_; i < event_count_; ++i) events_[i].time += time_offset_;
            // Marks the shift as made, so a further correction cannot add to the same events
            // again.
            correction_start_ = -1;
            ok = true;
        }
    }
    // `ack` and `server` point into this tree, so it is freed only after their last use.
    cJSON_Delete(root);
    if (!ok) correction_failed_ = 1;
}

// The journal takes the request over: update or flush releases it. The count covers events from
// the front of the list.
void EventJournal::set_request(JournalRequest* request, int32_t in_flight_events) {
    request_ = request;
    in_flight_ = in_flight_events;
}

void EventJournal::set_old_request_pending(JournalRequest* request) {
    request_ = request;
    old_request_pending_ = 1;
}

bool EventJournal::has_batch(const NameArg& name) const {
    return batches_.capacity > 0 && batches_.find(name) < batches_.capacity;
}

bool EventJournal::add_batch_pair(const NameArg& batch, const NameArg& key, const NameArg& value) {
    int32_t slot = batches_.find(batch);
    // A slot at or past the capacity means that the batch does not exist yet.
    if (slot >= batches_.capacity) {
        // The limit applies to new batches; one that exists can still take pairs.
        if (batches_.count >= kJournalBatchLimit) return false;
        bool found = false;
        slot = batches_.find_or_insert(batch, &found);
        if (slot < 0) return false;
        name_handle_from_text(batch, &batches_.key_at(slot));
        auto* list = static_cast<JournalPairList*>(engine_heap().allocate(sizeof(JournalPairList)));
        if (!list) {
            // No room for the batch: it is not made, and the pair is refused as past the limit.
            name_release(batches_.key_at(slot));
            // Undoes the insertion by hand: the slot gets a reference to the map's empty_key, and
            // the count goes back down.
            batches_.key_at(slot) = name_add_ref(batches_.empty_key);
            batches_.count -= 1;
            return false;
        }
        // The block is raw heap memory with no constructor run, so the list has to be set up
        // explicitly.
        list->init();
        // The map holds the list's address; flush frees the list.
        std::memcpy(batches_.value_at(slot), &list, sizeof list);
    }
    JournalPairList* list;
    std::memcpy(&list, batches_.value_at(slot), sizeof list);
    // False here means a full list: the pair is refused and the batch stays.
    return list->append(key, value);
}

// Sends each batch and frees it, then lets go of the sender, the request and the file job without
// waiting for them. An attached sender must still be alive; with none, the batches are freed
// unsent.
void EventJournal::flush() {
    for (int32_t i = 0; i < batches_.capacity; ++i) {
        if (!batches_.is_live(i)) continue;
        JournalPairList* list;
        std::memcpy(&list, batches_.value_at(i), sizeof list);
        send_pairs(NameArg(batches_.key_at(i)), *list);
        // Freeing the block runs no destructor, so the name references are given back first.
        list->clear();
        engine_heap().free(list);
    }
    batches_.clear();
    sender_ = nullptr;
    if (request_) {
        request_->release();
        request_ = nullptr;
    }
    delete file_job_;
    file_job_ = nullptr;
}

bool EventJournal::start_save(JournalFileStore* store, void* owner) {
    // The save buffer belongs to a running job, so it must not be rewritten until that ends.
    // Before the start, the old file has not been taken in, and a save would overwrite it.
    if (file_job_ || !store || !started_) return false;
    save_size_ = write_saved(save_buffer_, kJournalFileCapacity);
    if (save_size_ == 0) return false;
    JournalFileSpec target = make_file_descriptor();
    file_job_ = store->write_async(owner, target, save_buffer_, save_size_);
    if (!file_job_) file_job_ = new FinishedOperation(false);
    // True means that a job was made, not that the file was written.
    return true;
}

JournalFileSpec EventJournal::make_file_descriptor() const {
    JournalFileSpec target{};
    target.data_file_name = kJournalFileName;
    target.entry_folder_name = kJournalFileName;
    target.format_tag = kJournalFormatTag;
    target.spare[0] = 1;
    target.spare[1] = kJournalFileCapacity;
    target.max_data_size = kJournalFileCapacity;
    target.write_info = 1;
    // Taken from the system clock, not from wall_clock, so a replaced clock does not show here.
    target.stamp = host::file_time_to_unix_seconds(host::file_time_now());
    for (int i = 0; i < 3; ++i) target.texts[i] = Name::share(*text_lookup(NameArg(kJournalDescriptorKeys[i])));
    return target;
}

FolderJournalFileStore::FolderJournalFileStore(const char* folder) {
    folder_.init();
    folder_.append(folder ? folder : "");
}

bool FolderJournalFileStore::path_for(const JournalFileSpec& target, PathString* out) const {
    out->init();
    const char* name = target.data_file_name ? target.data_file_name : "";
    // Keeps the path inside the folder: an empty name, a slash or ".." is refused. Folder "saves"
    // and name "journal" give "saves/journal.bin".
    if (!*name || std::strchr(name, '/') || std::strstr(name, "..")) return false;
    return out->format("%s/%s.bin", folder_.data, name);
}

AsyncOperation* FolderJournalFileStore::read_async(void*, const JournalFileSpec& target, uint8_t* buffer,
                                                   uint32_t capacity, uint32_t* size) {
    PathString path;
    if (!path_for(target, &path)) return new FinishedOperation(false);
    host::File* file = host::file_open(path.data, host::FileAccess::read, host::FileCreate::open_existing);
    if (!file) return new FinishedOperation(false);
    uint32_t total = 0;
    bool ok = true;
    for (;;) {
        uint32_t got = 0;
        // A full buffer does not show whether the file ends there, so one more byte is tried: an
        // exact fit passes, a larger file fails.
        if (total == capacity) {
            uint8_t probe;
            if (host::file_read(file, &probe, 1, &got) && got > 0) ok = false;  // larger than the buffer
            break;
        }
        if (!host::file_read(file, buffer + total, capacity - total, &got)) {
            ok = false;
            break;
        }
        // A read of no bytes is the end of the file; shorter reads before it are simply added up.
        if (got == 0) break;
        total += got;
    }
    host::file_close(file);
    // The caller's size is written only for a complete read.
    if (ok) *size = total;
    return new FinishedOperation(ok);
}

AsyncOperation* FolderJournalFileStore::write_async(void*, const JournalFileSpec& target, const uint8_t* data,
                                                    uint32_t size) {
    PathString path, temp;
    if (!path_for(target, &path)) return new FinishedOperation(false);
    temp.init();
    // The data goes to a second file first, so a write that fails leaves the earlier journal in
    // place.
    temp.format("%s.tmp", path.data);
    host::File* file = open_own_file_anew(temp.data, "event journal");
    if (!file) return new FinishedOperation(false);
    uint32_t put = 0;
    // A short write or a failed flush counts as a failure, and the file is then not moved over the
    // old one.
    bool ok = host::file_write(file, data, size, &put) && put == size && host::file_flush(file);
    host::file_close(file);
    ok = ok && move_own_file_over(temp.data, path.data, "event journal");
    // Removes the temporary file after any failure, including a failed move.
    if (!ok) host::file_delete(temp.data);
    return new FinishedOperation(ok);
}
