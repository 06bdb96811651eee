#pragma once
// The names under which the library registers its classes, for CreateObject.

namespace telvane {

inline constexpr const char* kConnectClassName = "Telvane.Connect";
inline constexpr const char* kOrvexXMLClassName = "Telvane.OrvexXML";

}  // namespace telvane
