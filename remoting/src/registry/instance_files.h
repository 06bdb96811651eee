#pragma once
// The files of one registered instance in the registry's folder, and what makes one stale.
#include <optional>
#include <string>
#include <string_view>

#include "remoting/registry.h"

namespace remoting::registry {

// Refuses a class name that cannot stand in a file name (letters, digits, '.', '_', '-').
void CheckClassName(std::string_view class_name);

std::string SocketPathOf(const std::string& folder, std::string_view class_name, int instance);
std::string RecordPathOf(const std::string& folder, std::string_view class_name, int instance);

std::string FormatRecord(const InstanceRecord& record);
// The record a file holds, or nothing when it is missing or malformed.
std::optional<InstanceRecord> ReadRecord(const std::string& path);
// Written whole or not at all (a temporary file renamed over it).
void WriteRecord(const std::string& path, const InstanceRecord& record);

// Whether a record's process is gone or its socket refuses connections.
bool IsStale(const InstanceRecord& record);
// Removes a stale instance's record, and its socket unless someone listens there.
void RemoveInstance(const std::string& record_path, const std::string& socket_path);

}  // namespace remoting::registry
