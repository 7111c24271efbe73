/*
 * Tests the registry that maps property type names to handlers and to key records, and the blob
 * write that depends on it. The first and last tests use the process-wide registry with its
 * handlers already in place, while the middle one fills a private registry to its limit. Expected
 * keys come from a local hash function, so an error in the registry's own hashing cannot hide
 * itself.
 */
#include "startup/property_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "records/layouts/record_fields.h"

namespace {

// FNV-1a, 32 bits, written out here so the registry's keys are checked against an independent hash.
uint32_t fnv(const std::string& s) {
    uint32_t h = 2166136261u;
    // Bytes are taken as unsigned, so a value of 0x80 or more is not sign-extended before it is
    // mixed in.
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

TEST(PropertyTypeRegistry, EntryBlobTypesHaveHandlersByName) {
    PropertyTypeRegistry& r = property_type_registry();
    EXPECT_EQ(&property_type_registry(), &r);
    for (const char* name : {"MainValues", "MoreValues"}) {
        const PropertyTypeHandler* h = r.find_handler(name);
        ASSERT_NE(h, nullptr) << name;
        EXPECT_STREQ(h->type_name, name);
        EXPECT_EQ(h->name_hash, fnv(name));
        EXPECT_EQ(r.find_handler_hash(fnv(name)), h);
        PropertyBlob blob;
        PropertyBlob::construct(blob, name);
        EXPECT_EQ(h->type_word, blob.type()) << name;
    }
    // Names match by exact case, and a null name finds nothing.
    EXPECT_EQ(r.find_handler("mainvalues"), nullptr);
    EXPECT_EQ(r.find_handler(nullptr), nullptr);
}

TEST(PropertyTypeRegistry, HandlersAndKeyRecordsReplaceByNameAndStopWhenFull) {
    auto r = std::make_unique<PropertyTypeRegistry>();
    // Starts from an all-zero, empty registry of its own, so filling it leaves the process-wide
    // one as it was.
    std::memset(r.get(), 0, sizeof(PropertyTypeRegistry));
    PropertyTypeHandler h{};
    h.name_hash = fnv("A");
    h.type_name = "A";
    h.type_word = 1;
    EXPECT_TRUE(r->add_handler(h));
    h.type_word = 2;
    // Adding the same name and hash again overwrites the entry: the count stays 1 and the lookup
    // gives the new type word.
    EXPECT_TRUE(r->add_handler(h));
    EXPECT_EQ(r->handler_count, 1);
    EXPECT_EQ(r->find_handler("A")->type_word, 2u);
    h.type_name = nullptr;
    EXPECT_FALSE(r->add_handler(h));
    // Starts at 1 because "A" already takes one place. The entries share the name "x" but differ
    // in hash, and each must take a new place for the registry to be full afterwards.
    for (int i = 1; i < PropertyTypeRegistry::kHandlerCapacity; ++i) {
        h.type_name = "x";
        h.name_hash = 1000u + i;
        EXPECT_TRUE(r->add_handler(h));
    }
    // A hash not yet present, so this needs a new place and cannot pass as a replacement.
    h.name_hash = 5;
    EXPECT_FALSE(r->add_handler(h));

    static const uint64_t keys[3] = {10, 20, 30};
    EXPECT_EQ(r->find_record("graphics"), nullptr);
    EXPECT_TRUE(r->add_record("graphics", keys, 2));
    EXPECT_TRUE(r->add_record("graphics", keys, 3));
    EXPECT_EQ(r->record_count, 1);
    const PropertyKeyRecord* rec = r->find_record("graphics");
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->count, 3);
    EXPECT_EQ(rec->keys[2], 30u);
    EXPECT_EQ(rec->name_hash, fnv("graphics"));
    EXPECT_FALSE(r->add_record("bad", keys, -1));
    EXPECT_FALSE(r->add_record("bad", nullptr, 1));
    EXPECT_FALSE(r->add_record(nullptr, keys, 1));
    // Null keys are accepted with a count of 0, although they were refused above with a count of
    // 1.
    EXPECT_TRUE(r->add_record("empty", nullptr, 0));
}

TEST(PropertyTypeRegistry, BlobWriteNeedsAHandlerAndALayout) {
    RecordDatabase db;
    db.init();
    const RecordLayout* layout = PropertyBlob::declare_schema(PropertyBlobType::Main, db);
    ASSERT_NE(layout, nullptr);
    PropertyBlob blob;
    PropertyBlob::construct(blob, "MainValues");
    ASSERT_TRUE(blob.set_value("scale", 2.0f));
    const PropertyTypeHandler* h = property_type_registry().find_handler("MainValues");
    ByteBuffer buffer;
    buffer.init();
    ASSERT_TRUE(buffer.reserve(layout->size + 16));
    auto zeros = [&] {
        for (uint32_t i = 0; i < buffer.size; ++i)
            if (buffer.data[i]) return false;
        return true;
    };
    // Without a handler or without a layout the write must do nothing, so the buffer is checked
    // before the complete call.
    property_blob_write(blob, nullptr, layout, db, buffer, 8);
    property_blob_write(blob, h, nullptr, db, buffer, 8);
    EXPECT_TRUE(zeros());
    property_blob_write(blob, h, layout, db, buffer, 8);
    const RecordField* type = layout->find_field("type");
    ASSERT_NE(type, nullptr);
    uint64_t word = 0;
    // The record starts at byte 8 of the buffer, so the field lies at 8 + its offset. It is read
    // as 64 bits, so the upper half must be zero for the 32-bit hash to match.
    std::memcpy(&word, buffer.data + 8 + type->offset, 8);
    EXPECT_EQ(word, fnv("MainValues"));
    buffer.release();
    db.destroy();
}

}  // namespace
