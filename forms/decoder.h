#pragma once
// Decoding the bytes of one code page with iconv.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace zelnor::forms {

// Whether `encoding` names Windows-1252 (any letter case), whose five undefined bytes the decoder
// maps to U+0081 ... U+009D and the encoder back.
bool isWindows1252(std::string_view encoding);

// Whether iconv can decode from `encoding`.
bool isKnownEncoding(const std::string& encoding);

// The bytes of one code unit in `encoding`, as iconv writes a line end: 1 for the byte pages and
// UTF-8, 2 for UTF-16 and UCS-2, 4 for UTF-32, under any of their names; 1 for a name iconv does
// not know.
std::size_t unitWidth(const std::string& encoding);

// Whether `encoding` writes ASCII in more than one byte a character (UTF-16, UTF-32), so that its
// bytes cannot be read as lines.
bool isWideEncoding(const std::string& encoding);

// The first line from `from` on (which begins a line) that holds a byte that is no ASCII: from
// its first byte to just past its LF, or to the end of `bytes`. begin == end == bytes.size() when
// there is none.
struct NonAsciiLine {
    std::size_t begin;
    std::size_t end;
};
NonAsciiLine nextNonAsciiLine(std::string_view bytes, std::size_t from);

// Turns bytes of one code page into UTF-16 or UTF-8. A byte sequence that does not decode becomes
// U+FFFD, one for each code unit it skips (a byte, or the two or four bytes of a wide encoding's
// unit); decoding never fails. Windows-1252 leaves five bytes without a
// character (0x81, 0x8D, 0x8F, 0x90, 0x9D); they become U+0081 ... U+009D, as Windows maps them, so
// that no byte is lost.
class Decoder {
public:
    // Error 5 naming the encoding when iconv does not know it.
    explicit Decoder(const std::string& encoding);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Replaces `out` with the decoded `bytes`, reusing its storage. Each call starts from the code
    // page's initial shift state.
    void decode(std::string_view bytes, std::u16string& out);
    std::u16string decode(std::string_view bytes);

    // The decoded `bytes` as UTF-8. Lines are decoded one by one, so a bad sequence never spans a
    // line end.
    std::string toUtf8(std::string_view bytes);

    // Whether `bytes` decode without a single invalid or incomplete sequence.
    bool decodesCleanly(std::string_view bytes);

    const std::string& encoding() const noexcept { return m_encoding; }
    // Whether ASCII bytes decode to themselves in every state, so that toUtf8 gives bytes that are
    // all ASCII back as they are.
    bool keepsAscii() const noexcept { return m_asciiTransparent; }

private:
    // Gives back a buffer grown for a long input, so that a decoder kept for many forms does not
    // hold the room of its largest one.
    void releaseLargeBuffers() noexcept;
    // Decodes into m_buffer (UTF-16LE bytes); returns how many sequences were replaced.
    std::size_t convert(std::string_view bytes, std::size_t& written);

    struct Converter;
    std::string m_encoding;
    std::unique_ptr<Converter> m_converter;
    std::string m_buffer;
    std::u16string m_line;
    // ASCII bytes stand for themselves and no byte below 0x80 changes the state: true of every
    // Windows page, UTF-8 and the Asian pages, so a line of ASCII bytes needs no conversion.
    bool m_asciiTransparent = false;
    bool m_windows1252 = false;
    std::size_t m_unitWidth = 1;
};

// A decoder of `encoding` kept for the calling thread, made at its first use (the constructor's
// error 5 when iconv does not know it), so that a thread decoding many forms opens each page's
// converter once: opening one takes iconv's process-wide lock, which many threads decoding at once
// would wait for. Valid until the thread ends; not to be used by another thread.
Decoder& decoderOfThisThread(const std::string& encoding);

} // namespace zelnor::forms
