#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "objects/core/fw_memory.h"
#include "objects/core/fw_string.h"
#include "objects/core/fw_symbol.h"
#include "script/binding/heap.h"

TEST(FwSymbols, OneTextOneSymbolAndTheEmptyTextIsZero) {
    const FwSymbol a = fw_symbol_from_name("symbol-test-alpha");
    const FwSymbol b = fw_symbol_from_name("symbol-test-beta");
    EXPECT_NE(a, kFwNoSymbol);
    EXPECT_NE(a, b);
    EXPECT_EQ(fw_symbol_from_name("symbol-test-alpha"), a);
    char buffer[32] = "symbol-test-";
    std::strcat(buffer, "beta");
    EXPECT_EQ(fw_symbol_from_buffer(buffer), b);
    EXPECT_EQ(fw_symbol_from_name(""), kFwNoSymbol);
    EXPECT_STREQ(fw_symbol_text(a), "symbol-test-alpha");
    std::lock_guard<std::mutex> guard(g_fw_symbol_lock);
    EXPECT_STREQ(g_fw_symbol_names[b], "symbol-test-beta");
}

TEST(FwSymbols, LookupMakesNoSymbol) {
    const uint32_t before = fw_symbol_count();
    EXPECT_EQ(fw_symbol_lookup("symbol-test-never-made"), kFwNoSymbol);
    EXPECT_EQ(fw_symbol_count(), before);
    const FwSymbol s = fw_symbol_from_name("symbol-test-made");
    EXPECT_EQ(fw_symbol_lookup("symbol-test-made"), s);
}

TEST(FwSymbols, ManyThreadsAgreeOnSymbolsAndTextsStayValid) {
    std::vector<std::vector<FwSymbol>> seen(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < 2000; ++i) seen[t].push_back(fw_symbol_from_name(("thread-name-" + std::to_string(i)).c_str()));
        });
    }
    for (auto& t : threads) t.join();
    for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[t], seen[0]);
    EXPECT_STREQ(fw_symbol_text(seen[2][1234]), "thread-name-1234");
}

TEST(FwSymbols, ComposedNamesAreCutAt511Characters) {
    struct Case {
        size_t prefix;
        size_t inner;
        std::string expected_tail;
        size_t expected_length;
    } cases[] = {
        {3, 2, "pppii>", 6},
        {509, 1, "i>", 511},      // 510 characters before the closing one: it still fits
        {510, 1, "pi", 511},      // 511 before closing: no closing character
        {511, 5, "pp", 511},      // a full prefix leaves no room for inner or closing
    };
    for (const Case& c : cases) {
        const std::string prefix(c.prefix, 'p');
        const std::string inner(c.inner, 'i');
        FwSymbol s = 0;
        EXPECT_EQ(fw_symbol_of_composed_name(&s, prefix.c_str(), inner.c_str()), &s);
        const std::string text = fw_symbol_text(s);
        EXPECT_EQ(text.size(), c.expected_length) << c.prefix;
        EXPECT_EQ(text.substr(text.size() - c.expected_tail.size()), c.expected_tail) << c.prefix;
    }
    FwSymbol s = 0;
    fw_symbol_of_suffixed_name(&s, "Panel");
    EXPECT_STREQ(fw_symbol_text(s), "PanelProperties");
}

namespace {
// A heap that refuses every block once `refusing` is set.
struct RefusingHeap : Heap {
    bool refusing = false;
    void* allocate(size_t size, size_t alignment) override {
        return refusing ? nullptr : Heap::allocate(size, alignment);
    }
    void* reallocate(void* block, size_t size, size_t alignment) override {
        return refusing ? nullptr : Heap::reallocate(block, size, alignment);
    }
};
}  // namespace

