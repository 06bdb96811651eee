#pragma once
#include <cstdint>
#include <exception>
#include <string>

#include "automation/export.h"

namespace automation {

// Standard error numbers of the runtime; each has its standard description.
enum class ErrorCode : int32_t {
    InvalidProcedureCall = 5,
    Overflow = 6,
    OutOfMemory = 7,
    SubscriptOutOfRange = 9,
    DivisionByZero = 11,
    TypeMismatch = 13,
    BadFileNameOrNumber = 52,
    FileNotFound = 53,
    BadFileMode = 54,
    FileAlreadyOpen = 55,
    DeviceIOError = 57,
    DiskFull = 61,
    PermissionDenied = 70,
    PathNotFound = 76,
    ObjectNotSet = 91,
    InvalidUseOfNull = 94,
    CannotCreateObject = 429,
    MemberNotSupported = 438,
    ArgumentNotOptional = 449,
    WrongNumberOfArguments = 450,
    KeyAlreadyExists = 457,
    MethodFailed = 440,  // generic failure of a called object
};

// The standard description of a standard error number ("Type mismatch", ...).
AUTOMATION_API std::string StandardDescription(ErrorCode code);

// An automation error: a number and a description, raised across every member call.
class AUTOMATION_API Error : public std::exception {
  public:
    explicit Error(ErrorCode code);
    Error(ErrorCode code, std::string description);
    Error(int32_t number, std::string description);

    int32_t Number() const noexcept { return number_; }
    // The number as a standard error code (a number of its own comes back unchanged).
    ErrorCode Code() const noexcept { return static_cast<ErrorCode>(number_); }
    const std::string& Description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

  private:
    int32_t number_;
    std::string description_;
};

// The description of any exception caught in a catch (...) block: an automation error's own
// description, a standard exception's what(), else a generic text. The unwinding of a thread
// being ended (pthread_exit) is rethrown instead: a handler that swallowed it would abort.
AUTOMATION_API std::string DescribeCurrentException();
// For a catch (...) block that drops the exception: rethrows the unwinding of a thread being
// ended, returns for any other exception.
AUTOMATION_API void RethrowThreadExit();

}  // namespace automation
