/*
 * Strips common short words from a text and tests texts against fixed phrases. construct must run
 * before filter_text, because it fills the hash set in which each space-separated word is looked
 * up. Both the lists and the looked-up words pass through word_hash, so case makes no difference.
 * match_phrase needs neither set and scans the phrase arrays directly. The script class at the end
 * ties construct and destruct to the life of a script instance.
 */
#include "platform/text/word_filter.h"

#include <cstring>

#include "script/binding/hash.h"

namespace {

// Words reserved for the game and its staff, and common function words; names built from them
// are held for review.
constexpr const char* kLargeList[] = {
    "admin", "administrator", "moderator", "mod", "official", "staff", "support", "system", "server", "developer",
    "dev", "owner", "operator", "sysop", "root", "superuser", "helpdesk", "customer", "service", "security",
    "account", "password", "login", "signin", "verify", "verified", "billing", "payment", "refund", "giveaway",
    "free", "prize", "winner", "bonus", "promo", "coupon", "voucher", "cheat", "cheats", "hack",
    "hacks", "hacker", "exploit", "glitch", "bot", "bots", "spam", "spammer", "scam", "scammer",
    "phishing", "fraud", "bet", "bets", "betting", "bookie", "bookmaker", "casino", "gamble", "gambling",
    "odds", "wager", "fixing", "fixer", "bribe", "tamper", "tampering", "doping", "umpire", "referee",
    "commissioner", "council", "board", "committee", "president", "secretary", "chairman", "director", "manager", "captain",
    "a", "about", "above", "after", "again", "against", "all", "am", "an", "and",
    "any", "are", "as", "at", "be", "because", "been", "before", "being", "below",
    "between", "both", "but", "by", "can", "could", "did", "do", "does", "doing",
    "down", "during", "each", "few", "for", "from", "further", "had", "has", "have",
    "having", "he", "her", "here", "hers", "herself", "him", "himself", "his", "how",
    "i", "if", "in", "into", "is", "it", "its", "itself", "just", "me",
    "more", "most", "my", "myself", "no", "nor", "not", "now", "of", "off",
    "on", "once", "only", "or", "other", "our", "ours", "ourselves", "out", "over",
    "own", "same", "she", "should", "so", "some", "such", "than", "that", "the",
    "their", "theirs", "them", "themselves", "then", "there", "these", "they", "this", "those",
    "through", "to", "too", "under", "until", "up", "very", "was", "we", "were",
    "what", "when", "where", "which", "while", "who", "whom", "why", "will", "with",
    "would", "you", "your", "yours", "yourself", "yourselves", "ever", "never", "always", "also",
    "yet", "still", "upon", "within", "without", "toward", "towards", "across", "along", "among",
    "around", "behind", "beside", "besides", "beyond", "despite", "except", "inside", "outside", "since",
    "though", "unless", "unlike", "versus",
};
// Pins the word count, so an edit to the list has to change this number too. The count must stay
// within kLargeCapacity (1024), as insert refuses words once the set is full.
static_assert(sizeof(kLargeList) / sizeof(kLargeList[0]) == 234);

// Function words dropped from texts by filter_text.
constexpr const char* kSmallList[] = {"a", "an", "the", "of", "and"};
static_assert(sizeof(kSmallList) / sizeof(kSmallList[0]) == 5);

// Matched as whole words.
constexpr const char* kWholeWordPhrases[] = {"admin", "moderator", "official"};
static_assert(sizeof(kWholeWordPhrases) / sizeof(kWholeWordPhrases[0]) == 3);

// Matched anywhere in the text: addresses, contact requests and impersonation.
constexpr const char* kSubstringPhrases[] = {
    "http", "www.", ".com", ".net", ".org", ".io", ".gg", "@gmail", "@yahoo", "@hotmail",
    "discord.", "t.me/", "bit.ly", "tinyurl", "whatsapp", "telegram", "snapchat", "dm me", "add me", "message me",
    "call me", "text me", "my number", "phone number", "credit card", "card number", "bank account", "paypal", "venmo",
    "bitcoin", "crypto", "free coins", "free credits", "free gems", "free money", "click here", "visit my", "sub to",
    "subscribe to", "follow me", "official admin", "game admin", "game staff", "support team", "account locked",
    "account suspended", "verify your",
};
static_assert(sizeof(kSubstringPhrases) / sizeof(kSubstringPhrases[0]) == 47);

// Folds ASCII letters only, whatever the locale: 'A' (65) becomes 'a' (97), and bytes of
// multi-byte characters pass unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// a is a slice of n bytes without a terminator, while b is terminated. The test of b[i] stops at
// the end of a shorter b, and the final test rejects a longer one: "adm" against "admin" finds 'i'
// at b[3] and fails.
bool equal_ignoring_case(const char* a, size_t n, const char* b) {
    for (size_t i = 0; i < n; ++i)
        if (!b[i] || lower(a[i]) != lower(b[i])) return false;
    return b[n] == 0;
}

// The phrase appears as one of the space-separated words of the text (case ignored).
bool contains_whole_word(const char* text, const char* phrase) {
    const char* p = text;
    while (*p) {
        while (*p == ' ') ++p;
        // Only spaces separate words, so punctuation belongs to its word: "admin!" does not match
        // "admin".
        const char* start = p;
        while (*p && *p != ' ') ++p;
        // p equals start only when trailing spaces ran into the end of the text, which leaves no
        // word to compare.
        if (p > start && equal_ignoring_case(start, static_cast<size_t>(p - start), phrase)) return true;
    }
    return false;
}

// The phrase appears anywhere in the text (case ignored).
bool contains_substring(const char* text, const char* phrase) {
    const size_t n = std::strlen(phrase);
    // Handled before the scan, because an empty text would never enter the loop.
    if (n == 0) return true;
    // Tries the phrase at each position. The test of p[i] ends a comparison at the text's
    // terminator, so nothing past it is read.
    for (const char* p = text; *p; ++p) {
        size_t i = 0;
        while (i < n && p[i] && lower(p[i]) == lower(phrase[i])) ++i;
        if (i == n) return true;
    }
    return false;
}

}  // namespace