// New symbols whose room (a text chunk, the name list, the lookup table) cannot be had are refused
// one by one: no symbol is made, those made before keep their texts and are found, and once room
// can be had again the refused text gets a symbol.
TEST(FwSymbols, ASymbolWhoseRoomCannotBeHadIsRefusedAndTheTableKept) {
    // Kept for the process: blocks it gave the symbol tables are freed or resized through it later.
    static RefusingHeap heap;
    static Heap* field = &heap;
    // The first tables are made before the heap refuses (the framework's start-up).
    ASSERT_NE(fw_symbol_from_name("refused-room-start"), kFwNoSymbol);
    fw_install_allocators(&field);
    std::vector<FwSymbol> made;
    std::vector<std::string> texts;
    heap.refusing = true;
    std::string refused;
    const uint32_t most = 100000;
    for (uint32_t i = 0; i < most && refused.empty(); ++i) {
        std::string text = "refused-room-" + std::to_string(i);
        FwSymbol s = 12345;
        if (fw_symbol_try_from_chars(text.data(), text.size(), &s)) {
            made.push_back(s);
            texts.push_back(text);
        } else {
            EXPECT_EQ(s, kFwNoSymbol);
            refused = text;
        }
    }
    ASSERT_FALSE(refused.empty()) << "no symbol needed new room in " << most << " names";
    const uint32_t count = fw_symbol_count();
    FwSymbol again = 1;
    EXPECT_FALSE(fw_symbol_try_from_chars(refused.data(), refused.size(), &again));
    EXPECT_EQ(fw_symbol_count(), count);
    // A held name is refused the same way, and a field assigned one keeps what it held.
    FwSymbol held = 1;
    EXPECT_FALSE(fw_symbol_hold_chars(refused.data(), refused.size(), &held));
    EXPECT_EQ(held, kFwNoSymbol);
    FwHeldSymbol holder;
    holder = made.empty() ? kFwNoSymbol : made[0];
    EXPECT_FALSE(holder.assign(refused.c_str()));
    EXPECT_EQ(FwSymbol(holder), made.empty() ? kFwNoSymbol : made[0]);
    EXPECT_EQ(fw_symbol_count(), count);
    EXPECT_EQ(fw_symbol_lookup(refused.c_str()), kFwNoSymbol);
    for (size_t k = 0; k < made.size(); ++k) {
        EXPECT_EQ(fw_symbol_lookup(texts[k].c_str()), made[k]);
        EXPECT_STREQ(fw_symbol_text(made[k]), texts[k].c_str());
    }
    // Known texts need no room.
    FwSymbol known = kFwNoSymbol;
    if (!made.empty()) {
        EXPECT_TRUE(fw_symbol_try_from_chars(texts[0].data(), texts[0].size(), &known));
        EXPECT_EQ(known, made[0]);
    }
    heap.refusing = false;
    ASSERT_TRUE(fw_symbol_try_from_chars(refused.data(), refused.size(), &again));
    EXPECT_NE(again, kFwNoSymbol);
    EXPECT_EQ(fw_symbol_count(), count + 1);
    EXPECT_STREQ(fw_symbol_text(again), refused.c_str());
    fw_reset_allocators();
}

