// Waypoints, their arrival and time-on-station events, and the list loaded from XML.
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "moorix/class_names.h"
#include "moorix/waypoint.h"
#include "xmldom/xmldom.h"

namespace moorix {

using automation::Variant;

// Arrival latches: once the three coordinates are near enough in the same call, later calls return
// at once and OnStation is not raised again by them.
void Waypoint::Position(const Variant& x, const Variant& y, const Variant& z) {
    if (arrived_) return;
    // Arrived when each coordinate lies within half a unit of 0, halves included.
    if (x.ToInt16() != 0) return;
    // By this rule 0.5, -0.3 and 0.2 together count as arrived, while 0.6 in one coordinate does
    // not.
    if (y.ToInt16() != 0) return;
    if (z.ToInt16() != 0) return;
    arrived_ = true;
    ticks_ = 0;
    // Raised after the state is set, so a handler that calls Position again returns at the first
    // test.
    RaiseEvent("OnStation");
}

// Counts calls made after arrival; earlier ones are ignored. With a time on station of 2.5, the
// third call raises TimeComplete, and so does each call after it, because the count is not reset
// here.
void Waypoint::T(const Variant& /*s*/) {
    if (!arrived_) return;
    ticks_ += 1;
    if (ticks_ >= time_on_station_) RaiseEvent("TimeComplete");
}

colWaypoint::colWaypoint() : list_(std::make_shared<automation::Collection>()) {}

// The returned waypoint is the same object the list holds, so values the caller sets on it
// afterwards show up in the list. An empty strId adds it without a key.
std::shared_ptr<Waypoint> colWaypoint::Add(const std::string& strId) {
    auto waypoint = std::make_shared<Waypoint>();
    if (strId.empty()) {
        list_->Add(Variant(waypoint));
    } else {
        list_->Add(Variant(waypoint), std::string_view(strId));
    }
    return waypoint;
}

std::shared_ptr<Waypoint> colWaypoint::Item(int32_t position) const {
    // Positions count from 1. The test comes before the cast to an unsigned size, which would turn
    // a negative position into a huge one.
    if (position < 1) throw automation::Error(automation::ErrorCode::SubscriptOutOfRange);
    // The unchecked cast relies on Add and LoadXMLWaypoints putting nothing but Waypoint objects
    // into the list.
    return std::static_pointer_cast<Waypoint>(
        list_->Item(static_cast<std::size_t>(position)).ToObject());
}

// Starts a walk that NextWayPoint continues through cursor_. With a single waypoint, the first is
// also the last, so last_ is set at once. An empty list gives null and leaves both fields alone.
std::shared_ptr<Waypoint> colWaypoint::FirstWayPoint() {
    if (list_->Count() == 0) return nullptr;
    cursor_ = 1;
    if (list_->Count() == 1) last_ = true;
    return Item(1);
}

std::shared_ptr<Waypoint> colWaypoint::NextWayPoint() {
    if (list_->Count() == 0) return nullptr;
    // Tested before the step, so a cursor at 32767 gives an Overflow error instead of moving on.
    if (cursor_ == INT16_MAX) throw automation::Error(automation::ErrorCode::Overflow);
    ++cursor_;
    auto waypoint = Item(cursor_);  // past the end: "Subscript out of range"
    // With three waypoints, the call that moves the cursor from 2 to 3 sets last_, together with
    // handing out the final waypoint and not one call later.
    if (cursor_ == list_->Count()) last_ = true;
    return waypoint;
}

// Gives a new collection, so adding to the list during a loop does not change what the loop
// visits. The entries refer to the same waypoints, and their keys are not carried over.
std::shared_ptr<automation::Collection> colWaypoint::NewEnum() const {
    auto items = std::make_shared<automation::Collection>();
    for (const Variant& v : *list_) items->Add(v);
    return items;
}

namespace {

// The file's URL as a parser reports it: file:// and the absolute path, with the bytes that
// may not stand in a URL path percent-encoded.
std::string FileUrl(const std::string& path) {
    // With an error code, a failure to find the absolute path is not thrown; the path is then used
    // as given.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    const std::string text = ec ? path : absolute.lexically_normal().string();
    std::string url = "file://";
    // Unsigned, because std::isalnum is undefined for negative values and a sign-extended byte
    // would print more than two hex digits.
    for (unsigned char c : text) {
        if (std::isalnum(c) || std::string_view("/-._~!$&'()*+,;=:@").find(static_cast<char>(c)) !=
                                   std::string_view::npos) {
            url += static_cast<char>(c);
        } else {
            // Room for the percent sign, two digits and the terminating null: a space becomes %20.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    return url;
}

// The number held as text by the first child element of that name.
double ChildNumber(const xmldom::Node& node, std::string_view name) {
    // A missing element throws, which LoadXMLWaypoints turns into a false result.
    xmldom::Node child = node.FirstChildElement(name);
    if (!child) throw automation::Error(automation::ErrorCode::ObjectNotSet);
    std::string text = child.Text();
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    // White space around the number is cut, so "\n 12.5 " is read as "12.5". Text of nothing but
    // white space has no first position and becomes an empty string.
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    return automation::TextToDouble(text);
}

// Comments, processing instructions and white space between waypoints are not waypoints.
bool IsSkipped(const xmldom::Node& node) {
    switch (node.GetKind()) {
        case xmldom::Node::Kind::Comment:
        case xmldom::Node::Kind::ProcessingInstruction:
            return true;
        case xmldom::Node::Kind::Text:
            return node.Text().find_first_not_of(" \t\r\n") == std::string::npos;
        default:
            return false;
    }
}

// Moves at least one sibling on and stops at the first node that is not skipped, whatever its
// name, or at an empty node after the last.
xmldom::Node NextWaypointNode(xmldom::Node node) {
    do {
        node = node.NextSibling();
    } while (node && IsSkipped(node));
    return node;
}

}  // namespace

// Adds the file's waypoints behind those already in the list. serr is filled when the file cannot
// be parsed; other failures return false and leave it unchanged. Waypoints read before a failure
// stay in the list.
bool colWaypoint::LoadXMLWaypoints(const std::string& XMLFile, std::string& serr) {
    last_ = false;
    xmldom::Document document;
    const xmldom::ParseResult parsed = document.LoadFile(XMLFile);
    if (!parsed.ok) {
        serr = "XML Error: \r\n" + parsed.reason + "\r\n" + FileUrl(XMLFile);
        return false;
    }
    try {
        const xmldom::Node root = document.DocumentElement();
        const auto start = root.Attribute("Starttime");
        if (!start) throw automation::Error(automation::ErrorCode::ObjectNotSet);
        automation::TextToDouble(*start);  // must be a number; not used further
        // The name is asked for the first waypoint alone; after it, sibling elements are taken by
        // position.
        for (xmldom::Node node = root.FirstChildElement("Waypoint"); node;
             node = NextWaypointNode(node)) {
            // Text other than white space between waypoints reaches this test and ends the load.
            if (!node.IsElement()) return false;
            // The five numbers are read before the waypoint is made, so an incomplete element adds
            // nothing.
            const double x = ChildNumber(node, "X");
            const double y = ChildNumber(node, "Y");
            const double z = ChildNumber(node, "Z");
            const double stand_off = ChildNumber(node, "StandOffRange");
            const double on_station = ChildNumber(node, "OnStationTime");
            auto waypoint = std::make_shared<Waypoint>();
            waypoint->SetXoffset(x);
            waypoint->SetYoffset(y);
            waypoint->SetZoffset(z);
            waypoint->SetStandOffRange(stand_off);
            waypoint->SetTimeOnStation(on_station);
            list_->Add(Variant(waypoint));
        }
    } catch (...) {
        return false;
    }
    return true;
}

namespace {

std::shared_ptr<automation::Collection> NewEnumMember(colWaypoint& c) {
    return c.NewEnum();
}

const automation::ClassRegistration kWaypointClass(kWaypointClassName,
                                                   [] { return std::make_shared<Waypoint>(); });
const automation::ClassRegistration kColWaypointClass(kColWaypointClassName, [] {
    return std::make_shared<colWaypoint>();
});

}  // namespace

const automation::MemberTableBase* Waypoint::Members() const {
    using W = Waypoint;
    // A function-local static, built once and shared by every waypoint.
    static const auto table = automation::MemberTable<W>()
                                  .Method("Position", &W::Position, 3)
                                  .Property("Xoffset", &W::Xoffset, &W::SetXoffset)
                                  .Property("Yoffset", &W::Yoffset, &W::SetYoffset)
                                  .Property("Zoffset", &W::Zoffset, &W::SetZoffset)
                                  .Put("TimeOnStation", &W::SetTimeOnStation)
                                  .Put("StandOffRange", &W::SetStandOffRange)
                                  .Method("Load", &W::Load, 1)
                                  .Property("ID", &W::ID, &W::SetID)
                                  .Method("T", &W::T);
    return &table;
}

const automation::MemberTableBase* colWaypoint::Members() const {
    using C = colWaypoint;
    // NewEnum and _NewEnum lead to the same function, so either name gives a separate collection
    // to loop over.
    static const auto table = automation::MemberTable<C>()
                                  .Method("Add", &C::Add, 1)
                                  .Get("LastWayPoint", &C::LastWayPoint)
                                  .Method("FirstWayPoint", &C::FirstWayPoint)
                                  .Method("NextWayPoint", &C::NextWayPoint)
                                  .Method("NewEnum", &NewEnumMember)
                                  .Method("_NewEnum", &NewEnumMember)
                                  .Method("LoadXMLWaypoints", &C::LoadXMLWaypoints, 2);
    return &table;
}

}  // namespace moorix
