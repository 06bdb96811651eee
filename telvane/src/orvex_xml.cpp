#include "telvane/orvex_xml.h"

namespace telvane {

const automation::MemberTableBase* OrvexXML::Members() const {
    static const automation::MemberTable<OrvexXML> table;
    return &table;
}

}  // namespace telvane