// A held name lives while a holder does: the same text gives the same symbol, copies count, and
// the last release gives the text back (no longer found, no longer counted). A text that is also
// made stays for good, whichever came first.
TEST(FwSymbols, AHeldNameLivesWhileOneOfItsHoldersDoes) {
    // Texts of this run's own (a repeated run finds the last run's made texts made).
    static int s_run = 0;
    const std::string one = "held-test-one", after = "held-test-made-after-" + std::to_string(s_run),
                      before_text = "held-test-made-before-" + std::to_string(s_run);
    ++s_run;
    fw_symbol_from_name("");  // the table's first entry, made by the first symbol asked for
    const uint32_t before = fw_symbol_count();
    FwHeldSymbol a, b;
    ASSERT_TRUE(a.assign(one.c_str()));
    ASSERT_TRUE(b.assign(one.c_str()));
    EXPECT_NE(FwSymbol(a), kFwNoSymbol);
    EXPECT_EQ(FwSymbol(a), FwSymbol(b));
    EXPECT_EQ(fw_symbol_count(), before + 1);
    {
        const FwHeldSymbol copy = a;
        FwHeldSymbol moved = std::move(b);
        EXPECT_EQ(FwSymbol(b), kFwNoSymbol);
        ASSERT_TRUE(a.assign(""));
        EXPECT_EQ(FwSymbol(a), kFwNoSymbol);
        EXPECT_EQ(fw_symbol_lookup(one.c_str()), FwSymbol(copy));
        moved = kFwNoSymbol;
        EXPECT_STREQ(fw_symbol_text(copy), one.c_str());
    }
    EXPECT_EQ(fw_symbol_lookup(one.c_str()), kFwNoSymbol);
    EXPECT_EQ(fw_symbol_count(), before);

    ASSERT_TRUE(a.assign(after.c_str()));
    const FwSymbol made_after = fw_symbol_from_name(after.c_str());
    EXPECT_EQ(made_after, FwSymbol(a));
    a = kFwNoSymbol;
    const FwSymbol made_before = fw_symbol_from_name(before_text.c_str());
    ASSERT_TRUE(b.assign(before_text.c_str()));
    EXPECT_EQ(FwSymbol(b), made_before);
    b = kFwNoSymbol;
    EXPECT_EQ(fw_symbol_lookup(after.c_str()), made_after);
    EXPECT_EQ(fw_symbol_lookup(before_text.c_str()), made_before);
    EXPECT_STREQ(fw_symbol_text(made_after), after.c_str());
    EXPECT_EQ(fw_symbol_count(), before + 2);
}

// Names held and released in a scattered order, over rounds that hold new names in the place of
// the released ones: every name still held is found with its own text, none released is, and the
// released names' numbers serve the new ones, so the table is no longer than the most held at once.
TEST(FwSymbols, ReleasedNamesLeaveTheRestFoundAndGiveTheirNumbersToNewOnes) {
    constexpr size_t kNames = 20000;
    std::mt19937 random(7);
    std::vector<FwHeldSymbol> held(kNames);
    std::vector<std::string> texts(kNames), released;
    uint32_t length = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        for (size_t i = 0; i < kNames; ++i) {
            if (held[i] != kFwNoSymbol) continue;
            texts[i] = "scattered-" + std::to_string(round) + "-" + std::to_string(i);
            ASSERT_TRUE(held[i].assign(texts[i].c_str()));
        }
        {
            std::lock_guard<std::mutex> guard(g_fw_symbol_lock);
            if (round == 0) length = g_fw_symbol_names.count;
            EXPECT_EQ(g_fw_symbol_names.count, length);
        }
        released.clear();
        for (size_t i = 0; i < kNames; ++i) {
            if (random() & 1) continue;
            released.push_back(texts[i]);
            held[i] = kFwNoSymbol;
        }
        for (size_t i = 0; i < kNames; ++i) {
            if (held[i] == kFwNoSymbol) continue;
            ASSERT_EQ(fw_symbol_lookup(texts[i].c_str()), FwSymbol(held[i])) << texts[i];
            ASSERT_STREQ(fw_symbol_text(held[i]), texts[i].c_str());
        }
        for (const std::string& text : released) ASSERT_EQ(fw_symbol_lookup(text.c_str()), kFwNoSymbol) << text;
    }
}

