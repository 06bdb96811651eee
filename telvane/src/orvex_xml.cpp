#include "telvane/orvex_xml.h"

#include "xmldom/xmldom.h"

namespace telvane {

namespace {

// Raises the XML layer's own description for a name it would refuse, before anything of the
// report is built.
void CheckElementName(const std::string& name) {
    if (!xmldom::IsValidName(name)) xmldom::Document().AppendElement(name);
}

// XML holds only UTF-8 text without control characters (but tab, line feed and carriage
// return) and without U+FFFE and U+FFFF; writing one would make a document no reader accepts
// (and a NUL would cut the text short).
void CheckCharacters(const std::string& text, const std::string& what) {
    const std::string problem = xmldom::CharacterProblem(text);
    if (!problem.empty()) {
        throw automation::Error(automation::ErrorCode::InvalidProcedureCall,
                                what + " holds " + problem + ", which XML cannot hold");
    }
}

// A style-sheet reference that would end its instruction early would corrupt the document.
void CheckTemplate(const std::string& xsl_template) {
    CheckCharacters(xsl_template, "The style-sheet template");
    if (xsl_template.find("?>") != std::string::npos) {
        throw automation::Error(
            automation::ErrorCode::InvalidProcedureCall,
            "Invalid style-sheet template '" + xsl_template + "': it may not contain '?>'");
    }
}

}  // namespace

OrvexXML::OrvexXML() = default;
OrvexXML::~OrvexXML() = default;

std::string OrvexXML::CreateXMLReport(const std::string& reportname,
                                      const std::shared_ptr<automation::Collection>& colReport,
                                      std::string& serr, const std::string& Filename,
                                      const std::string& XSLTemplate) {
    try {
        report_ = std::make_unique<xmldom::Document>();
        xmldom::Document& document = *report_;
        CheckCharacters(reportname, "The report name");
        CheckElementName(reportname);
        document.AppendProcessingInstruction("xml", "version=\"1.0\"");
        if (!XSLTemplate.empty()) {
            CheckTemplate(XSLTemplate);
            document.AppendProcessingInstruction("xml-stylesheet",
                                                 "type= 'text/xsl' href='" + XSLTemplate + "'");
        }
        xmldom::Node root = document.AppendElement(reportname);
        if (!colReport) throw automation::Error(automation::ErrorCode::ObjectNotSet);
        int32_t position = 0;
        for (const automation::Variant& item : *colReport) {
            const std::string text = item.ToText();
            CheckCharacters(text, "Report item " + std::to_string(++position));
            root.AppendElement("Line").AppendText(text);
        }
        if (!Filename.empty()) {
            std::string reason;
            if (!document.Save(Filename, &reason)) {
                throw automation::Error(automation::ErrorCode::PathNotFound,
                                        reason + ": " + Filename);
            }
        }
        return document.ToText();
    } catch (...) {
        serr = automation::DescribeCurrentException();
        return {};
    }
}

automation::Variant OrvexXML::SaveShipsXML(const std::string& /*Filename*/) {
    return {};
}

automation::Variant OrvexXML::LoadShipsXML(const std::string& /*Filename*/, bool /*Replace*/) {
    return {};
}

automation::Variant OrvexXML::SaveMissilesXML(const std::string& /*Filename*/) {
    return {};
}

automation::Variant OrvexXML::LoadMissilesXML(const std::string& /*Filename*/, bool /*Replace*/) {
    return {};
}

const automation::MemberTableBase* OrvexXML::Members() const {
    static const automation::MemberTable<OrvexXML> table = [] {
        automation::MemberTable<OrvexXML> t;
        t.Method("CreateXMLReport", &OrvexXML::CreateXMLReport, 3)
            .Method("SaveShipsXML", &OrvexXML::SaveShipsXML, 1)
            .Method("LoadShipsXML", &OrvexXML::LoadShipsXML, 2)
            .Method("SaveMissilesXML", &OrvexXML::SaveMissilesXML, 1)
            .Method("LoadMissilesXML", &OrvexXML::LoadMissilesXML, 2);
        return t;
    }();
    return &table;
}

}  // namespace telvane
