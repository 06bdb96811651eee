/*
 * Supplies the standard text for each error code, builds Error objects from a code or a bare
 * number, and turns an exception in flight into text. Code that catches everything at a boundary
 * calls DescribeCurrentException or RethrowThreadExit from inside its catch block, since both
 * rethrow the current exception to learn its type. Both let a thread's forced unwind pass through.
 */
#include "automation/error.h"

#include <cxxabi.h>

#include <new>
#include <stdexcept>

namespace automation {

// A value cast to ErrorCode that matches no case leaves the switch and gets the general text, so
// the result is never empty.
std::string StandardDescription(ErrorCode code) {
    switch (code) {
        case ErrorCode::InvalidProcedureCall:
            return "Invalid procedure call or argument";
        case ErrorCode::Overflow:
            return "Overflow";
        case ErrorCode::OutOfMemory:
            return "Out of memory";
        case ErrorCode::SubscriptOutOfRange:
            return "Subscript out of range";
        case ErrorCode::DivisionByZero:
            return "Division by zero";
        case ErrorCode::TypeMismatch:
            return "Type mismatch";
        case ErrorCode::BadFileNameOrNumber:
            return "Bad file name or number";
        case ErrorCode::FileNotFound:
            return "File not found";
        case ErrorCode::BadFileMode:
            return "Bad file mode";
        case ErrorCode::FileAlreadyOpen:
            return "File already open";
        case ErrorCode::DeviceIOError:
            return "Device I/O error";
        case ErrorCode::DiskFull:
            return "Disk full";
        case ErrorCode::PermissionDenied:
            return "Permission denied";
        case ErrorCode::PathNotFound:
            return "Path not found";
        case ErrorCode::ObjectNotSet:
            return "Object variable or With block variable not set";
        case ErrorCode::InvalidUseOfNull:
            return "Invalid use of Null";
        case ErrorCode::CannotCreateObject:
            return "Can't create object";
        case ErrorCode::MemberNotSupported:
            return "Object doesn't support this property or method";
        case ErrorCode::ArgumentNotOptional:
            return "Argument not optional";
        case ErrorCode::WrongNumberOfArguments:
            return "Wrong number of arguments or invalid property assignment";
        case ErrorCode::KeyAlreadyExists:
            return "This key is already associated with an element of this collection";
        case ErrorCode::MethodFailed:
            return "Automation error";
    }
    return "Application-defined or object-defined error";
}

Error::Error(ErrorCode code) : Error(code, StandardDescription(code)) {}
Error::Error(ErrorCode code, std::string description)
    : number_(static_cast<int32_t>(code)), description_(std::move(description)) {}
// Accepts numbers that ErrorCode does not name; the description is kept as given, even when empty,
// with no standard text put in its place.
Error::Error(int32_t number, std::string description)
    : number_(number), description_(std::move(description)) {}

// Must run while an exception is being handled: a bare throw with none active ends the program
// through std::terminate. The derived standard exceptions are caught ahead of std::exception,
// which would otherwise take them and return their what() text.
std::string DescribeCurrentException() {
    try {
        throw;
    } catch (const abi::__forced_unwind&) {
        // Thread cancellation and pthread_exit unwind the stack with this exception; glibc aborts
        // the process if a handler swallows it.
        throw;
    } catch (const Error& e) {
        return e.Description();
    } catch (const std::bad_alloc&) {
        return StandardDescription(ErrorCode::OutOfMemory);
    } catch (const std::out_of_range&) {
        return StandardDescription(ErrorCode::SubscriptOutOfRange);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Application-defined or object-defined error";
    }
}

// For a catch (...) block that means to drop the exception: returns normally for an ordinary one,
// but lets a thread's exit go on unwinding. It needs an active exception, as
// DescribeCurrentException does.
void RethrowThreadExit() {
    try {
        throw;
    } catch (const abi::__forced_unwind&) {
        throw;
    } catch (...) {
    }
}

}  // namespace automation