// Threads holding and releasing the same names read each one's own text back throughout, and
// leave no name held behind.
TEST(FwSymbols, ThreadsHoldingAndReleasingTheSameNamesReadTheirOwnTexts) {
    fw_symbol_from_name("");
    const uint32_t before = fw_symbol_count();
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) texts.push_back("shared-held-" + std::to_string(i));
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &texts, &wrong] {
            for (int round = 0; round < 40; ++round) {
                std::vector<FwHeldSymbol> mine(texts.size());
                for (size_t i = 0; i < texts.size(); ++i) mine[i].assign(texts[(i + t * 7) % texts.size()].c_str());
                for (size_t i = 0; i < texts.size(); ++i)
                    if (texts[(i + t * 7) % texts.size()] != fw_symbol_text(mine[i])) ++wrong[t];
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
    EXPECT_EQ(fw_symbol_count(), before);
    EXPECT_EQ(fw_symbol_lookup(texts[0].c_str()), kFwNoSymbol);
}

TEST(FwStrings, InlineTextMovesToTheHeapWhenItOutgrowsItsRoom) {
    struct Case {
        uint32_t append;
        bool inline_after;
        uint32_t capacity_after;
    } cases[] = {{0, true, 23}, {23, true, 23}, {24, false, 46}, {100, false, 100}};
    for (const Case& c : cases) {
        FwString23 s;
        const std::string text(c.append, 'x');
        EXPECT_EQ(s.append(text.data(), c.append), c.append);
        EXPECT_EQ(s.is_inline(), c.inline_after) << c.append;
        EXPECT_EQ(s.capacity(), c.capacity_after) << c.append;
        EXPECT_EQ(std::string(s.c_str()), text);
        EXPECT_EQ(s.c_str()[c.append], 0);
    }
}

TEST(FwStrings, CapacityWordKeepsTheInlineFlagInTheTopByte) {
    FwString23 s;
    EXPECT_EQ(s.capacity_word, 0x1000017u);
    FwText512 t;
    EXPECT_EQ(t.capacity_word, 0x10001FFu);
    s.append(std::string(30, 'a').c_str());
    EXPECT_EQ(s.capacity_word, 46u);
}

TEST(FwStrings, AHeapStringGrowsInPlaceKeepingItsText) {
    FwString23 s;
    s.append("0123456789012345678901234");  // 25: heap, capacity 46
    s.append(std::string(30, 'z').c_str());
    EXPECT_EQ(s.capacity(), 92u);
    EXPECT_EQ(std::string(s.c_str()), "0123456789012345678901234" + std::string(30, 'z'));
    s.append("", 0);
    EXPECT_EQ(s.length, 55u);
}

TEST(FwStrings, AppendingAStringToItselfAcrossAGrowth) {
    FwString23 s("abcdefghijklmnop");  // 16
    s.append_string(s);
    EXPECT_STREQ(s.c_str(), "abcdefghijklmnopabcdefghijklmnop");
}

TEST(FwStrings, HeapBlocksAreReturned) {
    const int64_t before = engine_heap().live_blocks();
    {
        FwString23 s(std::string(200, 'q').c_str());
        FwString23 copy(s);
        EXPECT_TRUE(copy.equals(s));
        EXPECT_GT(engine_heap().live_blocks(), before);
    }
    EXPECT_EQ(engine_heap().live_blocks(), before);
}

namespace {
int g_string_reallocs = 0;
void* counting_realloc(Heap** field, void* block, size_t size) {
    ++g_string_reallocs;
    return fw_realloc_callback(field, block, size);
}
}  // namespace

TEST(FwStrings, GrowAlwaysDoublesOrTakesTheRequestAndResizesHeapBlocksInPlace) {
    struct Case {
        uint32_t text;      // characters appended first
        uint32_t request;   // grow(request)
        uint32_t capacity;  // room after the grow
    } cases[] = {
        {3, 10, 46},    // fits already: still moves to twice 23
        {3, 30, 46},    // twice 23 is more than 30
        {3, 80, 80},    // the request is more than twice 23
        {30, 50, 92},   // a heap string of room 46 doubles again
        {30, 200, 200},
    };
    for (const Case& c : cases) {
        FwString23 s;
        const std::string text(c.text, 'g');
        s.append(text.data(), c.text);
        const bool was_inline = s.is_inline();
        g_string_reallocs = 0;
        FwReallocCallback saved = g_fw_realloc;
        g_fw_realloc = counting_realloc;
        EXPECT_TRUE(s.grow(c.request));
        g_fw_realloc = saved;
        EXPECT_FALSE(s.is_inline()) << c.text << "/" << c.request;
        EXPECT_EQ(s.capacity_word, c.capacity) << c.text << "/" << c.request;  // top byte 0
        EXPECT_EQ(g_string_reallocs, was_inline ? 0 : 1) << c.text << "/" << c.request;
        EXPECT_EQ(std::string(s.c_str()), text);
    }
}
