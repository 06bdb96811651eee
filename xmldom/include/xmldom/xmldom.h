#pragma once
// A small XML document model: build documents in memory, load files with a parse-error
// report, and walk elements. Entities beyond the five XML built-ins are never expanded and
// no external resource is ever fetched.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#define XMLDOM_API __attribute__((visibility("default")))

namespace xmldom {

class Document;

// Whether a text is a valid XML element or attribute name (XML 1.0 Name production;
// non-ASCII letters are accepted).
XMLDOM_API bool IsValidName(std::string_view name);

// Whether a text is well-formed UTF-8: no overlong forms, no surrogates, nothing beyond
// U+10FFFF.
XMLDOM_API bool IsUtf8(std::string_view text);
// What in a text an XML document cannot hold, empty when nothing: a byte that is not UTF-8, a
// control character other than tab, line feed and carriage return, U+FFFE or U+FFFF:
// "the non-UTF-8 byte 0xFF", "the control character 1", "the noncharacter U+FFFE".
XMLDOM_API std::string CharacterProblem(std::string_view text);

// A text with &, <, > and " as entity references: fit for element content and for attribute
// values between double quotes.
XMLDOM_API std::string EscapeText(std::string_view text);

// A node handle (element, text, comment, processing instruction). A default-constructed or
// absent node is "null": every query on it gives an empty result.
class XMLDOM_API Node {
  public:
    enum class Kind {
        Null,
        Document,
        Element,
        Text,
        Comment,
        ProcessingInstruction,
        Declaration,
        Other
    };

    Node() = default;
    explicit operator bool() const { return impl_ != nullptr; }
    Kind GetKind() const;
    bool IsElement() const { return GetKind() == Kind::Element; }

    std::string Name() const;  // element name, or the target of a processing instruction
    // The concatenated text of the node's text and CDATA children (for text nodes, its own).
    std::string Text() const;
    std::optional<std::string> Attribute(std::string_view name) const;

    Node FirstChild() const;
    Node NextSibling() const;
    Node FirstChildElement(std::string_view name = {}) const;  // empty name: any element
    Node NextSiblingElement(std::string_view name = {}) const;

    // Building. Names are checked: an invalid name throws std::invalid_argument with a
    // descriptive text.
    Node AppendElement(std::string_view name);
    Node AppendText(std::string_view text);
    void SetAttribute(std::string_view name, std::string_view value);

    friend bool operator==(const Node& a, const Node& b) { return a.impl_ == b.impl_; }

  private:
    friend class Document;
    explicit Node(void* impl) : impl_(impl) {}
    void* impl_ = nullptr;  // the underlying library's node
};

struct ParseResult {
    bool ok = false;
    std::string reason;  // the parser's reason, with the offset, when not ok
    std::size_t offset = 0;
};

class XMLDOM_API Document {
  public:
    Document();
    ~Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;

    // The whole document as a node (parent of the declaration, PIs and the root element).
    Node Root() const;
    Node DocumentElement() const;  // the first element child of the document, or null

    // Building: a processing instruction (such as xml version="1.0") or element at the top.
    Node AppendProcessingInstruction(std::string_view target, std::string_view value);
    Node AppendElement(std::string_view name);

    // Loading replaces the content. A file that cannot be read gives reason "File not found"
    // (or the system's reason) and ok false.
    ParseResult LoadFile(const std::string& path);
    ParseResult LoadText(std::string_view text);

    // Serialising: indented, UTF-8, with the processing instructions as built.
    std::string ToText() const;
    // Saves UTF-8, written beside the file and renamed over it, so the file holds the whole
    // document or stays as it was; false with the system's reason on failure.
    bool Save(const std::string& path, std::string* reason = nullptr) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace xmldom
