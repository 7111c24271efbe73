#pragma once
// Small document helpers beside the online requests' document builder: adding "name:value" pairs
// formatted in one text, and a reference object to the document being written.
#include <cstdint>

struct cJSON;

// A reference to a document node: its interface and the node.
class DocumentNodeRef {
public:
    explicit DocumentNodeRef(cJSON* node) : node_(node) {}
    virtual ~DocumentNodeRef() = default;
    virtual cJSON* node() const { return node_; }

private:
    cJSON* node_;
};
static_assert(sizeof(DocumentNodeRef) == 16);

struct DocumentWriter {
    static constexpr int32_t kPairCharacters = 260;

    cJSON* document;  // a JSON object, owned by whoever made the writer

    // Formats the arguments into a text of at most 260 bytes (a character that does not fit is
    // dropped whole), splits it at its first ':' and stores the part after it as a string member
    // named by the part before it, replacing a member of that name. False, with nothing stored,
    // for a text without ':' or with an empty name, or without a document.
    bool add_pair(const char* format, ...) __attribute__((format(printf, 2, 3)));
    DocumentNodeRef node_ref() const { return DocumentNodeRef(document); }
};
