// A form generated from the input, listed as CSV, every text of the listing edited, and the edits
// applied into an output folder and then in place: each run finishes, the applied form lists with
// exactly the edited texts, and it is the form the generator makes with the new texts, byte for
// byte, so that nothing outside the changed values moved. The texts hold quotes, "~", commas, backslashes and
// characters of the form's code page whose bytes look like ASCII ones ("亊" is 0x81 0x7E in GBK, "許" 0xB3
// 0x5C in Big5).
#include "fuzz/fuzz_support.h"
#include "listing/make_text_list.h"
#include "listing/translations.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The input read as a stream of choices; past its end every choice is the first.
class Choices {
public:
    Choices(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::size_t next(std::size_t count) { return m_at < m_size ? m_data[m_at++] % count : 0; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// A piece of text as the listing shows it (UTF-8) and as the form stores it.
struct Token {
    std::string_view utf8;
    std::string_view stored;
};

struct CodePage {
    const char* encoding;
    int charset; // the Font block's Charset, 0 for none
    std::array<Token, 4> letters;
};

const std::array<CodePage, 4> kPages{{
    {"CP1252", 0, {{{"é", "\xE9"}, {"€", "\x80"}, {"ü", "\xFC"}, {"ß", "\xDF"}}}},
    {"CP936", 134, {{{"表", "\xB1\xED"}, {"亊", "\x81\x7E"}, {"中", "\xD6\xD0"}, {"丂", "\x81\x40"}}}},
    {"CP950", 136, {{{"才", "\xA4\x7E"}, {"許", "\xB3\x5C"}, {"中", "\xA4\xA4"}, {"功", "\xA5\x5C"}}}},
    {"CP1256", 178, {{{"م", "\xE3"}, {"ر", "\xD1"}, {"ح", "\xCD"}, {"ا", "\xC7"}}}},
}};

constexpr std::array<std::string_view, 14> kAscii{"a",  "Z", "7", " ", "\"", "~", ",",
                                                  "\\", "&", "'", ";", "=",  "(", "None"};

// A text in both forms; the stored one is the value's bytes, before quoting.
struct Text {
    std::string utf8;
    std::string stored;
};

Text makeText(Choices& choices, const CodePage& page) {
    Text text;
    const std::size_t length = choices.next(7);
    for (std::size_t i = 0; i < length; ++i) {
        if (choices.next(3) == 0) {
            const Token& letter = page.letters[choices.next(page.letters.size())];
            text.utf8 += letter.utf8;
            text.stored += letter.stored;
        } else {
            const std::string_view ascii = kAscii[choices.next(kAscii.size())];
            text.utf8 += ascii;
            text.stored += ascii;
        }
    }
    return text;
}

std::string quoted(const std::string& bytes) {
    std::string value = "\"";
    for (const char c : bytes)
        value += c == '"' ? std::string("\"\"") : std::string(1, c);
    return value + "\"";
}

// A control of the generated form: a button or label with a caption and a tool tip, or a list view
// with a tool tip and numbered column headings.
struct Control {
    std::string name;
    bool list = false;
    std::string index; // of a control array, or empty
    Text caption;      // not for a list view
    Text toolTip;      // not for the form
    std::vector<Text> headings;
};

struct Form {
    const CodePage* page = nullptr;
    std::string lineEnd;
    Control form;
    std::vector<Control> controls;
};

Form generate(Choices& choices) {
    Form form;
    form.page = &kPages[choices.next(kPages.size())];
    form.lineEnd = choices.next(2) == 0 ? "\r\n" : "\n";
    form.form.name = "frmFuzz";
    form.form.caption = makeText(choices, *form.page);
    const std::size_t count = 1 + choices.next(4);
    for (std::size_t i = 0; i < count; ++i) {
        Control control;
        control.list = choices.next(3) == 0;
        control.name = (control.list ? "lvw" : "cmd") + std::to_string(i);
        if (!control.list) {
            control.caption = makeText(choices, *form.page);
            if (choices.next(3) == 0)
                control.index = std::to_string(choices.next(10));
        }
        control.toolTip = makeText(choices, *form.page);
        if (control.list)
            for (std::size_t column = 0, columns = 1 + choices.next(3); column < columns; ++column)
                control.headings.push_back(makeText(choices, *form.page));
        form.controls.push_back(std::move(control));
    }
    return form;
}

std::string render(const Form& form) {
    const std::string& end = form.lineEnd;
    std::string bytes = "VERSION 5.00" + end + "Begin VB.Form frmFuzz " + end;
    bytes += "   Caption         =   " + quoted(form.form.caption.stored) + end;
    if (form.page->charset != 0)
        bytes += "   BeginProperty Font " + end +
                 "      Charset         =   " + std::to_string(form.page->charset) + end + "   EndProperty" +
                 end;
    for (const Control& control : form.controls) {
        bytes += "   Begin " + std::string(control.list ? "MSComctlLib.ListView " : "VB.CommandButton ") +
                 control.name + " " + end;
        if (!control.list)
            bytes += "      Caption         =   " + quoted(control.caption.stored) + end;
        if (!control.index.empty())
            bytes += "      Index           =   " + control.index + end;
        bytes += "      ToolTipText     =   " + quoted(control.toolTip.stored) + end;
        if (control.list) {
            bytes += "      NumberColumns   =   " + std::to_string(control.headings.size()) + end;
            for (std::size_t column = 0; column < control.headings.size(); ++column)
                bytes += "      ColHeading(" + std::to_string(column + 1) +
                         ")   =   " + quoted(control.headings[column].stored) + end;
        }
        bytes += "   End" + end;
    }
    bytes += "End" + end + "Attribute VB_Name = \"frmFuzz\"" + end;
    bytes += "Private Sub Form_Load()" + end + "   Caption = \"~,\"\"\"" + end + "End Sub" + end;
    return bytes;
}

// The texts of the form that a row of its listing shows: its caption, and its tool tip (none for
// the form itself).
std::pair<Text*, Text*> textsOf(Form& form, const zelnor::listing::TranslationRow& row) {
    if (row.control == form.form.name && row.column == 0)
        return {&form.form.caption, nullptr};
    for (Control& control : form.controls) {
        if (control.name != row.control || control.index != row.index)
            continue;
        if (!control.list && row.column == 0)
            return {&control.caption, &control.toolTip};
        if (control.list && row.column >= 1 &&
            static_cast<std::size_t>(row.column) <= control.headings.size())
            return {&control.headings[static_cast<std::size_t>(row.column) - 1], &control.toolTip};
    }
    return {nullptr, nullptr};
}

std::string csvField(const std::string& text) {
    return quoted(text);
}

std::string csvOf(const std::vector<zelnor::listing::TranslationRow>& rows) {
    std::string csv = "file,line,number,form,control,index,column,caption,tooltip\r\n";
    for (const auto& row : rows)
        csv += csvField(row.file) + "," + std::to_string(row.line) + ",0,Fuzz," + csvField(row.control) +
               "," + csvField(row.index) + "," + std::to_string(row.column) + "," + csvField(row.caption) +
               "," + csvField(row.toolTip) + "\r\n";
    return csv;
}

std::vector<zelnor::listing::TranslationRow>
listed(const std::filesystem::path& folder, const std::filesystem::path& output, const char* encoding) {
    zelnor::fuzz::SilentFeedback feedback;
    zelnor::listing::TextListState state;
    zelnor::listing::TextListInputs inputs;
    inputs.folder = folder.string();
    inputs.outputFile = output.string();
    inputs.jobs = 1;
    inputs.format = zelnor::listing::RecordFormat::Csv;
    inputs.reading.utf8 = true;
    inputs.reading.encoding = encoding;
    const auto result = zelnor::listing::MakeTextList(inputs, state, feedback);
    ZELNOR_FUZZ_CHECK(result.finished, "the generated form is listed");
    return zelnor::listing::parseTranslations(zelnor::fuzz::readFileOrDie(output), output.string());
}

bool sameRows(const std::vector<zelnor::listing::TranslationRow>& left,
              const std::vector<zelnor::listing::TranslationRow>& right) {
    if (left.size() != right.size())
        return false;
    for (std::size_t at = 0; at < left.size(); ++at) {
        const auto& a = left[at];
        const auto& b = right[at];
        if (a.file != b.file || a.line != b.line || a.control != b.control || a.index != b.index ||
            a.column != b.column || a.caption != b.caption || a.toolTip != b.toolTip)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Choices choices(data, size);
    Form form = generate(choices);
    const auto& scratch = zelnor::fuzz::scratchFolder();
    static const auto source = scratch / "apply-src";
    static const auto applied = scratch / "apply-out";
    static const auto listing = scratch / "apply-listing.csv";
    static const auto edited = scratch / "apply-edited.csv";
    std::error_code ignored;
    std::filesystem::remove_all(applied, ignored);
    std::filesystem::create_directories(source);
    const std::string original = render(form);
    zelnor::fuzz::writeFileOrDie(source / "Form.frm", reinterpret_cast<const std::uint8_t*>(original.data()),
                                 original.size());

    auto rows = listed(source, listing, form.page->encoding);
    ZELNOR_FUZZ_CHECK(!rows.empty(), "the form has records");
    // Each text gets one new text, whichever rows show it (a list view's tool tip is on every column).
    std::map<Text*, Text> edits;
    const auto editOf = [&](Text* text) -> const Text& {
        auto [found, added] = edits.try_emplace(text);
        if (added)
            found->second = choices.next(4) == 0 ? *text : makeText(choices, *form.page);
        return found->second;
    };
    for (auto& row : rows) {
        const auto [caption, toolTip] = textsOf(form, row);
        ZELNOR_FUZZ_CHECK(caption != nullptr, "every record is one of the generated controls");
        ZELNOR_FUZZ_CHECK(row.caption == caption->utf8, "the caption is listed as generated");
        row.caption = editOf(caption).utf8;
        if (toolTip) {
            ZELNOR_FUZZ_CHECK(row.toolTip == toolTip->utf8, "the tool tip is listed as generated");
            row.toolTip = editOf(toolTip).utf8;
        } else {
            ZELNOR_FUZZ_CHECK(row.toolTip.empty(), "the form has no tool tip");
        }
    }
    bool changed = false;
    for (auto& [text, edit] : edits) {
        changed |= edit.stored != text->stored;
        *text = edit;
    }
    const std::string editedCsv = csvOf(rows);
    zelnor::fuzz::writeFileOrDie(edited, reinterpret_cast<const std::uint8_t*>(editedCsv.data()),
                                 editedCsv.size());

    zelnor::fuzz::SilentFeedback feedback;
    zelnor::listing::ApplyInputs inputs;
    inputs.folder = source.string();
    inputs.translations = edited.string();
    inputs.outputFolder = applied.string();
    inputs.encoding = form.page->encoding;
    const auto result = zelnor::listing::applyTranslations(inputs, feedback);
    ZELNOR_FUZZ_CHECK(result.finished, "the edits are applied");
    ZELNOR_FUZZ_CHECK(zelnor::fuzz::readFileOrDie(source / "Form.frm") == original,
                      "the listed form is left as it was");
    if (!changed) {
        ZELNOR_FUZZ_CHECK(result.texts == 0 && !std::filesystem::exists(applied),
                          "an unchanged listing writes nothing");
        return 0;
    }
    ZELNOR_FUZZ_CHECK(result.forms == 1, "the one form is written");
    ZELNOR_FUZZ_CHECK(zelnor::fuzz::readFileOrDie(applied / "Form.frm") == render(form),
                      "the applied form is the form with the new texts, every other byte kept");
    ZELNOR_FUZZ_CHECK(sameRows(listed(applied, listing, form.page->encoding), rows),
                      "the applied form lists with the edited texts");

    // The same edits in place: the form itself becomes the applied one, and no temporary stays.
    inputs.outputFolder.clear();
    inputs.inPlace = true;
    ZELNOR_FUZZ_CHECK(zelnor::listing::applyTranslations(inputs, feedback).finished,
                      "the edits are applied in place");
    ZELNOR_FUZZ_CHECK(zelnor::fuzz::readFileOrDie(source / "Form.frm") == render(form),
                      "the form replaced in place is the applied form");
    for (const auto& entry : std::filesystem::directory_iterator(source))
        ZELNOR_FUZZ_CHECK(entry.path().filename() == "Form.frm", "nothing but the form stays in its folder");
    return 0;
}
