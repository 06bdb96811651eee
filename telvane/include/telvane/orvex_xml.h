#pragma once
// Builds an XML report document from a report collection.
#include <memory>
#include <string>

#include "automation/automation.h"
#include "telvane/export.h"

namespace xmldom {
class Document;
}

namespace telvane {

class TELVANE_API OrvexXML : public automation::Object {
  public:
    OrvexXML();
    ~OrvexXML() override;

    // Replaces the report document by a new one: the declaration, the style-sheet instruction
    // when XSLTemplate is given, and a root element named reportname holding one Line element
    // per item of colReport, in order. Returns the document as XML text and, when Filename is
    // given, saves it there (UTF-8, overwriting). On failure serr receives the description and
    // the result is empty; on success serr is left as passed.
    std::string CreateXMLReport(const std::string& reportname,
                                const std::shared_ptr<automation::Collection>& colReport,
                                std::string& serr, const std::string& Filename = {},
                                const std::string& XSLTemplate = {});
    // Ship and missile documents have no format yet: these do nothing.
    automation::Variant SaveShipsXML(const std::string& Filename);
    automation::Variant LoadShipsXML(const std::string& Filename, bool Replace = false);
    automation::Variant SaveMissilesXML(const std::string& Filename);
    automation::Variant LoadMissilesXML(const std::string& Filename, bool Replace = false);

    std::string_view ClassName() const override { return "OrvexXML"; }
    const automation::MemberTableBase* Members() const override;

  private:
    std::unique_ptr<xmldom::Document> report_;  // null until the first CreateXMLReport
};

}  // namespace telvane
