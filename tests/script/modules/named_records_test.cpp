// The named record table and the record attribute visitor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/modules/named_records.h"

namespace {

TEST(NamedRecordTable, FilesUnderBaseAndTag) {
    // The pool is shared by the whole process, so the test compares against its size at the start
    // and not against zero.
    const size_t names_before = StringPool::instance().size();
    {
        NamedRecordTable t;
        t.init_empty();
        EXPECT_TRUE(t.upsert_formatted("score", 4, 1));
        EXPECT_TRUE(t.upsert_formatted("score", 6, 1));
        EXPECT_TRUE(t.upsert_formatted("score", 9, 200));
        // Base and tag together form the key: 4 and 6 share "score#1", while 9 under tag 200 opens
        // a second record.
        EXPECT_EQ(t.count(), 2);
        const NamedRecordEntry* e = t.find("score#1");
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->values.count, 2);
        EXPECT_EQ(e->values.values[0], 4);
        EXPECT_EQ(e->values.values[1], 6);
        EXPECT_STREQ(e->base->c_str(), "score");
        // Read as a signed byte, 200 would turn into -56 and the key would not match.
        EXPECT_NE(t.find("score#200"), nullptr) << "the tag is formatted as an unsigned byte";

        // A full list drops further values and never writes past its 32 slots.
        for (int i = 0; i < 40; ++i) t.upsert_formatted("many", i, 0);
        const NamedRecordEntry* m = t.find("many#0");
        EXPECT_EQ(m->values.count, 32);
        EXPECT_EQ(m->values.values[31], 31);
        // Once the list is full the call returns false. The loop had already lost 32 to 39 this
        // way, which is why slot 31 still holds 31.
        EXPECT_FALSE(t.upsert_formatted("many", 99, 0));
        t.destroy();
    }
    EXPECT_EQ(StringPool::instance().size(), names_before) << "every name reference is given back";

    // A table that was never filled must also survive destroy and leave the pool as it was.
    NamedRecordTable empty;
    empty.init_empty();
    empty.destroy();
    EXPECT_EQ(StringPool::instance().size(), names_before);
}

struct Recorder : AttributeVisitor {
    std::vector<std::string> seen;
    bool text_attribute(const NameArg& k, const NameArg& t) override {
        seen.push_back(std::string(k.c_str()) + "=" + t.c_str());
        return true;
    }
    bool int_attribute(const NameArg& k, uint32_t v) override {
        seen.push_back(std::string(k.c_str()) + "=" + std::to_string(v));
        return true;
    }
    bool bool_attribute(const NameArg& k, bool v) override {
        seen.push_back(std::string(k.c_str()) + (v ? "=true" : "=false"));
        // Unlike the other two callbacks this one returns false. The visit still goes on to the
        // end and returns true, as the entries after flag_a show.
        return false;
    }
};

TEST(RecordAttributes, NoneRecordAndFullOrder) {
    auto* r = new DocumentRecord;
    r->init_none();
    // The stamp is written as lowercase hex, byte by byte from index 0, so 0xAB comes first:
    // "ab000000".
    r->stamp[0] = 0xAB;
    r->version = 3;
    Recorder rec;
    EXPECT_TRUE(visit_record_attributes(*r, rec));
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"stamp=ab000000", "version=3"}));

    r->region = 9;  // outside the table: none
    rec.seen.clear();
    visit_record_attributes(*r, rec);
    EXPECT_EQ(rec.seen.size(), 2u);

    r->entry_id = 12;
    std::strcpy(r->text_b, "bee");
    r->level = 2;
    r->flag_a = 1;
    // Zero is a real value here and not "none": side 0 is listed as "home", and choice_b 0 as
    // "choice_b=false".
    r->side = 0;
    r->region = 4;
    r->count_b = 7;
    // The visitor takes unsigned numbers, so -3 arrives as 2^32 - 3 = 4294967293.
    r->small_a = -3;
    std::memset(r->label, 'x', sizeof r->label);  // unterminated: read within its bytes
    r->choice_a = 1;
    r->choice_b = 0;
    r->small_c = 5;
    rec.seen.clear();
    EXPECT_TRUE(visit_record_attributes(*r, rec));
    const std::vector<std::string> expected = {"entry_id=12",       "text_b=bee",      "level=2",
                                               "flag_a=true",       "side=home",       "region=central",
                                               "count_b=7",         "small_a=4294967293",
                                               "label=" + std::string(256, 'x'),
                                               "stamp=ab000000",    "choice_a=true",   "choice_b=false",
                                               "small_c=5",         "side=batting_first", "version=3"};
    // Compares order as well as content. The key "side" occurs twice with different texts, which a
    // map would have merged.
    EXPECT_EQ(rec.seen, expected);
    delete r;
}

}  // namespace
