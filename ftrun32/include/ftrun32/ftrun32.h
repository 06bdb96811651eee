/* Fuzzy-logic runtime: loads rule files in the Fuzzy Control Language (FCL)
 * and evaluates them through numbered shell values.
 *
 * Shell indexes number a file's variables from 0 in declaration order, all
 * inputs first, then all outputs. Reading an output evaluates the rules that
 * conclude on it from the inputs as they stand; an unchanged input set leaves
 * the cached output in place. An input never set is 0.
 *
 * Handles are independent of each other; one handle serves one thread at a
 * time. Handle 0, a closed handle and any unknown handle make every call do
 * nothing. */
#ifndef FTRUN32_FTRUN32_H
#define FTRUN32_FTRUN32_H

#include <stdint.h>

#if defined(__GNUC__)
#define FTR_API __attribute__((visibility("default")))
#else
#define FTR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Loads the rule file at path. Returns non-zero and writes *handle when the
 * file was loaded; returns 0 and leaves *handle untouched otherwise, in which
 * case ftrLastError() tells why. reserved is ignored (callers pass 0). */
FTR_API int32_t ftrOpen(int32_t reserved, const char* path, int32_t* handle);

/* Sets input index to value. Returns non-zero when an input was set; 0 for an
 * unknown handle or an index that is not an input (nothing happens then). */
FTR_API int32_t ftrSetShellValue(int32_t handle, int32_t index, double value);

/* Reads shell index into *value. For an output, *flag is 1 when at least one
 * rule fired and 0 when the output's default (or, with NC, its last value)
 * was used; for an input, *value is its current value and *flag is 1.
 * Returns non-zero when something was written; an unknown handle or index
 * writes nothing and returns 0. Either pointer may be null. */
FTR_API int32_t ftrGetShellValue(int32_t handle, int32_t index, double* value, int32_t* flag);

/* Releases the rule base. Returns non-zero when handle was open. */
FTR_API int32_t ftrClose(int32_t handle);

/* Why the last ftrOpen on the calling thread failed. */
typedef struct FtrDiagnostic {
    const char* file;     /* path given to ftrOpen ("" when none) */
    int32_t line;         /* 1-based; 0 when the failure has no position */
    int32_t column;       /* 1-based byte column; 0 when no position */
    const char* expected; /* what the reader expected there */
    const char* found;    /* what it found instead */
    const char* message;  /* "file:line:column: expected ..., found ..." */
} FtrDiagnostic;

/* Diagnostics of the calling thread's last ftrOpen; all fields are empty
 * after a successful load. The strings stay valid until that thread's next
 * ftrOpen. Never null. */
FTR_API const FtrDiagnostic* ftrLastError(void);

/* Counts of a loaded rule base's inputs and outputs (either pointer may be
 * null). Returns 0 for an unknown handle. */
FTR_API int32_t ftrShellCount(int32_t handle, int32_t* inputs, int32_t* outputs);

/* Name of the variable at a shell index as written in the file, or null for
 * an unknown handle or index. Valid until the handle is closed. */
FTR_API const char* ftrShellName(int32_t handle, int32_t index);

#ifdef __cplusplus
}
#endif

#endif /* FTRUN32_FTRUN32_H */