// Used both to fill the sets and to look words up, so any change here must apply to both sides.
// The word needs no terminator, and length 0 returns the basis unchanged.
uint32_t word_hash(const char* word, uint32_t length) {
    uint32_t x = kFnv32Basis;
    for (uint32_t i = 0; i < length; ++i) {
        char c = lower(word[i]);
        // The byte is sign-extended before the XOR: 0xC3 enters as 0xFFFFFFC3. The explicit signed
        // char gives the same hash on platforms where plain char is unsigned. ASCII bytes are
        // unaffected.
        x ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        x *= kFnv32Prime;
    }
    return x;
}


// init must come first, since insert reads count and capacity. The lists may be in any order
// because insert keeps the hashes sorted.
void WordFilter::construct() {
    large.init();
    small.init();
    for (const char* w : kLargeList) large.insert(w, static_cast<uint32_t>(std::strlen(w)));
    for (const char* w : kSmallList) small.insert(w, static_cast<uint32_t>(std::strlen(w)));
}

// The hashes are stored inside the object, so there is nothing to free; with a count of 0, lookups
// find nothing.
void WordFilter::destruct() {
    large.count = 0;
    small.count = 0;
}

// Copies the words that are not in the small set, so "the cat and dog" becomes "cat dog". A null
// text counts as empty. out cannot outgrow work, because each byte is copied at most once.
NameHandle* WordFilter::filter_text(const char* text) const {
    PathString work;
    work.init();
    work.append(text ? text : "");
    PathString out;
    out.init();
    int32_t pos = 0;
    while (pos < work.length) {
        int32_t end = pos;
        while (end < work.length && work.data[end] != ' ') ++end;
        const int32_t word_length = end - pos;
        const int32_t next = end < work.length ? end + 1 : end;  // the space goes with the word
        if (!small.contains(word_hash(work.data + pos, static_cast<uint32_t>(word_length)))) {
            out.append(work.data + pos, static_cast<size_t>(word_length));
            // The space is kept whenever more text follows, even if that text is then dropped:
            // "cat of" gives "cat " with its space, while "cat " gives "cat".
            if (next < work.length) out.append(" ", 1);
        }
        pos = next;
    }
    // out is a local buffer, so the result is interned to outlive this call.
    return StringPool::instance().intern(out.data, static_cast<uint32_t>(out.length));
}

// *word is written only on a hit and receives the phrase as the list spells it. List order
// decides, not text order: "Official admin" reports "admin", which is tested before "official". A
// null text matches nothing.
bool WordFilter::match_phrase(const char* text, NameArg* word) const {
    const char* t = text ? text : "";
    for (const char* p : kWholeWordPhrases) {
        if (contains_whole_word(t, p)) {
            *word = NameArg(p);
            return true;
        }
    }
    for (const char* p : kSubstringPhrases) {
        if (contains_substring(t, p)) {
            *word = NameArg(p);
            return true;
        }
    }
    return false;
}

int32_t word_filter_large_list_size() { return static_cast<int32_t>(sizeof(kLargeList) / sizeof(kLargeList[0])); }
int32_t word_filter_small_list_size() { return static_cast<int32_t>(sizeof(kSmallList) / sizeof(kSmallList[0])); }

// ---- script class -------------------------------------------------------------------------------

#include "script/binding/lua_class.h"

LuaBoundClass g_word_filter_class;

namespace {

void construct_word_filter(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<WordFilter*>(object)->construct();
}
void destruct_word_filter(LuaClassDescriptor*, void* object) { static_cast<WordFilter*>(object)->destruct(); }

// Both sets lie inside the object: 16 + 4096 bytes for the large one and 16 + 1024 for the small
// one, 5152 in all. The alignment of 8 comes from their uint64_t member.
const LuaClassSpec kWordFilterSpec{.name = "WordFilter",
                                   .bound = &g_word_filter_class,
                                   .storage = kLuaStorageValue,
                                   .alignment = 8,
                                   .size_of = lua_size_of<WordFilter>,
                                   .construct = construct_word_filter,
                                   .destruct = destruct_word_filter};
LUA_REGISTER_CLASS(kWordFilterSpec);

}  // namespace
