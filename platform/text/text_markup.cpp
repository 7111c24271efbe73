/*
 * Turns the arguments of a text markup tag into the text that replaces it, using handlers kept by
 * name in one shared map. Registration hands a handler over to the map, lookup lends it out, and
 * its produce method writes the result into the caller's buffer. The map is set up on first use,
 * so handlers can be registered without a separate setup call. markup_handlers_destroy deletes the
 * handlers, after which pointers from earlier lookups must not be used.
 */
#include "platform/text/text_markup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

NameHashMap g_markup_handlers;
bool g_markup_handlers_ready = false;

NameHashMap& handlers() {
    if (!g_markup_handlers_ready) {
        g_markup_handlers.init(16, -1);
        g_markup_handlers_ready = true;
    }
    return g_markup_handlers;
}

// The map stores a handler pointer as the value bytes of a slot. Returning a reference lets
// registration write through it as well as read.
TextMarkupHandler*& handler_at(int32_t slot) {
    return *reinterpret_cast<TextMarkupHandler**>(handlers().value_at(slot));
}

// A missing argument reads as empty text, which the numeric handlers then parse as 0. The index
// must not be negative.
const char* arg_text(const MarkupArgs& args, int32_t i) { return i < args.count() ? args.at(i).data : ""; }

// An inline icon of the interface's text renderer.
void produce_icon(const char* prefix, const MarkupArgs& args, TextBuffer1025* out) {
    // With the prefix "button_" and the argument "a" this gives <icon=button_a>.
    out->format("<icon=%s%s>", prefix, arg_text(args, 0));
}

class MarkupPlayerButton : public TextMarkupHandler {
public:
    void produce(const MarkupArgs& args, TextBuffer1025* out) override { produce_icon("button_", args, out); }
};
class MarkupKeyboardInput : public TextMarkupHandler {
public:
    void produce(const MarkupArgs& args, TextBuffer1025* out) override { produce_icon("key_", args, out); }
};
class MarkupControllerKey : public TextMarkupHandler {
public:
    void produce(const MarkupArgs& args, TextBuffer1025* out) override { produce_icon("pad_", args, out); }
};
class MarkupIcon : public TextMarkupHandler {
public:
    void produce(const MarkupArgs& args, TextBuffer1025* out) override { produce_icon("", args, out); }
};

// 1st, 2nd, 3rd, 4th ... 11th, 12th, 13th ... 21st.
class MarkupOrdinal : public TextMarkupHandler {
public:
    void produce(const MarkupArgs& args, TextBuffer1025* out) override {
        long n = std::strtol(arg_text(args, 0), nullptr, 10);
        // The magnitude in unsigned arithmetic: negating the smallest long overflows.
        const unsigned long magnitude = n < 0 ? 0ul - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
        // The last two digits decide the exception: 111 leaves 11 and keeps "th", while 121 leaves
        // 21 and goes on to its last digit, giving "st".
        const unsigned long tens = magnitude % 100;
        const char* suffix = "th";
        if (tens < 11 || tens > 13) {
            switch (magnitude % 10) {
                case 1: suffix = "st"; break;
                case 2: suffix = "nd"; break;
                case 3: suffix = "rd"; break;
                default: break;
            }
        }
        out->format("%ld%s", n, suffix);
    }
};

class MarkupUpper : public TextMarkupHandler {
public:
    void produce(const MarkupArgs& args, TextBuffer1025* out) override {
        out->assign(arg_text(args, 0));
        // Changes ASCII letters in place, so the length stays valid and the bytes of UTF-8
        // sequences are untouched.
        for (int32_t i = 0; i < out->length; ++i)
            if (out->data[i] >= 'a' && out->data[i] <= 'z') out->data[i] = static_cast<char>(out->data[i] - 32);
    }
};
class MarkupLower : public TextMarkupHandler {
public:
    void produce(const MarkupArgs& args, TextBuffer1025* out) override {
        out->assign(arg_text(args, 0));
        for (int32_t i = 0; i < out->length; ++i)
            if (out->data[i] >= 'A' && out->data[i] <= 'Z') out->data[i] = static_cast<char>(out->data[i] + 32);
    }
};

// A number with a given count of decimals (0 to 9, default 0).
class MarkupNumber : public TextMarkupHandler {
public:
    void produce(const MarkupArgs& args, TextBuffer1025* out) override {
        double v = std::strtod(arg_text(args, 0), nullptr);
        int decimals = static_cast<int>(std::strtol(arg_text(args, 1), nullptr, 10));
        if (decimals < 0) decimals = 0;
        if (decimals > 9) decimals = 9;
        // The precision comes from the argument: "3.14159" with "2" gives 3.14.
        out->format("%.*f", decimals, v);
    }
};

