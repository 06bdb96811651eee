#pragma once
// Docking waypoints: offsets from the target at which the chaser holds station, loaded from
// an XML file and walked through in order. A Waypoint raises OnStation when the chaser
// arrives and TimeComplete when its time on station is over:
//
//   auto list = std::make_shared<moorix::colWaypoint>();
//   std::string serr;
//   list->LoadXMLWaypoints("approach.xml", serr);
//   auto wp = list->FirstWayPoint();
//   wp->Advise([](std::string_view event, auto) { /* "OnStation" or "TimeComplete" */ });
//   wp->Position(x + wp->Xoffset(), ...);  // each step: offset from the waypoint (stored negated)
//   wp->T(t);
#include <cstdint>
#include <memory>
#include <string>

#include "automation/automation.h"
#include "moorix/export.h"

namespace moorix {

class MOORIX_API Waypoint : public automation::Object, public automation::EventSource {
  public:
    // Offsets; each setter stores the negation of what it receives.
    double Xoffset() const { return x_; }
    void SetXoffset(double v) { x_ = -v; }
    double Yoffset() const { return y_; }
    void SetYoffset(double v) { y_ = -v; }
    double Zoffset() const { return z_; }
    void SetZoffset(double v) { z_ = -v; }
    // Number of T calls to spend on station.
    double TimeOnStation() const { return time_on_station_; }
    void SetTimeOnStation(double v) { time_on_station_ = v; }
    double StandOffRange() const { return stand_off_range_; }  // stored only
    void SetStandOffRange(double v) { stand_off_range_ = v; }
    int16_t ID() const { return id_; }
    void SetID(int16_t v) { id_ = v; }
    void Load(int16_t ID) { id_ = ID; }

    // Arrival test: the chaser has arrived when each coordinate, rounded to a 16-bit integer
    // (halves to even), is 0; then OnStation is raised once. Coordinates are converted in
    // order and the test stops at the first that is not 0 ("Overflow" beyond 16 bits).
    void Position(const automation::Variant& x, const automation::Variant& y,
                  const automation::Variant& z);
    // One tick on station: after arrival counts the tick and raises TimeComplete once the
    // count reaches TimeOnStation, and on every tick after that. s is not used.
    void T(const automation::Variant& s = automation::Variant());

    bool Arrived() const { return arrived_; }
    double TicksOnStation() const { return ticks_; }

    std::string_view ClassName() const override { return "Waypoint"; }
    const automation::MemberTableBase* Members() const override;

  private:
    double x_ = 0, y_ = 0, z_ = 0;
    double time_on_station_ = 0;
    double stand_off_range_ = 0;
    int16_t id_ = 0;
    bool arrived_ = false;
    double ticks_ = 0;
};

class MOORIX_API colWaypoint : public automation::Object {
  public:
    colWaypoint();

    // Creates a waypoint, appends it under the key strId (no key when strId is empty) and
    // returns it; a key already present fails and appends nothing.
    std::shared_ptr<Waypoint> Add(const std::string& strId);
    // Whether the walk has reached the last waypoint.
    bool LastWayPoint() const { return last_; }
    // The first waypoint (null when the list is empty); the walk restarts there.
    std::shared_ptr<Waypoint> FirstWayPoint();
    // The next waypoint (null when the list is empty); past the end "Subscript out of range".
    std::shared_ptr<Waypoint> NextWayPoint();
    // A collection of the waypoints in order, for for-each loops.
    std::shared_ptr<automation::Collection> NewEnum() const;

    // Appends the waypoints of an XML file: the root element carries a numeric "Starttime"
    // attribute, the waypoints start at its first child element named "Waypoint" and run
    // through the following sibling elements (comments, processing instructions and white
    // space between them are skipped), each with the children X, Y, Z, StandOffRange and
    // OnStationTime. True when the file was read to its end; a parse error gives false and
    // serr "XML Error: " CR LF reason CR LF URL; any other failure false with serr unchanged,
    // keeping the waypoints appended before it.
    bool LoadXMLWaypoints(const std::string& XMLFile, std::string& serr);

    int32_t Count() const { return list_->Count(); }
    std::shared_ptr<Waypoint> Item(int32_t position) const;  // 1-based

    std::string_view ClassName() const override { return "colWaypoint"; }
    const automation::MemberTableBase* Members() const override;

  private:
    std::shared_ptr<automation::Collection> list_;
    int16_t cursor_ = 0;
    bool last_ = false;
};

}  // namespace moorix
