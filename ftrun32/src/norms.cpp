/*
 * Evaluates the less common norms through the branch functions, keeping the value and dropping the
 * region.
 */
#include "norms.h"

namespace ftr::norms {

double otherTNorm(TNorm op, double a, double b) {
    return tnormBranch(op, a, b).value;
}

double otherSNorm(SNorm op, double a, double b) {
    return snormBranch(op, a, b).value;
}

}  // namespace ftr::norms