// A fraction as a whole percentage: 0.5 -> 50%.
class MarkupPercent : public TextMarkupHandler {
public:
    void produce(const MarkupArgs& args, TextBuffer1025* out) override {
        double v = std::strtod(arg_text(args, 0), nullptr) * 100.0;
        // Rounds to a whole number: 0.256 becomes 25.6 and prints as 26%.
        out->format("%.0f%%", v);
    }
};

// [sel,i,a,b,c]: the i-th of the following arguments (from 0), empty outside them.
class MarkupSelect : public TextMarkupHandler {
public:
    void produce(const MarkupArgs& args, TextBuffer1025* out) override {
        long i = std::strtol(arg_text(args, 0), nullptr, 10);
        // The index is itself argument 0, so the choices number one less than the count and start
        // at argument 1. For [sel,2,a,b,c] the count is 4, 2 is below 3, and argument 3, "c", is
        // taken; index 3 gives empty text.
        if (i >= 0 && i < static_cast<long>(args.count()) - 1) out->assign(args.at(static_cast<int32_t>(i + 1)).data);
        else out->clear();
    }
};

// [plur,n,one,many]
class MarkupPlural : public TextMarkupHandler {
public:
    void produce(const MarkupArgs& args, TextBuffer1025* out) override {
        long n = std::strtol(arg_text(args, 0), nullptr, 10);
        // Only exactly 1 takes the first form; 0, negative numbers and text that is no number take
        // the second.
        out->assign(n == 1 ? arg_text(args, 1) : arg_text(args, 2));
    }
};

// Digits grouped by three with commas: 1234567 -> 1,234,567.
class MarkupThousands : public TextMarkupHandler {
public:
    // Works on the characters rather than a parsed number, so long digit strings cannot overflow.
    // A sign is copied first and whatever follows the digits is kept: "-1234.50" becomes
    // "-1,234.50".
    void produce(const MarkupArgs& args, TextBuffer1025* out) override {
        const char* s = arg_text(args, 0);
        out->clear();
        if (*s == '-' || *s == '+') out->append_char(*s++);
        size_t digits = 0;
        while (s[digits] >= '0' && s[digits] <= '9') ++digits;
        for (size_t i = 0; i < digits; ++i) {
            // A comma goes in where the digits left are a multiple of three: of seven digits,
            // before the second (6 left) and the fifth (3 left). The test on i keeps "123" from
            // starting with one.
            if (i > 0 && (digits - i) % 3 == 0) out->append_char(',');
            out->append_char(s[i]);
        }
        out->append(s + digits);
    }
};

}  // namespace

// Takes ownership of the handler in every case: it is stored, or deleted when the map gives no
// slot. An earlier handler of the same name is deleted, so the same object must not be registered
// twice under one name.
void markup_handler_register(const char* name, TextMarkupHandler* handler) {
    bool found = false;
    NameHashMap& map = handlers();
    int32_t slot = map.find_or_insert(NameArg(name), &found);
    if (slot < 0) {
        delete handler;
        return;
    }
    if (found) {
        delete handler_at(slot);
    } else {
        // Only a new slot needs its key; the name is interned so that the key does not depend on
        // the caller's text.
        map.key_at(slot) = StringPool::instance().intern(name);
    }
    handler_at(slot) = handler;
}

void markup_handlers_register_builtin() {
#define TEXT_MARKUP_REGISTER(name, type) markup_handler_register(name, new type());
    TEXT_MARKUP_HANDLERS(TEXT_MARKUP_REGISTER)
#undef TEXT_MARKUP_REGISTER
}

TextMarkupHandler* markup_handler_find(const char* chars, uint32_t length) {
    NameHashMap& map = handlers();
    // The length limit keeps the copy within the local array. The copy is needed because the name
    // may be a piece of a longer text with no terminator of its own.
    if (map.capacity <= 0 || length > TextBuffer1025::kCapacity) return nullptr;
    char name[TextBuffer1025::kCapacity + 1];
    std::memcpy(name, chars, length);
    name[length] = 0;
    int32_t slot = map.find(NameArg(name));
    return slot < map.capacity ? handler_at(slot) : nullptr;
}

void markup_handlers_destroy() {
    if (!g_markup_handlers_ready) return;
    NameHashMap& map = handlers();
    // The handlers go before the map is released, since the entries hold the pointers needed to
    // delete them.
    for (NamedEntryIterator it = NamedEntryIterator::begin(map); !it.done(); it.advance()) {
        TextMarkupHandler* handler;
        // An entry begins with its key pointer and the value follows it.
        std::memcpy(&handler, it.current + sizeof(NameHandle*), sizeof handler);
        delete handler;
    }
    map.release();
}
