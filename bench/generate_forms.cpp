// Writes the form files the benchmarks read: a tree of many forms in nested project folders, or one
// form with a great many controls. Everything follows from the seed, so two runs write the same bytes.
//
//   zelnor-bench-generate tree FOLDER FILES SCALE SEED
//       FILES form files of 30 to 300 lines each (SCALE times as many controls when SCALE > 1)
//   zelnor-bench-generate form FILE CONTROLS SEED
//       one form holding CONTROLS controls (the form itself included)
//   zelnor-bench-generate real FOLDER FILES SEED
//       FILES forms shaped like a real code base's (4,000 make about 340 folders): most folders hold
//       one to three forms, a few hold hundreds; sizes run from a few KB to 1.4 MB, mostly code, with
//       controls and list columns in proportion; some folders caption in Windows-1252, -1251 or GBK
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// std::mt19937 yields the same numbers everywhere; the standard distributions do not, so every
// choice is made from the raw numbers.
class Chooser {
public:
    explicit Chooser(std::uint32_t seed) : m_engine(seed) {}
    std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(m_engine() % bound); }
    bool chance(std::uint32_t percent) { return below(100) < percent; }
    template <typename T, std::size_t N> const T& pick(const std::array<T, N>& items) {
        return items[below(static_cast<std::uint32_t>(N))];
    }

private:
    std::mt19937 m_engine;
};

constexpr std::array<std::string_view, 24> kWords{
    "Order",  "Customer", "Invoice", "Date",    "Amount", "Total",  "Name",    "Address",
    "Search", "Print",    "Options", "Account", "Report", "Status", "Payment", "Product",
    "Stock",  "Supplier", "Notes",   "Filter",  "Export", "Import", "Summary", "Balance"};
constexpr std::array<std::string_view, 12> kVerbs{"Save", "Cancel", "Open", "Close", "Delete", "Add",
                                                  "Edit", "Find",   "Next", "Back",  "Apply",  "Refresh"};
constexpr std::array<std::string_view, 8> kHints{"Type the ",          "Choose the ", "Shows the ",
                                                 "Click to open the ", "Enter the ",  "Lists every ",
                                                 "Select a ",          "Sets the "};

// The code pages of the captions a folder may hold besides ASCII, with the Charset its Font blocks
// name and a few words in its bytes.
struct CaptionPage {
    std::string_view charset;
    std::array<std::string_view, 5> words;
};
constexpr std::array<CaptionPage, 3> kCaptionPages{{
    // Windows-1252: Größe, Übersicht, Réglages, Année, Montant
    {"0",
     {"Gr\xF6\xDF"
      "e",
      "\xDC"
      "bersicht",
      "R\xE9glages",
      "Ann\xE9"
      "e",
      "Montant"}},
    // Windows-1251: Поиск, Сохранить, Отчёт, Клиент, Сумма
    {"204",
     {"\xCF\xEE\xE8\xF1\xEA", "\xD1\xEE\xF5\xF0\xE0\xED\xE8\xF2\xFC", "\xCE\xF2\xF7\xB8\xF2",
      "\xCA\xEB\xE8\xE5\xED\xF2", "\xD1\xF3\xEC\xEC\xE0"}},
    // GBK: 保存, 查询, 客户, 打印, 金额
    {"134",
     {"\xB1\xA3\xB4\xE6", "\xB2\xE9\xD1\xAF", "\xBF\xCD\xBB\xA7", "\xB4\xF2\xD3\xA1", "\xBD\xF0\xB6\xEE"}},
}};

// Writes the lines of one form, CR LF after each, as the designer saves them.
class FormWriter {
public:
    explicit FormWriter(Chooser& chooser) : m_chooser(chooser) {}

    // The code page of the captions from here on: null for ASCII only.
    void setCaptionPage(const CaptionPage* page) noexcept { m_captionPage = page; }

