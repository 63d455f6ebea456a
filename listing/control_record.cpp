#include "listing/control_record.h"

#include <string_view>

namespace zelnor::listing {

namespace {

// Appending to the empty value is assigning it; written so, it escapes a false -Wrestrict alarm of
// GCC 12 in optimised builds.
void replaceEmpty(std::string& value, std::string_view replacement) {
    if (value.empty())
        value.append(replacement);
}

} // namespace

std::string BuildRecord(base::Int16 runningNumber, std::string& formName, std::string& controlName,
                        std::string& controlIndex, std::string& fifthField, std::string& columnNumber,
                        std::string& seventhField, std::string& caption, std::string& toolTipText) {
    for (std::string* field :
         {&formName, &controlName, &controlIndex, &fifthField, &columnNumber, &seventhField})
        replaceEmpty(*field, "0");
    replaceEmpty(caption, "None");
    replaceEmpty(toolTipText, "0");
    if (controlName.back() == ' ')
        controlName.pop_back();

    std::string record = std::to_string(runningNumber);
    record.reserve(record.size() + formName.size() + controlName.size() + controlIndex.size() +
                   caption.size() + toolTipText.size() + 40);
    for (const std::string* field :
         {&formName, &controlName, &controlIndex, &fifthField, &columnNumber, &seventhField}) {
        record += '~';
        record += *field;
    }
    record += "~Table~Field~";
    record += caption;
    record += '~';
    record += toolTipText;
    record += "~0";
    return record;
}

} // namespace zelnor::listing
