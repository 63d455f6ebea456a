#pragma once
// Writing texts back into a form file: a property value replaced on its line, every other byte kept,
// and the text encoded in the form's code page.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelnor::forms {

// Turns UTF-8 text into the bytes of one code page with iconv, a character at a time, so that the
// first one the page cannot hold is known. Windows-1252's five undefined bytes come back from
// U+0081 ... U+009D, as the decoder maps them.
class Encoder {
public:
    // Error 5 naming the encoding when iconv does not know it.
    explicit Encoder(const std::string& encoding);
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    struct Result {
        std::string bytes;
        // The first character the page cannot hold (or that is no valid UTF-8: U+FFFD), when one is.
        std::optional<char32_t> unencodable;
    };
    Result encode(std::string_view utf8);
    const std::string& encoding() const noexcept { return m_encoding; }

private:
    struct Converter;
    std::string m_encoding;
    std::unique_ptr<Converter> m_converter;
    bool m_windows1252 = false;
};

// A character as a message names it: "字" (U+5B57).
std::string describeCharacter(char32_t character);

// A text's bytes as the form format writes a string value: in double quotes, each quote doubled.
std::string quotedFormValue(std::string_view bytes);

// A property value to put on a line of the form, counted from 1 as the line reader counts.
struct ValueChange {
    std::int64_t line = 0;
    std::string value; // the bytes after "=" and the three characters that follow it
};

// `bytes` (a form's lines, ending at CR LF or a lone LF) with each change's line keeping everything
// up to three characters past its first "=", and `value` after that in place of the rest; the line
// end and every other line stay as they were. Error 5 naming the line when a change's line is past
// the last one or holds no such value.
std::string replacedValues(std::string_view bytes, const std::vector<ValueChange>& changes);

} // namespace zelnor::forms
