/*
 * Wraps a pugixml tree in the Document and Node classes. A Document owns the tree, while a Node is
 * just a raw pointer into it, turned back into a pugixml node for each operation. Nodes therefore
 * stay usable only while their Document lives and until it loads again. Queries on a null Node
 * give empty results, whereas the building calls throw. Names are checked before anything is added
 * to the tree, and loading and saving report failure through return values.
 */
#include "xmldom/xmldom.h"

#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "automation/replacing_file.h"

namespace xmldom {
namespace {

pugi::xml_node Pugi(void* impl) {
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(impl));
}
// An empty pugixml node yields a null pointer here, so a failed lookup becomes a null Node without
// further tests.
void* Handle(pugi::xml_node node) {
    return node.internal_object();
}

bool IsNameStart(unsigned char c) {
    // Bytes from 0x80 up pass without decoding, so a multi-byte letter is accepted byte by byte;
    // whether the bytes form valid UTF-8 is not checked here.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}
bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

void CheckName(std::string_view name, const char* what) {
    if (!IsValidName(name)) {
        throw std::invalid_argument(std::string("Invalid XML ") + what + " name '" +
                                    std::string(name) +
                                    "': a name starts with a letter, '_' or ':' and holds only "
                                    "letters, digits, '-', '.', '_' and ':'");
    }
}

// Loads comments, processing instructions and the declaration as nodes, so callers can see
// and skip them; entities other than the XML built-ins stay unexpanded and DOCTYPE is skipped.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration;

}  // namespace

bool IsValidName(std::string_view name) {
    // The emptiness test must come first, since name[0] is read right after it. The stricter start
    // rule refuses "1a" and "-a", while "a1" passes.
    if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name) {
        if (!IsNameChar(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

Node::Kind Node::GetKind() const {
    if (!impl_) return Kind::Null;
    switch (Pugi(impl_).type()) {
        case pugi::node_document:
            return Kind::Document;
        case pugi::node_element:
            return Kind::Element;
        case pugi::node_pcdata:
        case pugi::node_cdata:
            return Kind::Text;
        case pugi::node_comment:
            return Kind::Comment;
        case pugi::node_pi:
            return Kind::ProcessingInstruction;
        case pugi::node_declaration:
            return Kind::Declaration;
        default:
            return Kind::Other;
    }
}

std::string Node::Name() const {
    return impl_ ? Pugi(impl_).name() : "";
}

std::string Node::Text() const {
    if (!impl_) return {};
    pugi::xml_node node = Pugi(impl_);
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) return node.value();
    std::string text;
    // Looks at direct children only, without descending into elements: for <r>a<b>c</b>d</r> the
    // text of r is "ad".
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

// An attribute that is present but empty gives an empty string, while a missing one gives nullopt,
// so callers can tell the two apart.
std::optional<std::string> Node::Attribute(std::string_view name) const {
    if (!impl_) return std::nullopt;
    for (pugi::xml_attribute a : Pugi(impl_).attributes()) {
        if (name == a.name()) return std::string(a.value());
    }
    return std::nullopt;
}

Node Node::FirstChild() const {
    return Node(impl_ ? Handle(Pugi(impl_).first_child()) : nullptr);
}
Node Node::NextSibling() const {
    return Node(impl_ ? Handle(Pugi(impl_).next_sibling()) : nullptr);
}

Node Node::FirstChildElement(std::string_view name) const {
    // The loop ends when FirstChild or NextSibling hands back a null Node, which tests false; a
    // null starting node thus falls straight through to the null result.
    for (Node n = FirstChild(); n; n = n.NextSibling()) {
        if (n.IsElement() && (name.empty() || n.Name() == name)) return n;
    }
    return Node();
}

Node Node::NextSiblingElement(std::string_view name) const {
    for (Node n = NextSibling(); n; n = n.NextSibling()) {
        if (n.IsElement() && (name.empty() || n.Name() == name)) return n;
    }
    return Node();
}

Node Node::AppendElement(std::string_view name) {
    // The name is checked before the handle, so a bad name throws invalid_argument even on a null
    // node.
    CheckName(name, "element");
    if (!impl_) throw std::logic_error("append to a null XML node");
    // pugixml refuses children under nodes such as text or comments and returns an empty node; the
    // caller then gets a null Node, not an exception.
    pugi::xml_node child = Pugi(impl_).append_child(pugi::node_element);
    child.set_name(std::string(name).c_str());
    return Node(Handle(child));
}

Node Node::AppendText(std::string_view text) {
    if (!impl_) throw std::logic_error("append to a null XML node");
    pugi::xml_node child = Pugi(impl_).append_child(pugi::node_pcdata);
    // The string_view need not end in a zero byte, so a temporary string supplies the terminator;
    // pugixml copies the value before the temporary goes away.
    child.set_value(std::string(text).c_str());
    return Node(Handle(child));
}

void Node::SetAttribute(std::string_view name, std::string_view value) {
    CheckName(name, "attribute");
    if (!impl_) throw std::logic_error("set an attribute on a null XML node");
    pugi::xml_node node = Pugi(impl_);
    const std::string key(name);
    // An existing attribute is reused, so setting the same name twice leaves one attribute holding
    // the last value.
    pugi::xml_attribute a = node.attribute(key.c_str());
    if (!a) a = node.append_attribute(key.c_str());
    a.set_value(std::string(value).c_str());
}

// Lives on the heap behind a unique_ptr, so moving a Document leaves the tree where it is and
// existing Nodes stay valid. A moved-from Document has no Impl and may only be destroyed or
// assigned to.
struct Document::Impl {
    pugi::xml_document doc;
};

Document::Document() : impl_(std::make_unique<Impl>()) {}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

Node Document::Root() const {
    return Node(Handle(impl_->doc));
}
Node Document::DocumentElement() const {
    return Node(Handle(impl_->doc.document_element()));
}

Node Document::AppendProcessingInstruction(std::string_view target, std::string_view value) {
    CheckName(target, "processing instruction");
    // Built as a processing instruction, so an "xml" one is written exactly as given.
    pugi::xml_node node = impl_->doc.append_child(pugi::node_pi);
    node.set_name(std::string(target).c_str());
    node.set_value(std::string(value).c_str());
    return Node(Handle(node));
}

Node Document::AppendElement(std::string_view name) {
    // Going through the root node gives the same name check and exceptions as Node::AppendElement.
    return Root().AppendElement(name);
}

namespace {
ParseResult ToResult(const pugi::xml_parse_result& r) {
    ParseResult result;
    result.ok = static_cast<bool>(r);
    result.offset = static_cast<std::size_t>(r.offset);
    if (!result.ok) {
        result.reason = r.status == pugi::status_file_not_found ? "File not found"
                                                                : std::string(r.description());
    }
    return result;
}
}  // namespace

ParseResult Document::LoadFile(const std::string& path) {
    // pugixml clears the old tree before it parses, so Nodes taken earlier dangle after this call,
    // and a failed load does not bring the former content back.
    return ToResult(impl_->doc.load_file(path.c_str(), kParseOptions));
}

ParseResult Document::LoadText(std::string_view text) {
    // load_buffer parses its own copy, so the caller may release the text once this returns.
    return ToResult(impl_->doc.load_buffer(text.data(), text.size(), kParseOptions));
}

std::string Document::ToText() const {
    std::ostringstream out;
    // Without format_no_declaration pugixml would add a default declaration when it finds no
    // declaration node, and an "xml" one built as a processing instruction does not count as such,
    // so it would appear twice.
    impl_->doc.save(out, "  ", pugi::format_indent | pugi::format_no_declaration,
                    pugi::encoding_utf8);
    return out.str();
}

bool Document::Save(const std::string& path, std::string* reason) const {
    try {
        // The text is complete before writing starts. Only system_error becomes a false result;
        // other exceptions, such as bad_alloc, pass to the caller.
        automation::WriteFileReplacing(path, ToText());
        return true;
    } catch (const std::system_error& e) {
        if (reason) *reason = e.code().message();
        return false;
    }
}

}  // namespace xmldom