    // With `codeBytes`, the code section grows by procedures until the form holds that many bytes.
    std::string form(const std::string& formName, int controls, int listPercent, std::size_t codeBytes = 0) {
        m_text.clear();
        m_counter = 0;
        line("VERSION 5.00");
        line(R"(Object = "{831FDD16-0C5C-11D2-A9FC-0000F8754DA1}#2.0#0"; "MSCOMCTL.OCX")");
        line("Begin VB.Form " + formName + " ");
        property(3, "BorderStyle", "1  'Fixed Single");
        property(3, "Caption", quoted(phrase(2)));
        property(3, "ClientHeight", std::to_string(3000 + m_chooser.below(4000)));
        property(3, "ClientLeft", "45");
        property(3, "ClientTop", "330");
        property(3, "ClientWidth", std::to_string(4000 + m_chooser.below(6000)));
        property(3, "LinkTopic", quoted("Form1"));
        property(3, "MaxButton", "0   'False");
        property(3, "ScaleHeight", "4200");
        property(3, "ScaleWidth", "6900");
        property(3, "StartUpPosition", "3  'Windows Default");
        int written = 1;
        while (written < controls)
            written += control(3, controls - written, listPercent);
        line("End");
        line("Attribute VB_Name = \"" + formName + "\"");
        line("Attribute VB_GlobalNameSpace = False");
        line("Attribute VB_Creatable = False");
        line("Attribute VB_PredeclaredId = True");
        line("Attribute VB_Exposed = False");
        line("Option Explicit");
        line("");
        const int procedures = 1 + static_cast<int>(m_chooser.below(3));
        for (int i = 0; i < procedures; ++i) {
            const std::string verb(m_chooser.pick(kVerbs));
            line("Private Sub cmd" + verb + "_Click()");
            line("    Dim rs As Recordset");
            line("    Call " + verb + std::string(m_chooser.pick(kWords)) + "(Me)");
            line("End Sub");
            line("");
        }
        while (m_text.size() < codeBytes)
            procedure();
        return m_text;
    }

private:
    // A procedure of a real form's code: a handler of some twenty lines.
    void procedure() {
        const std::string word(m_chooser.pick(kWords));
        line("Private Sub cmd" + std::string(m_chooser.pick(kVerbs)) + word + "_Click()");
        line("    Dim rs As Recordset");
        line("    On Error GoTo Failed");
        const int statements = 4 + static_cast<int>(m_chooser.below(24));
        for (int i = 0; i < statements; ++i) {
            const std::string other(m_chooser.pick(kWords));
            if (m_chooser.chance(30))
                line("    If txt" + other + ".Text = \"\" Then MsgBox \"" + hint(other) + "\"");
            else
                line("    rs!" + other + " = txt" + other + ".Text  ' " + hint(word));
        }
        line("    Exit Sub");
        line("Failed:");
        line("    MsgBox Err.Description");
        line("End Sub");
        line("");
    }

    // A caption's words: now and then in the folder's code page.
    std::string caption(std::uint32_t words) {
        if (m_captionPage != nullptr && m_chooser.chance(30))
            return std::string(m_chooser.pick(m_captionPage->words)) + " " + phrase(words);
        return phrase(words);
    }

    // Writes one control, with children when it is a container; returns the controls written.
    int control(int indent, int budget, int listPercent) {
        const std::string pad(static_cast<std::size_t>(indent), ' ');
        const auto kind = m_chooser.below(100);
        if (budget > 4 && kind < 10)
            return frame(indent, budget, listPercent);
        if (kind >= 10 && kind < 10 + static_cast<std::uint32_t>(listPercent))
            return listView(indent);
        const std::string word(m_chooser.pick(kWords));
        if (kind < 40) {
            const std::string verb(m_chooser.pick(kVerbs));
            begin(indent, "VB.CommandButton", "cmd" + verb);
            property(indent + 3, "Caption", quoted("&" + verb));
            standardPlacement(indent + 3);
            if (m_chooser.chance(30))
                property(indent + 3, "Index", std::to_string(m_chooser.below(12)));
            if (m_chooser.chance(50))
                property(indent + 3, "ToolTipText", quoted(hint(word)));
        } else if (kind < 65) {
            begin(indent, "VB.Label", "lbl" + word);
            property(indent + 3, "AutoSize", "-1  'True");
            property(indent + 3, "Caption", quoted(caption(1 + m_chooser.below(3)) + ":"));
            standardPlacement(indent + 3);
        } else if (kind < 88) {
            begin(indent, "VB.TextBox", "txt" + word);
            standardPlacement(indent + 3);
            property(indent + 3, "Text", quoted(""));
            property(indent + 3, "ToolTipText", quoted(hint(word)));
        } else if (kind < 95) {
            begin(indent, "VB.CheckBox", "chk" + word);
            property(indent + 3, "Caption", quoted(caption(2)));
            standardPlacement(indent + 3);
            property(indent + 3, "Value", "1  'Checked");
        } else {
            begin(indent, "VB.ComboBox", "cbo" + word);
            standardPlacement(indent + 3);
            property(indent + 3, "Style", "2  'Dropdown List");
            property(indent + 3, "ToolTipText", quoted(hint(word)));
        }
        fontBlock(indent + 3);
        line(pad + "End");
        return 1;
    }

    int frame(int indent, int budget, int listPercent) {
        const std::string pad(static_cast<std::size_t>(indent), ' ');
        begin(indent, "VB.Frame", "fra" + std::string(m_chooser.pick(kWords)));
        property(indent + 3, "Caption", quoted(caption(1)));
        standardPlacement(indent + 3);
        int written = 1;
        const int children = 2 + static_cast<int>(m_chooser.below(5));
        for (int i = 0; i < children && written < budget; ++i)
            written += control(indent + 3, budget - written, listPercent);
        line(pad + "End");
        return written;
    }

    // A list view that declares its columns, with a heading line for most of them.
    int listView(int indent) {
        const std::string pad(static_cast<std::size_t>(indent), ' ');
        begin(indent, "MSComctlLib.ListView", "lvw" + std::string(m_chooser.pick(kWords)));
        standardPlacement(indent + 3);
        property(indent + 3, "ToolTipText", quoted(hint("list")));
        property(indent + 3, "View", "3");
        property(indent + 3, "_ExtentX", "11668");
        property(indent + 3, "_ExtentY", "3201");
        const int columns = 2 + static_cast<int>(m_chooser.below(6));
        property(indent + 3, "NumberColumns", std::to_string(columns));
        for (int j = 1; j <= columns; ++j) {
            if (m_chooser.chance(85))
                property(indent + 3, "ColHeading(" + std::to_string(j) + ")", quoted(caption(1)));
        }
        fontBlock(indent + 3);
        line(pad + "End");
        return 1;
    }

    void begin(int indent, std::string_view type, const std::string& name) {
        std::string text(static_cast<std::size_t>(indent), ' ');
        text += "Begin ";
        text += type;
        text += ' ';
        text += name;
        text += std::to_string(++m_counter);
        text += ' ';
        line(text);
    }

    void standardPlacement(int indent) {
        property(indent, "Height", std::to_string(255 + m_chooser.below(2000)));
        property(indent, "Left", std::to_string(60 + m_chooser.below(6000)));
        property(indent, "TabIndex", std::to_string(m_counter));
        property(indent, "Top", std::to_string(60 + m_chooser.below(4000)));
        property(indent, "Width", std::to_string(600 + m_chooser.below(4000)));
    }

    void fontBlock(int indent) {
        if (!m_chooser.chance(25))
            return;
        const std::string pad(static_cast<std::size_t>(indent), ' ');
        line(pad + "BeginProperty Font {0BE35203-8F91-11CE-9DE3-00AA004BB851} ");
        property(indent + 3, "Name", quoted("Tahoma"));
        property(indent + 3, "Size", "8.25");
        property(indent + 3, "Charset", m_captionPage != nullptr ? std::string(m_captionPage->charset) : "0");
        property(indent + 3, "Weight", "400");
        line(pad + "EndProperty");
    }

    // Property lines: the name padded to a column, "=", three spaces, the value.
    void property(int indent, std::string_view name, const std::string& value) {
        std::string text(static_cast<std::size_t>(indent), ' ');
        text += name;
        const std::size_t column = static_cast<std::size_t>(indent) + 16;
        if (text.size() < column)
            text.append(column - text.size(), ' ');
        text += "=   ";
        text += value;
        line(text);
    }

    std::string phrase(std::uint32_t words) {
        std::string text;
        for (std::uint32_t i = 0; i < words; ++i) {
            if (i != 0)
                text += ' ';
            text += m_chooser.pick(kWords);
        }
        return text;
    }

    std::string hint(std::string_view word) {
        std::string text(m_chooser.pick(kHints));
        text += word;
        if (m_chooser.chance(40))
            text += " of the current " + std::string(m_chooser.pick(kWords));
        return text;
    }

    static std::string quoted(const std::string& value) { return "\"" + value + "\""; }

    void line(const std::string& text) {
        m_text += text;
        m_text += "\r\n";
    }

    Chooser& m_chooser;
    const CaptionPage* m_captionPage = nullptr;
    std::string m_text;
    int m_counter = 0;
};

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
        std::exit(1);
    }
}

