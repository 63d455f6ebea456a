#include "listing/control_record.h"

namespace zelnor::listing {

namespace {

void replaceEmpty(std::string& value, const char* replacement) {
    if (value.empty())
        value = replacement;
}

} // namespace

std::string BuildRecord(base::Int16 runningNumber, std::string& formName, std::string& controlName,
                        std::string& controlIndex, std::string& fifthField, std::string& columnNumber,
                        std::string& seventhField, std::string& caption, std::string& toolTipText) {
    for (std::string* field : {&formName, &controlName, &controlIndex, &fifthField, &columnNumber, &seventhField})
        replaceEmpty(*field, "0");
    replaceEmpty(caption, "None");
    replaceEmpty(toolTipText, "0");
    if (controlName.back() == ' ')
        controlName.pop_back();

    std::string record = std::to_string(runningNumber);
    record.reserve(record.size() + formName.size() + controlName.size() + controlIndex.size() + caption.size() +
                   toolTipText.size() + 40);
    for (const std::string* field : {&formName, &controlName, &controlIndex, &fifthField, &columnNumber, &seventhField}) {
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
