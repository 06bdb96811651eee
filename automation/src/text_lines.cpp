/*
 * Defines the TextLines destructor out of line, with default behaviour.
 */
#include "automation/text_lines.h"

namespace automation {

TextLines::~TextLines() = default;

}  // namespace automation
