#pragma once
// Builds an XML report document from a report collection.
#include <string>

#include "automation/automation.h"
#include "telvane/export.h"

namespace telvane {

class TELVANE_API OrvexXML : public automation::Object {
public:
    std::string_view ClassName() const override { return "OrvexXML"; }
    const automation::MemberTableBase* Members() const override;
};

}  // namespace telvane
