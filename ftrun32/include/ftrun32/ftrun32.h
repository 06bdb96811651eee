/* Fuzzy-logic runtime: loads rule files in the Fuzzy Control Language (FCL),
 * or in fuzzylite's language (FLL, told apart by its content), and evaluates
 * them through numbered shell values.
 *
 * Shell indexes number a file's variables from 0 in declaration order, all
 * inputs first, then all outputs. Reading an output evaluates the rules that
 * conclude on it from the inputs as they stand; while no input changes, a
 * read returns the cached value. An input never set is 0; inputs beyond their
 * RANGE are used as given (point lists stay flat beyond their end points).
 * When no rule fires, an output takes its DEFAULT (0 when none is given; NC
 * keeps its last value, `DEFAULT := v | NC` starts from v).
 *
 * Rule files: FUNCTION_BLOCK, VAR_INPUT / VAR_OUTPUT (REAL), FUZZIFY and
 * DEFUZZIFY with RANGE and TERMs (point lists `(x, m) ...`, singletons `v`,
 * or named shapes Triangle, Trapezoid, Rectangle, Ramp, Discrete, Singleton,
 * Gaussian, GaussianProduct, Bell, Sigmoid, SShape, ZShape, PiShape, Cosine,
 * and trian, trape, gauss, gbell, sigm), METHOD COG | COGS | COA | LM | RM |
 * MM, ACCU (in DEFUZZIFY or RULEBLOCK), DEFAULT, RULEBLOCKs with AND, OR (one
 * of a pair given, its dual completes it) and ACT; AND and ACT take MIN | PROD
 * | BDIF | DPROD | EPROD | HPROD | NMIN, OR and ACCU MAX | ASUM | BSUM | DSUM |
 * ESUM | HSUM | NMAX | NSUM | UnboundedSum (fuzzylite's long names too), and
 * rules `RULE n : IF ... THEN ...`
 * with AND, OR, NOT, IS NOT, parentheses, several conclusions (`,` or AND)
 * and WITH weights; `;` after a rule is optional. Comments (* *) and //.
 * Keywords and names ignore letter case.
 *
 * Results: centroid methods are exact for point lists and linear shapes and
 * integrated to about 1e-12 of the area otherwise. MM is the middle of the
 * first stretch, from the left, where the aggregated set is at its top (a lone
 * point at the top, or a singleton, is a stretch of its own).
 * COG of an output whose terms are all singletons is COGS.
 *
 * Handles are independent of each other; one handle serves one thread at a
 * time. Handle 0, a closed handle and any unknown handle make every call do
 * nothing. No handle is given twice within a process: after about 2^31 loads
 * ftrOpen fails ("expected a handle not given before, found every handle
 * used"). */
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

/* Besides the forms below, both languages take what fuzzylite writes: a height
 * after the parameters of any named shape; Binary, Spike, Concave,
 * SigmoidDifference and SigmoidProduct; hedges (very, somewhat, extremely,
 * seldom, any) with NOT; Takagi-Sugeno outputs of constants, Linear and
 * Function terms with METHOD COGS | COGSS (WeightedAverage | WeightedSum);
 * `ACTIVATION : GENERAL | FIRST n [t] | LAST n [t] | HIGHEST n | LOWEST n |
 * PROPORTIONAL | THRESHOLD op t;` in a RULEBLOCK; `LOCK : PREVIOUS | RANGE;`. */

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

/* How many of a loaded rule base's outputs run as machine code generated at
 * load; the others are interpreted, and both give the same values. The
 * environment setting FTRUN32_NATIVE=0, read by ftrOpen, turns generation
 * off. Returns 0 for an unknown handle. */
FTR_API int32_t ftrCompiledOutputs(int32_t handle, int32_t* outputs);

#ifdef __cplusplus
}
#endif

#endif /* FTRUN32_FTRUN32_H */