// Projects of a few dozen forms, each project with its forms spread over two levels of subfolders.
int writeTree(const fs::path& root, int files, int scale, std::uint32_t seed) {
    Chooser chooser(seed);
    FormWriter writer(chooser);
    std::vector<fs::path> folders;
    for (int written = 0; written < files; ++written) {
        if (written % 25 == 0) {
            fs::path folder = root / ("Project" + std::to_string(written / 250)) / "Forms";
            if (chooser.chance(60))
                folder /= std::string(chooser.pick(kWords)) + "s";
            if (chooser.chance(30))
                folder /= std::string(chooser.pick(kVerbs));
            fs::create_directories(folder);
            folders.push_back(folder);
        }
        // About ten lines a control and thirty for the form around them: 30 to 300 lines.
        const int controls = (1 + static_cast<int>(chooser.below(24))) * scale;
        const std::string name = "frm" + std::string(chooser.pick(kWords)) + std::to_string(written);
        writeFile(folders.back() / (name + ".frm"), writer.form(name, controls, 6));
        if (written % 40 == 0)
            writeFile(folders.back() / (name + ".frx"), std::string(512, '\x01'));
    }
    return 0;
}

// The size of a real code base's form at `share` (0 to 1) of its sizes sorted: straight lines between
// measured percentiles on a logarithmic scale.
std::size_t realFormSize(double share) {
    constexpr std::array<std::pair<double, double>, 6> kPercentiles{
        {{0.0, 1.5e3}, {0.1, 5e3}, {0.5, 33e3}, {0.9, 170e3}, {0.99, 630e3}, {1.0, 1.4e6}}};
    std::size_t upper = 1;
    while (upper + 1 < kPercentiles.size() && share > kPercentiles[upper].first)
        ++upper;
    const auto [share0, size0] = kPercentiles[upper - 1];
    const auto [share1, size1] = kPercentiles[upper];
    const double along = std::clamp((share - share0) / (share1 - share0), 0.0, 1.0);
    return static_cast<std::size_t>(std::exp(std::log(size0) + along * (std::log(size1) - std::log(size0))));
}

