#include "forms/code_page.h"

#include "base/ascii.h"
#include "base/file_name.h"
#include "base/file_system.h"
#include "base/run_error.h"
#include "base/unicode.h"
#include "forms/form_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <new>
#include <sys/stat.h>
#include <uchardet/uchardet.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zelnor::forms {

using base::ErrorNumber;
using base::RunError;
using base::UniqueFd;

namespace {

constexpr std::string_view kWestern = "CP1252";
constexpr char16_t kReplacement = 0xFFFD;

// Below this many non-ASCII bytes the detector's reading is noise. uchardet (0.0.7 tells no
// confidence) weighs byte pairs against each script's statistics; measured on one-caption forms, it
// named a wrong script for two and four GBK characters (ISO-8859-7), four Big5 characters
// (Windows-1252), one Arabic word of five letters (ISO-8859-7) and three "·" (IBM855), and the right
// one from twelve bytes of each of those scripts on. 16 leaves a margin.
constexpr std::size_t kDetectionFloor = 16;

// How much of each other form of a folder is looked at for its sample, and how much in all.
constexpr std::size_t kSiblingReadLimit = 4 * 1024 * 1024;
constexpr std::size_t kFolderReadLimit = 64 * 1024 * 1024;

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

std::size_t countNonAscii(std::string_view bytes) {
    return static_cast<std::size_t>(std::count_if(
        bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
}

// iconv's input argument is `char**` in POSIX and `const char**` in some libiconv builds.
template <class Input>
std::size_t callIconv(std::size_t (*function)(iconv_t, Input, std::size_t*, char**, std::size_t*),
                      iconv_t converter, const char** input, std::size_t* inputLeft, char** output,
                      std::size_t* outputLeft) {
    return function(converter, const_cast<Input>(input), inputLeft, output, outputLeft);
}

// How the detector names a page, and the Windows page of the same script; Latin pages are read as
// Windows-1252.
struct DetectedPage {
    std::string_view detected;
    std::string_view windowsPage;
};
constexpr std::string_view kLatin = "";
constexpr DetectedPage kDetectedPages[] = {
    {"ASCII", kLatin},
    {"ISO-8859-1", kLatin},
    {"ISO-8859-2", kLatin},
    {"ISO-8859-3", kLatin},
    {"ISO-8859-4", kLatin},
    {"ISO-8859-9", kLatin},
    {"ISO-8859-10", kLatin},
    {"ISO-8859-13", kLatin},
    {"ISO-8859-14", kLatin},
    {"ISO-8859-15", kLatin},
    {"ISO-8859-16", kLatin},
    {"WINDOWS-1250", kLatin},
    {"WINDOWS-1252", kLatin},
    {"WINDOWS-1254", kLatin},
    {"WINDOWS-1257", kLatin},
    {"WINDOWS-1258", kLatin},
    {"IBM850", kLatin},
    {"IBM852", kLatin},
    {"MAC-CENTRALEUROPE", kLatin},
    {"VISCII", kLatin},
    {"ISO-8859-5", "CP1251"},
    {"WINDOWS-1251", "CP1251"},
    {"KOI8-R", "CP1251"},
    {"KOI8-U", "CP1251"},
    {"IBM855", "CP1251"},
    {"IBM866", "CP1251"},
    {"MAC-CYRILLIC", "CP1251"},
    {"X-MAC-CYRILLIC", "CP1251"},
    {"ISO-8859-6", "CP1256"},
    {"WINDOWS-1256", "CP1256"},
    {"ISO-8859-7", "CP1253"},
    {"WINDOWS-1253", "CP1253"},
    {"ISO-8859-8", "CP1255"},
    {"WINDOWS-1255", "CP1255"},
    {"ISO-8859-11", "CP874"},
    {"TIS-620", "CP874"},
    {"WINDOWS-874", "CP874"},
    {"SHIFT_JIS", "CP932"},
    {"EUC-JP", "CP932"},
    {"ISO-2022-JP", "CP932"},
    {"EUC-KR", "CP949"},
    {"UHC", "CP949"},
    {"ISO-2022-KR", "CP949"},
    {"JOHAB", "CP1361"},
    {"GB18030", "CP936"},
    {"GB2312", "CP936"},
    {"HZ-GB-2312", "CP936"},
    {"ISO-2022-CN", "CP936"},
    {"BIG5", "CP950"},
    {"EUC-TW", "CP950"},
    {"UTF-8", "UTF-8"},
};

// The detector's reading.
struct Detection {
    std::string page; // a Windows page; empty when the detector named none that Windows uses
    bool latin = false;
};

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

    Detection result() {
        uchardet_data_end(m_detector);
        const std::string detected = base::upperCasedAscii(uchardet_get_charset(m_detector));
        for (const auto& page : kDetectedPages) {
            if (page.detected == detected) {
                if (page.windowsPage == kLatin)
                    return {std::string(kWestern), true};
                return {std::string(page.windowsPage), false};
            }
        }
        return {};
    }

private:
    uchardet_t m_detector;
};

Detection detect(std::string_view bytes) {
    Detector detector;
    detector.feed(bytes);
    return detector.result();
}

// The Windows code page of each font character set that names a script. 0 (ANSI), 1 (default),
// 2 (symbol) and 255 (OEM) name none.
struct ScriptCharset {
    int charset;
    std::string_view page;
};
constexpr ScriptCharset kScriptCharsets[] = {
    {128, "CP932"},  {129, "CP949"},  {130, "CP1361"}, {134, "CP936"},  {136, "CP950"},
    {161, "CP1253"}, {162, "CP1254"}, {163, "CP1258"}, {177, "CP1255"}, {178, "CP1256"},
    {186, "CP1257"}, {204, "CP1251"}, {222, "CP874"},  {238, "CP1250"},
};

std::string_view pageOfCharset(int charset) {
    for (const auto& entry : kScriptCharsets)
        if (entry.charset == charset)
            return entry.page;
    return {};
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The pages the fonts' `Charset = N` lines name, most frequent first (the first seen first among
// equals).
std::vector<std::string> charsetPages(std::string_view bytes) {
    std::vector<std::pair<std::string, std::size_t>> counts;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = trimmed(bytes.substr(start, end - start));
        start = end + 1;
        if (line.size() < 8 || base::upperCasedAscii(line.substr(0, 7)) != "CHARSET")
            continue;
        line = trimmed(line.substr(7));
        if (line.empty() || line.front() != '=')
            continue;
        line = trimmed(line.substr(1));
        if (line.empty() || line.size() > 3 ||
            !std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const std::string_view page = pageOfCharset(std::stoi(std::string(line)));
        if (page.empty())
            continue;
        auto found = std::find_if(counts.begin(), counts.end(),
                                  [&](const auto& entry) { return entry.first == page; });
        if (found == counts.end())
            counts.emplace_back(std::string(page), 1);
        else
            ++found->second;
    }
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> pages;
    for (auto& entry : counts)
        pages.push_back(std::move(entry.first));
    return pages;
}

// Whether `bytes` are UTF-8 throughout and hold at least one multi-byte sequence.
bool isMultiByteUtf8(std::string_view bytes) {
    bool multiByte = false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        if ((lead & 0xE0) == 0xC0)
            extra = 1, c = lead & 0x1F, minimum = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2, c = lead & 0x0F, minimum = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3, c = lead & 0x07, minimum = 0x10000;
        else
            return false;
        if (bytes.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto trail = static_cast<unsigned char>(bytes[i + k]);
            if ((trail & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (trail & 0x3F);
        }
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        multiByte = true;
        i += extra + 1;
    }
    return multiByte;
}

bool decodesCleanlyIn(std::string_view bytes, const std::string& encoding) {
    if (!isKnownEncoding(encoding))
        return false;
    Decoder decoder(encoding);
    return decoder.decodesCleanly(bytes);
}

// The lines of `bytes` that hold non-ASCII bytes, appended to `sample` while it has room.
void appendNonAsciiLines(std::string_view bytes, std::string& sample) {
    std::size_t start = 0;
    while (start < bytes.size() && sample.size() < FolderDetections::kFolderSampleBytes) {
        std::size_t end = bytes.find('\n', start);
        end = end == std::string_view::npos ? bytes.size() : end + 1;
        const std::string_view line = bytes.substr(start, end - start);
        start = end;
        if (!base::isAscii(line))
            sample.append(line.substr(0, FolderDetections::kFolderSampleBytes - sample.size()));
    }
}

} // namespace

bool isKnownEncoding(const std::string& encoding) {
    const iconv_t converter = iconv_open("UTF-16LE", encoding.c_str());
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
    const iconv_t handle = iconv_open("UTF-16LE", encoding.c_str());
    if (handle == kNoConverter)
        throw RunError(ErrorNumber::InvalidProcedureCall,
                       std::string(describe(ErrorNumber::InvalidProcedureCall)) + ": unknown encoding \"" +
                           encoding + "\"");
    m_converter = std::make_unique<Converter>(handle);

    const std::string upper = base::upperCasedAscii(encoding);
    m_windows1252 = upper == "CP1252" || upper == "WINDOWS-1252" || upper == "MS-ANSI";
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
        // An invalid or incomplete sequence: its first byte becomes U+FFFD and decoding starts
        // afresh at the byte after it, so one bad byte costs no more than itself.
        const auto byte = static_cast<unsigned char>(*input);
        if (m_windows1252 && (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D)) {
            appendUnit(byte);
        } else {
            appendUnit(kReplacement);
            ++replaced;
        }
        ++input;
        --inputLeft;
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
    }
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
}

std::u16string Decoder::decode(std::string_view bytes) {
    std::u16string out;
    decode(bytes, out);
    return out;
}

std::string Decoder::toUtf8(std::string_view bytes) {
    if (!m_asciiTransparent) {
        decode(bytes, m_line);
        return base::toUtf8(m_line);
    }
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        end = end == std::string_view::npos ? bytes.size() : end + 1;
        const std::string_view line = bytes.substr(start, end - start);
        start = end;
        if (base::isAscii(line)) {
            out.append(line);
        } else {
            decode(line, m_line);
            out += base::toUtf8(m_line);
        }
    }
    return out;
}

bool Decoder::decodesCleanly(std::string_view bytes) {
    if (m_asciiTransparent && base::isAscii(bytes))
        return true;
    std::size_t written = 0;
    return convert(bytes, written) == 0;
}

std::string detectEncoding(std::string_view bytes) {
    const Detection detection = detect(bytes);
    return detection.page.empty() ? std::string(kWestern) : detection.page;
}

std::string CodePage::describe() const {
    return encoding + ", " + reason;
}

std::optional<std::string> FolderDetections::detectionBeside(const std::string& formPath) {
    const std::size_t slash = formPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : formPath.substr(0, slash + 1);
    if (const auto known = m_folders.find(folder); known != m_folders.end())
        return known->second;

    std::string sample;
    std::size_t readInAll = 0;
    const UniqueFd folderFd(base::openPath(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int forListing = folderFd ? ::dup(folderFd.get()) : -1;
    if (DIR* directory = forListing < 0 ? nullptr : ::fdopendir(forListing)) {
        std::unique_ptr<DIR, int (*)(DIR*)> closer(directory, &::closedir);
        while (const dirent* entry = ::readdir(directory)) {
            if (sample.size() >= kFolderSampleBytes || readInAll >= kFolderReadLimit)
                break;
            // Only regular files are opened, as the walk takes them: opening a device can act on
            // it, and a FIFO can have a writer waiting for its reader.
            if (!isFormFileName(entry->d_name) ||
                !base::leadsToRegularFile(folderFd.get(), entry->d_name, entry->d_type))
                continue;
            // Non-blocking still, for a file that turned into a FIFO since it was looked at.
            UniqueFd file(::openat(folderFd.get(), entry->d_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            struct stat status {};
            if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
                continue;
            std::string bytes;
            if (!base::readUpTo(file.get(),
                                status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0,
                                kSiblingReadLimit, bytes))
                continue;
            readInAll += bytes.size();
            appendNonAsciiLines(bytes, sample);
        }
    } else if (forListing >= 0) {
        ::close(forListing);
    }
    std::optional<std::string> result;
    if (countNonAscii(sample) >= kDetectionFloor) {
        Detection detection = detect(sample);
        if (!detection.page.empty())
            result = std::move(detection.page);
    }
    m_folders.emplace(folder, result);
    return result;
}

CodePage decideCodePage(std::string_view bytes, const std::string& formPath,
                        const std::optional<std::string>& given, FolderDetections& folders) {
    if (given) {
        const bool markedUtf8 = base::upperCasedAscii(*given) == "UTF-8" && bytes.starts_with("\xEF\xBB\xBF");
        return {*given, "as given", markedUtf8 ? 3u : 0u};
    }
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return {"UTF-8", "from its byte order mark", 3};
    if (bytes.starts_with("\xFF\xFE"))
        return {"UTF-16LE", "from its byte order mark", 2};
    if (bytes.starts_with("\xFE\xFF"))
        return {"UTF-16BE", "from its byte order mark", 2};
    if (isMultiByteUtf8(bytes))
        return {"UTF-8", "valid UTF-8", 0};

    // The detector is sure where it has enough text to weigh and its page reads the bytes cleanly.
    // It is fed the lines that hold non-ASCII bytes (as much as a folder's sample): ASCII tells no
    // page from another, and a large form would cost its whole length.
    const std::size_t nonAscii = countNonAscii(bytes);
    std::string detected;
    bool sure = false;
    bool latin = false;
    std::string detectedFrom = "from the detector's reading of its texts";
    const auto detectOwn = [&] {
        std::string sample;
        appendNonAsciiLines(bytes, sample);
        Detection detection = detect(sample);
        detected = std::move(detection.page);
        latin = detection.latin;
    };
    if (nonAscii >= kDetectionFloor) {
        detectOwn();
        sure = !detected.empty();
    } else if (auto beside = folders.detectionBeside(formPath)) {
        detected = std::move(*beside);
        latin = detected == kWestern;
        sure = true;
        detectedFrom = "from the detector's reading of the forms in its folder";
    } else if (nonAscii > 0) {
        detectOwn();
    } else {
        // Plain ASCII, which the detector would name.
        detected = std::string(kWestern);
        latin = true;
    }
    if (!detected.empty() && !latin && !decodesCleanlyIn(bytes, detected))
        sure = false, detected.clear();
    if (sure && !latin)
        return {detected, detectedFrom, 0};

    // The fonts name the script their texts were drawn in; a page under which the bytes do not
    // decode cleanly is a font kept for something else (a barcode, a grid) and is passed over.
    std::vector<std::string> candidates;
    for (auto& page : charsetPages(bytes))
        if (decodesCleanlyIn(bytes, page))
            candidates.push_back(std::move(page));
    if (!candidates.empty()) {
        const auto named = std::find(candidates.begin(), candidates.end(), detected);
        return {named != candidates.end() ? *named : candidates.front(), "from the fonts' character set", 0};
    }
    if (sure)
        return {std::string(kWestern), "the detector reads a Latin page", 0};
    if (nonAscii == 0)
        return {std::string(kWestern), "plain ASCII", 0};
    return {std::string(kWestern), "too little text to tell", 0};
}

ScannedBytes scannedBytes(std::string bytes, const CodePage& codePage) {
    if (codePage.markLength > 0)
        bytes.erase(0, codePage.markLength);
    const std::string upper = base::upperCasedAscii(codePage.encoding);
    if (upper.starts_with("UTF-16") || upper.starts_with("UTF-32") || upper.starts_with("UCS-")) {
        Decoder decoder(codePage.encoding);
        return {decoder.toUtf8(bytes), "UTF-8"};
    }
    return {std::move(bytes), codePage.encoding};
}

} // namespace zelnor::forms
