#pragma once
// Public enumerations shared by several groups of Connect operations.
#include <cstdint>

namespace telvane {

enum class ObjectType : int32_t {
    AdvCat = 1,
    Aircraft = 2,
    AreaTarget = 3,
    Chain = 4,
    CommSystem = 5,
    Constellation = 6,
    CoverageDefinition = 7,
    GroundFacility = 8,
    GroundVehicle = 9,
    LaunchVehicle = 10,
    Missile = 11,
    Planet = 12,
    Satellite = 13,
    Sensor = 14,
    Ship = 15,
    Star = 16,
    Target = 17,
};

// A colour enters a command as the number text of its value.
enum class LineColor : int32_t {
    GreenLine = 1,
    LtBlueLine = 2,
    LtPurpleline = 3,
    YellowLine = 4,
    BlueLine = 5,
    RedLine = 6,
    WhiteLine = 7,
    LtLtBlueLine = 8,
    PaleBlueLine = 9,
    OliveGrnLine = 11,
    PinkLine = 15,
    DkPurpleLine = 20,
    NachoLine = 21,
    GrayLine = 24,
    LtGrayLine = 24,
    LtYellowLine = 26,
};

}  // namespace telvane