// The forms of each folder of a real code base: half the folders hold one or two, the rest fall off
// from the largest (an eighth of the forms, 500 of 4,000) as a power of their rank.
std::vector<int> realFolderSizes(int files) {
    const int folders = std::max(1, static_cast<int>(std::lround(files * 340.0 / 4000)));
    const int largest = std::max(1, files / 8);
    std::vector<int> sizes;
    for (int i = 0; i < folders; ++i)
        sizes.push_back(i < folders * 30 / 100 ? 1 : i < folders * 56 / 100 ? 2 : 0);
    const int tail = folders - static_cast<int>(std::count_if(sizes.begin(), sizes.end(),
                                                              [](int size) { return size > 0; }));
    int left = files - std::accumulate(sizes.begin(), sizes.end(), 0);
    // The steepest fall-off that still places every form, found by halving.
    double low = 0.1;
    double high = 4.0;
    const auto placed = [&](double power) {
        int sum = 0;
        for (int rank = 1; rank <= tail; ++rank)
            sum += std::max(3, static_cast<int>(largest / std::pow(rank, power)));
        return sum;
    };
    for (int step = 0; step < 40; ++step)
        (placed((low + high) / 2) > left ? low : high) = (low + high) / 2;
    int rank = 1;
    for (auto& size : sizes)
        if (size == 0) {
            size = std::min(left, std::max(3, static_cast<int>(largest / std::pow(rank++, high))));
            left -= size;
        }
    // What the rounding left over goes to the second largest folder.
    if (tail > 1)
        sizes[static_cast<std::size_t>(folders * 56 / 100 + 1)] += left;
    else
        sizes.back() += left;
    return sizes;
}

