#pragma once
#include "base/int16.h"

#include <string>

namespace zelnor::listing {

// Forms one control record: twelve fields joined by "~", namely the running number, the form
// name, the control name, the control index, the fifth field, the column number, the seventh field,
// the fixed "Table" and "Field", the caption, the tool tip text and the fixed "0".
//
// The text inputs are normalised in place, so the caller's own variables change: an empty input
// becomes "0" (the caption "None"), and one trailing space is removed from the control name. The
// running number is written in decimal. No quoting or escaping: a "~" inside a value is written as
// it is.
std::string BuildRecord(base::Int16 runningNumber, std::string& formName, std::string& controlName,
                        std::string& controlIndex, std::string& fifthField, std::string& columnNumber,
                        std::string& seventhField, std::string& caption, std::string& toolTipText);

// The same record, formed in `record` (its old text replaced), so that a caller forming one record
// after another reuses its memory.
void BuildRecord(base::Int16 runningNumber, std::string& formName, std::string& controlName,
                 std::string& controlIndex, std::string& fifthField, std::string& columnNumber,
                 std::string& seventhField, std::string& caption, std::string& toolTipText,
                 std::string& record);

} // namespace zelnor::listing
