/*
 * Maps a pair of zero-based subscripts to one row-major offset, rejecting either when out of
 * range.
 */
#include "automation/types.h"

#include "automation/error.h"

namespace automation {

std::size_t TextTable::Index(std::size_t i, std::size_t j) const {
    if (i >= extent0_ || j >= extent1_) throw Error(ErrorCode::SubscriptOutOfRange);
    return i * extent1_ + j;
}

}  // namespace automation