int writeRealTree(const fs::path& root, int files, std::uint32_t seed) {
    Chooser chooser(seed);
    FormWriter writer(chooser);
    std::vector<int> folderSizes = realFolderSizes(files);
    // The sizes at evenly spaced shares, shuffled: the tree holds the percentiles exactly.
    std::vector<std::size_t> formSizes;
    for (int i = 0; i < files; ++i)
        formSizes.push_back(realFormSize(files == 1 ? 1.0 : static_cast<double>(i) / (files - 1)));
    for (std::size_t i = formSizes.size(); i > 1; --i)
        std::swap(formSizes[i - 1], formSizes[chooser.below(static_cast<std::uint32_t>(i))]);
    for (std::size_t i = folderSizes.size(); i > 1; --i)
        std::swap(folderSizes[i - 1], folderSizes[chooser.below(static_cast<std::uint32_t>(i))]);
    std::size_t next = 0;
    for (std::size_t folderIndex = 0; folderIndex < folderSizes.size(); ++folderIndex) {
        // Projects of a dozen folders; every folder a name of its own.
        fs::path folder = root / ("Project" + std::to_string(folderIndex / 12));
        folder /= chooser.chance(60) ? std::string(chooser.pick(kWords)) + std::to_string(folderIndex)
                                     : "Forms" + std::to_string(folderIndex);
        if (chooser.chance(30))
            folder /= std::string(chooser.pick(kVerbs));
        fs::create_directories(folder);
        const auto page = chooser.below(100);
        writer.setCaptionPage(page < 85 ? nullptr : &kCaptionPages[page < 92 ? 0 : page < 96 ? 1 : 2]);
        for (int i = 0; i < folderSizes[folderIndex]; ++i, ++next) {
            const std::size_t size = formSizes[next];
            // Of a real form, about two fifths describe its controls, some 270 bytes each.
            const int controls = std::max(1, static_cast<int>(size * 2 / 5 / 270));
            const std::string name = "frm" + std::string(chooser.pick(kWords)) + std::to_string(next);
            writeFile(folder / (name + ".frm"), writer.form(name, controls, 6, size));
            if (chooser.chance(30))
                writeFile(folder / (name + ".frx"), std::string(512 + chooser.below(8192), '\x01'));
        }
    }
    return 0;
}

int writeSingleForm(const fs::path& file, int controls, std::uint32_t seed) {
    Chooser chooser(seed);
    FormWriter writer(chooser);
    // No list controls: each control is one row, so the row count is the control count.
    writeFile(file, writer.form("frmLarge", controls, 0));
    return 0;
}

int usage() {
    std::fputs("usage: zelnor-bench-generate tree FOLDER FILES SCALE SEED\n"
               "       zelnor-bench-generate form FILE CONTROLS SEED\n"
               "       zelnor-bench-generate real FOLDER FILES SEED\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 5 && args[0] == "tree")
        return writeTree(args[1], std::stoi(args[2]), std::stoi(args[3]),
                         static_cast<std::uint32_t>(std::stoul(args[4])));
    if (args.size() == 4 && args[0] == "form")
        return writeSingleForm(args[1], std::stoi(args[2]), static_cast<std::uint32_t>(std::stoul(args[3])));
    if (args.size() == 4 && args[0] == "real")
        return writeRealTree(args[1], std::stoi(args[2]), static_cast<std::uint32_t>(std::stoul(args[3])));
    return usage();
}
