#include "sheet/form_decoding.h"

#include "base/run_error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iconv.h>
#include <new>
#include <uchardet/uchardet.h>

namespace zelnor::sheet {

namespace {

constexpr std::string_view kWesternEncoding = "WINDOWS-1252";
constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kByteOrderMark = 0xFEFF;

// Single-byte pages of the Latin script, as the detector names them.
constexpr std::array<std::string_view, 19> kLatinEncodings{
    "ASCII",        "ISO-8859-1",   "ISO-8859-2",   "ISO-8859-3",       "ISO-8859-4",
    "ISO-8859-9",   "ISO-8859-10",  "ISO-8859-13",  "ISO-8859-14",      "ISO-8859-15",
    "ISO-8859-16",  "WINDOWS-1250", "WINDOWS-1252", "WINDOWS-1254",     "WINDOWS-1257",
    "WINDOWS-1258", "IBM850",       "IBM852",       "MAC-CENTRALEUROPE"};

class Detector {
public:
    Detector() : m_detector(uchardet_new()) {
        if (!m_detector)
            throw std::bad_alloc();
    }
    ~Detector() { uchardet_delete(m_detector); }
    Detector(const Detector&) = delete;
    Detector& operator=(const Detector&) = delete;

    void feed(std::string_view bytes) {
        if (!bytes.empty() && uchardet_handle_data(m_detector, bytes.data(), bytes.size()) != 0)
            throw std::bad_alloc();
    }

    std::string result() {
        uchardet_data_end(m_detector);
        std::string detected = uchardet_get_charset(m_detector);
        std::transform(detected.begin(), detected.end(), detected.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
        const bool latin =
            std::find(kLatinEncodings.begin(), kLatinEncodings.end(), detected) != kLatinEncodings.end();
        // A page the detector knows by a name iconv lacks is read as the undecided case is.
        if (detected.empty() || latin || !isKnownEncoding(detected))
            return std::string(kWesternEncoding);
        return detected;
    }

private:
    uchardet_t m_detector;
};

iconv_t openConverter(const std::string& encoding) {
    return iconv_open("UTF-16LE", encoding.c_str());
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// iconv's input argument is `char**` in POSIX and `const char**` in some libiconv builds.
template <class Input>
std::size_t convert(std::size_t (*function)(iconv_t, Input, std::size_t*, char**, std::size_t*),
                    iconv_t converter, const char** input, std::size_t* inputLeft, char** output,
                    std::size_t* outputLeft) {
    return function(converter, const_cast<Input>(input), inputLeft, output, outputLeft);
}

std::string detectFileEncoding(const std::string& path) {
    base::LineReader lines(path);
    Detector detector;
    while (!lines.atEnd()) {
        detector.feed(lines.readLine());
        detector.feed("\r\n");
    }
    return detector.result();
}

} // namespace

std::string detectEncoding(std::string_view bytes) {
    Detector detector;
    detector.feed(bytes);
    return detector.result();
}

bool isKnownEncoding(const std::string& encoding) {
    const iconv_t converter = openConverter(encoding);
    if (converter == kNoConverter)
        return false;
    iconv_close(converter);
    return true;
}

struct Decoder::Converter {
    explicit Converter(iconv_t handle) : handle(handle) {}
    ~Converter() { iconv_close(handle); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t handle;
};

Decoder::Decoder(const std::string& encoding) : m_encoding(encoding) {
    const iconv_t handle = openConverter(encoding);
    if (handle == kNoConverter)
        throw base::RunError(base::ErrorNumber::InvalidProcedureCall,
                             std::string(base::describe(base::ErrorNumber::InvalidProcedureCall)) +
                                 ": unknown encoding \"" + encoding + "\"");
    m_converter = std::make_unique<Converter>(handle);
}

Decoder::~Decoder() = default;

void Decoder::decode(std::string_view bytes, std::u16string& out) {
    out.clear();
    const iconv_t handle = m_converter->handle;
    iconv(handle, nullptr, nullptr, nullptr, nullptr);

    // One input byte gives at most one character here, and a character at most four bytes of
    // UTF-16; the buffer still grows when a page maps one byte to several characters.
    m_buffer.resize(std::max<std::size_t>(bytes.size() * 4 + 16, m_buffer.size()));
    std::size_t written = 0;
    const char* input = bytes.data();
    std::size_t inputLeft = bytes.size();
    const auto appendReplacement = [&] {
        if (m_buffer.size() - written < 2)
            m_buffer.resize(m_buffer.size() * 2);
        m_buffer[written++] = static_cast<char>(kReplacement & 0xFF);
        m_buffer[written++] = static_cast<char>(kReplacement >> 8);
    };
    while (inputLeft > 0) {
        char* output = m_buffer.data() + written;
        std::size_t outputLeft = m_buffer.size() - written;
        const std::size_t result = convert(&::iconv, handle, &input, &inputLeft, &output, &outputLeft);
        const int error = errno;
        written = static_cast<std::size_t>(output - m_buffer.data());
        if (result != static_cast<std::size_t>(-1))
            break;
        if (error == E2BIG) {
            m_buffer.resize(m_buffer.size() * 2);
            continue;
        }
        // An invalid or incomplete sequence: its first byte becomes U+FFFD and decoding starts
        // afresh at the byte after it, so one bad byte costs no more than itself.
        appendReplacement();
        ++input;
        --inputLeft;
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
    }
    out.reserve(written / 2);
    for (std::size_t i = 0; i + 1 < written; i += 2)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(m_buffer[i]) |
                                            (static_cast<unsigned char>(m_buffer[i + 1]) << 8)));
}

std::u16string Decoder::decode(std::string_view bytes) {
    std::u16string out;
    decode(bytes, out);
    return out;
}

FormFileReader::FormFileReader(const std::string& path, const std::optional<std::string>& encoding)
    : m_lines(path), m_decoder(encoding ? *encoding : detectFileEncoding(path)) {}

std::u16string_view FormFileReader::readLine() {
    m_decoder.decode(m_lines.readLine(), m_line);
    // A byte order mark that an editor put before the first line is no part of it.
    if (m_lines.lineNumber() == 1 && !m_line.empty() && m_line.front() == kByteOrderMark)
        m_line.erase(0, 1);
    return m_line;
}

} // namespace zelnor::sheet
