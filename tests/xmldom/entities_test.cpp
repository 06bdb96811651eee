// Loading hostile XML: a document type declaration is skipped, so no entity it declares is
// expanded and no external resource it names is read; only the five XML built-ins and
// character references are replaced.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "xmldom/xmldom.h"

namespace {

namespace fs = std::filesystem;

// A file outside the document that an external entity or parameter entity points at.
class HostileDocument : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("xmldom-entities-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        secret_ = dir_ / "secret.txt";
        std::ofstream(secret_) << "SECRET-CONTENT";
        std::ofstream(dir_ / "evil.dtd") << "<!ENTITY leak \"SECRET-CONTENT\">";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Loads the text from a file beside the secret, as a loader of user files would.
    xmldom::Document Load(const std::string& text) {
        const fs::path path = dir_ / "doc.xml";
        std::ofstream(path, std::ios::binary) << text;
        xmldom::Document doc;
        const xmldom::ParseResult result = doc.LoadFile(path.string());
        EXPECT_TRUE(result.ok) << result.reason;
        return doc;
    }
    std::string Url(const fs::path& p) const { return "file://" + p.string(); }

    fs::path dir_, secret_;
};

TEST_F(HostileDocument, ExternalEntitiesAreNeverRead) {
    struct Case {
        const char* name;
        std::string doctype;
        const char* reference;
    };
    const Case cases[] = {
        {"system entity by path", "<!ENTITY ext SYSTEM \"" + secret_.string() + "\">", "&ext;"},
        {"system entity by URL", "<!ENTITY ext SYSTEM \"" + Url(secret_) + "\">", "&ext;"},
        {"public entity", "<!ENTITY ext PUBLIC \"-//X//Y\" \"" + Url(secret_) + "\">", "&ext;"},
        {"parameter entity", "<!ENTITY % dtd SYSTEM \"" + Url(dir_ / "evil.dtd") + "\"> %dtd;",
         "&leak;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const xmldom::Document doc =
            Load("<?xml version=\"1.0\"?>\n<!DOCTYPE r [" + c.doctype + "]>\n<r a=\"" +
                 c.reference + "\"><X>" + c.reference + "</X></r>");
        const xmldom::Node root = doc.DocumentElement();
        ASSERT_EQ(root.Name(), "r");
        EXPECT_EQ(root.FirstChildElement("X").Text(), c.reference);
        EXPECT_EQ(root.Attribute("a").value_or(""), c.reference);
    }
}

TEST_F(HostileDocument, ExternalDocumentTypeIsNotFetched) {
    const xmldom::Document doc =
        Load("<!DOCTYPE r SYSTEM \"" + Url(dir_ / "evil.dtd") + "\"><r>&leak;</r>");
    EXPECT_EQ(doc.DocumentElement().Text(), "&leak;");
}

TEST_F(HostileDocument, DeclaredEntitiesStayUnexpanded) {
    // Nested definitions that would grow to a billion copies if they were expanded.
    std::string doctype = "<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        doctype += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) doctype += "&l" + std::to_string(i - 1) + ";";
        doctype += "\">";
    }
    const xmldom::Document doc =
        Load("<!DOCTYPE r [" + doctype + "<!ENTITY n \"12.5\">]><r><X>&n;</X><Y>&l9;</Y></r>");
    const xmldom::Node root = doc.DocumentElement();
    EXPECT_EQ(root.FirstChildElement("X").Text(), "&n;");
    EXPECT_EQ(root.FirstChildElement("Y").Text(), "&l9;");
}

TEST_F(HostileDocument, OnlyBuiltInsAndCharacterReferencesAreReplaced) {
    const xmldom::Document doc =
        Load("<r a=\"&quot;&apos;\">&lt;&gt;&amp;&#65;&#x42;&nbsp;&copy;</r>");
    const xmldom::Node root = doc.DocumentElement();
    EXPECT_EQ(root.Text(), "<>&AB&nbsp;&copy;");
    EXPECT_EQ(root.Attribute("a").value_or(""), "\"'");
}

}  // namespace
