/*
 * Fills in the caller's empty texts, then joins them with the running number and the fixed fields
 * into one "~"-separated record. The overload that returns a string leaves all the work to the one
 * that fills a caller's string. That one normalises first, since it then takes views of the texts,
 * adds up their sizes and copies them.
 */
#include "listing/control_record.h"

#include <algorithm>
#include <charconv>
#include <span>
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
    std::string record;
    BuildRecord(runningNumber, formName, controlName, controlIndex, fifthField, columnNumber, seventhField,
                caption, toolTipText, record);
    return record;
}

void BuildRecord(base::Int16 runningNumber, std::string& formName, std::string& controlName,
                 std::string& controlIndex, std::string& fifthField, std::string& columnNumber,
                 std::string& seventhField, std::string& caption, std::string& toolTipText,
                 std::string& record) {
    for (std::string* field :
         {&formName, &controlName, &controlIndex, &fifthField, &columnNumber, &seventhField})
        replaceEmpty(*field, "0");
    replaceEmpty(caption, "None");
    replaceEmpty(toolTipText, "0");
    // back() needs a non-empty string, which the loop above ensures. As the space goes after the
    // filling, a name of a single space ends as an empty field, not "0".
    if (controlName.back() == ' ')
        controlName.pop_back();

    // The longest 16-bit value, "-32768", takes six characters, so the conversion always fits.
    char number[8];
    const auto numberEnd = std::to_chars(number, number + sizeof number, runningNumber).ptr;
    // The views point into `number` and the caller's strings, so `record` must be none of the
    // inputs: resizing it could change or move their text.
    const std::string_view fields[] = {std::string_view(number, static_cast<std::size_t>(numberEnd - number)),
                                       formName,
                                       controlName,
                                       controlIndex,
                                       fifthField,
                                       columnNumber,
                                       seventhField,
                                       "Table",
                                       "Field",
                                       caption,
                                       toolTipText,
                                       "0"};
    // The record's length is known before it is written: one resize, then each field copied once.
    std::size_t length = std::size(fields) - 1;
    // `length` starts at 11, the separators between twelve fields. Number 7 with all texts empty
    // adds 23 characters, giving 34.
    for (const std::string_view field : fields)
        length += field.size();
    record.resize(length);
    char* out = std::copy(fields[0].begin(), fields[0].end(), record.data());
    // The first field is already written, so each "~" goes before a field and none ends the
    // record.
    for (const std::string_view field : std::span(fields).subspan(1)) {
        *out++ = '~';
        out = std::copy(field.begin(), field.end(), out);
    }
}

} // namespace zelnor::listing
