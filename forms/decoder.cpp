#include "forms/decoder.h"

#include "base/ascii.h"
#include "base/run_error.h"
#include "base/unicode.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace zelnor::forms {

using base::ErrorNumber;
using base::RunError;

namespace {

constexpr char16_t kReplacement = 0xFFFD;

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// iconv's input argument is `char**` in POSIX and `const char**` in some libiconv builds.
template <class Input>
std::size_t callIconv(std::size_t (*function)(iconv_t, Input, std::size_t*, char**, std::size_t*),
                      iconv_t converter, const char** input, std::size_t* inputLeft, char** output,
                      std::size_t* outputLeft) {
    return function(converter, const_cast<Input>(input), inputLeft, output, outputLeft);
}

// iconv_open loads a page's converter module the first time it is asked for, and the iconv_close
// of its last handle unloads it: with several threads decoding forms, the same module would be
// loaded and unloaded over and over, at a cost each time, with the loader's own bookkeeping racing
// as the threads open and close at once. One handle kept open for each pair asked for keeps the
// module loaded for the run; the first open of a pair happens under a lock.
iconv_t openConverter(const char* to, const char* from) {
    static std::mutex lock;
    // Never destroyed, so that no thread still decoding at exit finds it gone.
    static auto* const pinned = new std::map<std::pair<std::string, std::string>, iconv_t>;
    {
        const std::scoped_lock held(lock);
        const auto key = std::make_pair(std::string(to), std::string(from));
        if (!pinned->contains(key)) {
            const iconv_t kept = iconv_open(to, from);
            if (kept != kNoConverter)
                pinned->emplace(key, kept);
        }
    }
    return iconv_open(to, from);
}

} // namespace

bool isWindows1252(std::string_view encoding) {
    const std::string upper = base::upperCasedAscii(encoding);
    return upper == "CP1252" || upper == "WINDOWS-1252" || upper == "MS-ANSI";
}

namespace {

// What iconv says of each encoding does not change during a run: the answers are kept for the
// thread that asked, so that only its first question about a page opens a converter.
template <class Answer>
Answer cachedForThisThread(const std::string& encoding, Answer (*ask)(const std::string&)) {
    thread_local std::unordered_map<std::string, Answer> answers;
    if (const auto known = answers.find(encoding); known != answers.end())
        return known->second;
    const Answer answer = ask(encoding);
    answers.emplace(encoding, answer);
    return answer;
}

bool askIsKnownEncoding(const std::string& encoding) {
    const iconv_t converter = openConverter("UTF-16LE", encoding.c_str());
    if (converter == kNoConverter)
        return false;
    iconv_close(converter);
    return true;
}

std::size_t askUnitWidth(const std::string& encoding) {
    const iconv_t converter = openConverter(encoding.c_str(), "UTF-8");
    if (converter == kNoConverter)
        return 1;
    // One line end against two: the difference leaves out a byte order mark that some names
    // ("UTF-16", "UNICODE", "UTF-32") write first.
    const auto bytesFor = [&](std::string_view text) -> std::size_t {
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        char out[32];
        char* output = out;
        std::size_t outputLeft = sizeof out;
        const char* input = text.data();
        std::size_t inputLeft = text.size();
        if (callIconv(&::iconv, converter, &input, &inputLeft, &output, &outputLeft) ==
                static_cast<std::size_t>(-1) ||
            iconv(converter, nullptr, nullptr, &output, &outputLeft) == static_cast<std::size_t>(-1))
            return 0;
        return sizeof out - outputLeft;
    };
    const std::size_t one = bytesFor("\n");
    const std::size_t two = bytesFor("\n\n");
    iconv_close(converter);
    return two > one ? two - one : 1;
}

} // namespace

NonAsciiLine nextNonAsciiLine(std::string_view bytes, std::size_t from) {
    const std::size_t nonAscii = base::firstNonAscii(bytes, from);
    if (nonAscii == bytes.size())
        return {bytes.size(), bytes.size()};
    // The lines before the one it lies in are all ASCII: they are passed over at once, not one by
    // one. `from` begins a line, so the search back stops there at the latest.
    const std::size_t begin = nonAscii == 0 ? 0 : bytes.rfind('\n', nonAscii - 1) + 1;
    const std::size_t newline = bytes.find('\n', nonAscii);
    return {std::max(begin, from), newline == std::string_view::npos ? bytes.size() : newline + 1};
}

bool isKnownEncoding(const std::string& encoding) {
    return cachedForThisThread(encoding, &askIsKnownEncoding);
}

std::size_t unitWidth(const std::string& encoding) {
    return cachedForThisThread(encoding, &askUnitWidth);
}

bool isWideEncoding(const std::string& encoding) {
    return unitWidth(encoding) > 1;
}

struct Decoder::Converter {
    explicit Converter(iconv_t handle) : handle(handle) {}
    ~Converter() { iconv_close(handle); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t handle;
};

Decoder::Decoder(const std::string& encoding) : m_encoding(encoding) {
    const iconv_t handle = openConverter("UTF-16LE", encoding.c_str());
    if (handle == kNoConverter)
        throw RunError(ErrorNumber::InvalidProcedureCall,
                       std::string(describe(ErrorNumber::InvalidProcedureCall)) + ": unknown encoding \"" +
                           encoding + "\"");
    m_converter = std::make_unique<Converter>(handle);
    m_unitWidth = unitWidth(encoding);

    const std::string upper = base::upperCasedAscii(encoding);
    m_windows1252 = isWindows1252(encoding);
    // Pages that switch state on ASCII bytes (escape sequences, "+" or "~{") are left to iconv; for
    // the others, ASCII decoding to itself shows that ASCII stands for itself.
    const bool shifting = upper.find("2022") != std::string::npos ||
                          upper.find("UTF-7") != std::string::npos ||
                          upper.find("UTF7") != std::string::npos || upper.starts_with("HZ");
    if (!shifting) {
        std::string ascii;
        for (char c = 1; c < 0x7F; ++c)
            ascii.push_back(c);
        std::size_t written = 0;
        if (convert(ascii, written) == 0 && written == ascii.size() * 2) {
            m_asciiTransparent = true;
            for (std::size_t i = 0; i < ascii.size(); ++i)
                if (m_buffer[2 * i] != ascii[i] || m_buffer[2 * i + 1] != 0)
                    m_asciiTransparent = false;
        }
    }
}

Decoder::~Decoder() = default;

std::size_t Decoder::convert(std::string_view bytes, std::size_t& written) {
    const iconv_t handle = m_converter->handle;
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    // A byte gives at most one character of one UTF-16 unit in the pages forms are written in; the
    // buffer grows for a page that gives more.
    m_buffer.resize(std::max<std::size_t>(bytes.size() * 2 + 16, m_buffer.size()));
    written = 0;
    std::size_t replaced = 0;
    const char* input = bytes.data();
    std::size_t inputLeft = bytes.size();
    const auto appendUnit = [&](char16_t unit) {
        if (m_buffer.size() - written < 2)
            m_buffer.resize(m_buffer.size() * 2);
        m_buffer[written++] = static_cast<char>(unit & 0xFF);
        m_buffer[written++] = static_cast<char>(unit >> 8);
    };
    // Some converters (glibc's for Windows-1255 and -1258) hold a letter back until they know no
    // combining mark follows it; flushing writes it out and returns to the initial state, keeping
    // a byte order that a mark set.
    const auto flush = [&] {
        for (;;) {
            char* output = m_buffer.data() + written;
            std::size_t outputLeft = m_buffer.size() - written;
            const std::size_t result = iconv(handle, nullptr, nullptr, &output, &outputLeft);
            const int error = errno;
            written = static_cast<std::size_t>(output - m_buffer.data());
            if (result != static_cast<std::size_t>(-1) || error != E2BIG)
                return;
            m_buffer.resize(m_buffer.size() * 2);
        }
    };
    while (inputLeft > 0) {
        char* output = m_buffer.data() + written;
        std::size_t outputLeft = m_buffer.size() - written;
        const std::size_t result = callIconv(&::iconv, handle, &input, &inputLeft, &output, &outputLeft);
        const int error = errno;
        written = static_cast<std::size_t>(output - m_buffer.data());
        if (result != static_cast<std::size_t>(-1))
            break;
        if (error == E2BIG) {
            m_buffer.resize(m_buffer.size() * 2);
            continue;
        }
        flush();
        // An invalid or incomplete sequence: its first unit (a byte, or two or four of a wide
        // encoding) becomes U+FFFD and decoding starts afresh after it, so one bad unit costs no
        // more than itself and what follows stays in step.
        const auto byte = static_cast<unsigned char>(*input);
        if (m_windows1252 && (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D)) {
            appendUnit(byte);
        } else {
            appendUnit(kReplacement);
            ++replaced;
        }
        const std::size_t skipped = std::min(m_unitWidth, inputLeft);
        input += skipped;
        inputLeft -= skipped;
    }
    flush();
    return replaced;
}

void Decoder::decode(std::string_view bytes, std::u16string& out) {
    out.clear();
    if (m_asciiTransparent && base::isAscii(bytes)) {
        out.assign(bytes.begin(), bytes.end());
        return;
    }
    std::size_t written = 0;
    convert(bytes, written);
    out.resize(written / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(m_buffer[2 * i]) |
                                       (static_cast<unsigned char>(m_buffer[2 * i + 1]) << 8));
    releaseLargeBuffers();
}

void Decoder::releaseLargeBuffers() noexcept {
    constexpr std::size_t kKept = 256 * 1024;
    if (m_buffer.capacity() > kKept)
        std::string().swap(m_buffer);
    if (m_line.capacity() > kKept / 2)
        std::u16string().swap(m_line);
}

std::u16string Decoder::decode(std::string_view bytes) {
    std::u16string out;
    decode(bytes, out);
    return out;
}

std::string Decoder::toUtf8(std::string_view bytes) {
    if (!m_asciiTransparent) {
        decode(bytes, m_line);
        std::string out = base::toUtf8(m_line);
        releaseLargeBuffers();
        return out;
    }
    // A non-ASCII byte gives at most one UTF-16 unit, three bytes of UTF-8, in the pages forms are
    // written in: the room made once is then all the lines take, not up to twice what they hold
    // as a string grown bit by bit would.
    const auto nonAscii = static_cast<std::size_t>(std::count_if(
        bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    std::string out;
    out.reserve(bytes.size() + 2 * nonAscii);
    std::size_t start = 0;
    while (start < bytes.size()) {
        const NonAsciiLine line = nextNonAsciiLine(bytes, start);
        out.append(bytes.substr(start, line.begin - start));
        if (line.begin == line.end)
            break;
        decode(bytes.substr(line.begin, line.end - line.begin), m_line);
        out += base::toUtf8(m_line);
        start = line.end;
    }
    return out;
}

bool Decoder::decodesCleanly(std::string_view bytes) {
    if (m_asciiTransparent) {
        // A line decodes as toUtf8 decodes it, on its own, and one of ASCII decodes cleanly.
        bool clean = true;
        for (NonAsciiLine line = nextNonAsciiLine(bytes, 0); clean && line.begin < line.end;
             line = nextNonAsciiLine(bytes, line.end)) {
            std::size_t written = 0;
            clean = convert(bytes.substr(line.begin, line.end - line.begin), written) == 0;
        }
        releaseLargeBuffers();
        return clean;
    }
    std::size_t written = 0;
    const bool clean = convert(bytes, written) == 0;
    releaseLargeBuffers();
    return clean;
}

Decoder& decoderOfThisThread(const std::string& encoding) {
    thread_local std::unordered_map<std::string, std::unique_ptr<Decoder>> decoders;
    auto& decoder = decoders[encoding];
    if (!decoder) {
        try {
            decoder = std::make_unique<Decoder>(encoding);
        } catch (...) {
            decoders.erase(encoding);
            throw;
        }
    }
    return *decoder;
}

} // namespace zelnor::forms
