#include "workbook/font_metrics.h"
#include "workbook/worksheet.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace zelnor::workbook {
namespace {

using font_metrics::TextLayout;

TEST(TextLayout, ThePinnedFontsAreThere) {
    const TextLayout* layout = TextLayout::pinned();
    ASSERT_NE(layout, nullptr);
    for (std::size_t index = 0; index < font_metrics::kPinnedFontCount; ++index)
        EXPECT_TRUE(std::filesystem::is_regular_file(layout->font(index).path)) << layout->font(index).path;
    EXPECT_EQ(layout->unreadableFontFor(u"Caption كلمة 登录 \U0010FFFD", true), std::nullopt)
        << "the fonts the build pinned cannot be read";
}

// A font that cannot be read leaves unmeasured exactly the texts that would look in it.
TEST(TextLayout, ATextNeedsTheFontsItsCharactersAreLookedUpIn) {
    enum Font : std::size_t { Carlito, CarlitoBold, DejaVu, DejaVuBold, Droid, None };
    struct Case {
        Font unreadable;
        std::u16string text;
        bool bold;
        Font needed;
    };
    const Case cases[] = {
        {Carlito, u"Caption", false, Carlito},
        {Carlito, u"Caption", true, Carlito}, // the regular font gives every line its spacing
        {Carlito, u"   ", false, Carlito},
        {CarlitoBold, u"Caption", false, None},
        {CarlitoBold, u"Caption", true, CarlitoBold},
        {DejaVu, u"Caption Ünïcödé", false, None}, // Latin-1 is Carlito's
        {DejaVu, u"كلمة", false, DejaVu},
        {DejaVu, u"كلمة", true, DejaVu},  // the line spacing looks it up in the regular fonts
        {DejaVu, u"登录", false, DejaVu}, // DejaVu is looked in before Droid Sans Fallback
        {DejaVuBold, u"كلمة", false, None},
        {DejaVuBold, u"كلمة", true, DejaVuBold},
        {Droid, u"Caption كلمة", true, None},
        {Droid, u"Name 名称", false, Droid},
        {Droid, u"\U0010FFFD", false, Droid}, // in neither: Droid Sans Fallback would be looked in
    };
    const font_metrics::PinnedFonts readable = font_metrics::pinnedFonts();
    for (const Case& c : cases) {
        font_metrics::PinnedFonts fonts = readable;
        fonts[c.unreadable].path = "/nonexistent/zelnor-font.ttf";
        const auto layout = TextLayout::load(fonts);
        const auto needed = layout->unreadableFontFor(c.text, c.bold);
        EXPECT_EQ(needed.value_or(None), c.needed)
            << "without " << fonts[c.unreadable].name << ", text of " << c.text.size() << " code units, "
            << (c.bold ? "bold" : "regular");
        if (!needed) { // still measured as with every font
            EXPECT_EQ(layout->lineCount(c.text, 20, c.bold),
                      TextLayout::pinned()->lineCount(c.text, 20, c.bold));
        }
    }
}

// The lines LibreOffice 7.4 gives these texts (its optimal row heights of cells in an Excel
// 97-2003 export and in an .xlsx one, established once): the estimate gives each the same.
TEST(TextLayout, CountsTheLinesLibreOfficeWrapsTextInto) {
    const TextLayout* layout = TextLayout::pinned();
    ASSERT_NE(layout, nullptr);
    struct Case {
        std::u16string text;
        double columnWidth; // in characters, as the width boxes give it
        std::int32_t excel97;
        std::int32_t officeOpenXml;
    };
    const std::u16string digits = u"1234567890 1234567890 1234567890 1234567890";
    const std::u16string wide = u"WWWW MMMM WWWW MMMM WWWW MMMM WWWW MMMM";
    const std::u16string narrow = u"iiii llll iiii llll iiii llll iiii llll iiii llll iiii llll iiii llll";
    const std::u16string spaced = u"Name     Address     Date     Amount     Total     Status";
    const std::u16string spaceRun = u"Search                                        Print";
    const std::u16string longWord = u"Supercalifragilisticexpialidociousandthensomemoreletters";
    const std::u16string hint = u"Click to open the Customer Supplier Invoice report with every option";
    const std::u16string arabic = u"أدخل كلمة المرور الخاصة بك ثم اضغط على زر الدخول للمتابعة";
    const std::u16string chinese = u"请输入您的登录密码然后单击确定按钮继续";
    const std::u16string mixed = u"Customer 客户 العميل Name 名称 الاسم";
    // Where a line is full one space hangs past its end and the rest of a run begins the next
    // line: a run of spaces at a break, or at the end, can cost a line.
    const std::u16string runs =
        u"Lists every Supplier   Invoice   Status   Search   Summary   Export   Supplier";
    const std::u16string trailing = u"Customer Invoice" + std::u16string(40, u' ');
    const std::u16string wideRuns =
        u"Order" + std::u16string(30, u' ') + u"Total" + std::u16string(30, u' ') + u"Name";
    const Case cases[] = {
        // Form names in capitals wrap in the form name column where lower case fits.
        {u"emp_CONTRACT_TYPE", 17.71, 2, 2},
        {u"emp_contract_types", 17.71, 1, 1},
        {u"EMP_CONTRACT_TYPES", 17.71, 2, 2},
        {u"frmCustomerOrders1", 17.71, 1, 2},
        {u"emp_CONTRACT_TYPE", 28.29, 1, 1},
        {u"EMP_CONTRACT_TYPES", 10, 2, 3},
        {u"Order Customer Invoice Date Amount Total Name Address", 28.29, 2, 2},
        {u"Order Customer Invoice Date Amount Total Name Address", 17.71, 3, 3},
        {u"Order Customer Invoice Date Amount Total Name Address", 10, 6, 7},
        {digits, 28.29, 2, 2},
        {digits, 17.71, 4, 4},
        {digits, 10, 8, 8}, // ten digits are wider than the text of a column ten digits wide
        {wide, 28.29, 3, 3},
        {wide, 10, 8, 8},
        {narrow, 28.29, 1, 2},
        {narrow, 17.71, 2, 2},
        {spaced, 28.29, 2, 2},
        {spaced, 10, 6, 6},
        {spaceRun, 28.29, 1, 1},
        {spaceRun, 17.71, 2, 2},
        {spaceRun, 10, 3, 3}, // spaces wider than a line fill one
        {longWord, 28.29, 2, 2},
        {longWord, 10, 5, 5},
        {hint, 28.29, 2, 3},
        {hint, 17.71, 4, 4},
        {arabic, 28.29, 2, 2},
        {arabic, 17.71, 4, 4},
        {arabic, 10, 7, 7},
        {u"اسم العميل", 10, 1, 2},
        {chinese, 28.29, 2, 2},
        {chinese, 17.71, 3, 3},
        {chinese, 10, 4, 5},
        {u"客户名称", 10, 1, 1},
        {mixed, 28.29, 2, 2},
        {mixed, 17.71, 3, 3},
        {mixed, 10, 4, 5},
        {runs, 28.29, 2, 3},
        {runs, 17.71, 4, 4},
        {runs, 10, 8, 8},
        {trailing, 28.29, 2, 2},
        {trailing, 17.71, 2, 2},
        {trailing, 10, 4, 4},
        {wideRuns, 28.29, 2, 2},
        {wideRuns, 17.71, 3, 3},
        {wideRuns, 10, 5, 5},
        {u"OK", 10, 1, 1},
        {u"two\nlines", 28.29, 2, 2},
    };
    for (const auto& c : cases) {
        using page_setup::FileFormat;
        EXPECT_EQ(
            layout->lineCount(c.text, layout->textWidthPoints(c.columnWidth, FileFormat::Excel97), false),
            c.excel97)
            << ".xls, width " << c.columnWidth << ", text of " << c.text.size() << " code units";
        EXPECT_EQ(layout->lineCount(c.text, layout->textWidthPoints(c.columnWidth, FileFormat::OfficeOpenXml),
                                    false),
                  c.officeOpenXml)
            << ".xlsx, width " << c.columnWidth << ", text of " << c.text.size() << " code units";
    }
}

// The lines a cell is given: the most it takes on LibreOffice's screen and paper, and for an .xlsx
// on gnumeric's paper, as LibreOffice's and gnumeric's PDFs print these texts (checked against
// both programs in the reader tests).
TEST(TextLayout, ACellGetsTheMostLinesItTakesOnTheScreenAndOnPaper) {
    const TextLayout* layout = TextLayout::pinned();
    ASSERT_NE(layout, nullptr);
    struct Case {
        std::u16string text;
        double columnWidth;
        std::int32_t excel97;
        std::int32_t officeOpenXml;
    };
    const std::u16string spaces(32, u' ');
    const Case cases[] = {
        // Form names of 133 and 135 of the 135 pixels of the form name column on the screen, which
        // an .xls prints on two lines; one of 133 that fits on paper too.
        {u"frmFilterBillingBalance", 17.71, 2, 2},
        {u"frmBillingMailingDetail", 17.71, 2, 2},
        {u"frmCustomerNotes12", 17.71, 1, 2},
        // 17 characters fit LibreOffice's columns; gnumeric's 122 pixels hold the 121 of the first,
        // not the second's underscore and letter, nor "Form Name" in A2.
        {u"frmCustomerOrder1", 17.71, 1, 1},
        {u"dlgDEPTCustomer_A", 17.71, 1, 2},
        {u"Form Name", 10, 1, 2},
        {u"Capture using decimal in currencies", 28.29, 2, 2},
        // A word breaks where the printed room ends: 13 of "a" fit the 71.9 pt of an .xls column
        // 13 digits wide, 14 only its screen.
        {std::u16string(13, u'a'), 13, 1, 2},
        {std::u16string(14, u'a'), 13, 2, 2},
        // Spaces after a Chinese character are as wide as DejaVu Sans's; digits after Arabic too.
        {u"屈强比" + spaces + u"MPa", 28.29, 2, 2},
        {u"屈强比" + spaces + u"%", 28.29, 1, 2},
        {u"الحساب" + std::u16string(15, u'7'), 28.29, 1, 1},
        {u"الحساب" + std::u16string(16, u'7'), 28.29, 1, 2},
        {u"الحساب" + std::u16string(17, u'7'), 28.29, 2, 2},
        {u"الحساب" + std::u16string(20, u'7'), 28.29, 2, 2},
        {u"OK", 10, 1, 1},
        // A line of gnumeric's ends where it and the spaces after it but the last no longer fit: five
        // and three lines where LibreOffice's rooms give four and two, three where the line's own
        // words would fit two.
        {u"Notes   Customer   Notes   Name   Notes   Payment   Product   Report   Print   Account   "
         u"Total   Filter   Search   Total",
         28.29, 4, 5},
        {u"Enter the SUMMARY   SUPPLIER   NOTES   TOTAL   PRODUCT", 28, 2, 3},
        {u"Enter the Print   Status   Options   Report   Report   Invoice", 28, 2, 3},
        // Kerned, in whole pixels of 96 dpi, these fit one line of gnumeric's too.
        {u"PAYMENT NAME IMPORT NAME", 28.29, 1, 1},
        {u"Shows the ACCOUNT   ADDRESS", 28, 1, 1},
        {u"العنوان الخيارات الحساب البحث", 28.29, 1, 1},
        {u"الرقم الدفع الاسم المبلغ العنوان الدفع الرقم البحث الطباعة", 28.29, 2, 2},
        // gnumeric breaks between ideographs wherever the room ends: these 28 take three lines.
        {u"发库余户状付订项品产出订选索品金摘付索出备余址告滤余发摘", 28.29, 2, 3},
    };
    for (const Case& c : cases) {
        using page_setup::FileFormat;
        EXPECT_EQ(layout->cellLineCount(c.text, c.columnWidth, FileFormat::Excel97, false), c.excel97)
            << ".xls, width " << c.columnWidth << ", text of " << c.text.size() << " code units";
        EXPECT_EQ(layout->cellLineCount(c.text, c.columnWidth, FileFormat::OfficeOpenXml, false),
                  c.officeOpenXml)
            << ".xlsx, width " << c.columnWidth << ", text of " << c.text.size() << " code units";
    }
}

TEST(TextLayout, LinesAreSpacedByTheirFontInWholePixels) {
    const TextLayout* layout = TextLayout::pinned();
    ASSERT_NE(layout, nullptr);
    // Carlito 11 pt: 11 pixels of ascent and 4 of descent; DejaVu Sans, which the Arabic and
    // Chinese lines take their height from: 14 and 4.
    EXPECT_DOUBLE_EQ(layout->lineSpacingPoints(u"Caption"), 11.25);
    EXPECT_DOUBLE_EQ(layout->lineSpacingPoints(u"Caption كلمة"), 13.5);
    EXPECT_DOUBLE_EQ(layout->lineSpacingPoints(u"登录"), 13.5);
    EXPECT_GT(layout->advancePoints(u"Control Caption", true),
              layout->advancePoints(u"Control Caption", false));
}

TEST(WorksheetRowHeight, EachFurtherLineAddsItsFontsSpacingTo15Points) {
    Worksheet sheet;
    sheet.setWrapText(true);
    sheet.setColumnWidth(2, u"17.71");
    sheet.setCellText(1, 2, u"emp_contract_types");
    sheet.setCellText(2, 2, u"emp_CONTRACT_TYPE");
    sheet.setCellText(3, 2, u"Order Customer Invoice Date Amount Total Name Address");
    sheet.setCellText(4, 2, u"أدخل كلمة المرور الخاصة بك ثم اضغط على زر الدخول للمتابعة");
    EXPECT_DOUBLE_EQ(sheet.rowHeightPoints(1), 13.8); // one line of the default font
    EXPECT_DOUBLE_EQ(sheet.rowHeightPoints(2), 26.25);
    EXPECT_DOUBLE_EQ(sheet.rowHeightPoints(3), 37.5);
    EXPECT_DOUBLE_EQ(sheet.rowHeightPoints(4), 55.5); // four lines: three of 13.5 pt after the first
    // Bold text is measured in the bold font, and the row again when it turns bold: 97.5 pt fit
    // the 98.1 pt the column has on paper, 98.9 in bold do not.
    sheet.setCellText(5, 2, u"Order Customer Total");
    EXPECT_DOUBLE_EQ(sheet.rowHeightPoints(5), 13.8);
    sheet.setRowBold(5, true);
    EXPECT_DOUBLE_EQ(sheet.rowHeightPoints(5), 26.25);
}

// A row of one line takes LibreOffice's optimal height for the default font, 13.8 pt, unless a
// text in it is drawn in a fallback font, whose taller glyphs keep 15 pt; wrapped or not.
TEST(WorksheetRowHeight, OneLineTakes13Point8InTheDefaultFontAnd15InTheFallbackFonts) {
    struct Case {
        std::u16string first;
        std::u16string second;
        bool wrap;
        bool bold;
        double points;
    };
    const Case cases[] = {
        {u"frmCustomer", u"Caption", true, false, 13.8},  {u"frmCustomer", u"Caption", false, true, 13.8},
        {u"Ünïcödé   ", u"", true, false, 13.8}, // Latin-1 is the default font's
        {u"frmCustomer", u"اسم العميل", true, false, 15}, {u"客户", u"", false, false, 15},
        {u"frmCustomer", u"客户", true, true, 15},        {u"   ", u"", true, false, 13.8},
    };
    for (const Case& c : cases) {
        Worksheet sheet;
        sheet.setWrapText(c.wrap);
        sheet.setColumnWidth(2, u"17.71");
        sheet.setColumnWidth(3, u"28.29");
        sheet.setCellText(1, 2, c.first);
        if (!c.second.empty())
            sheet.setCellText(1, 3, c.second);
        sheet.setRowBold(1, c.bold);
        EXPECT_DOUBLE_EQ(sheet.rowHeightPoints(1), c.points)
            << "texts of " << c.first.size() << " and " << c.second.size() << " code units, wrap " << c.wrap;
    }
}

} // namespace
} // namespace zelnor::workbook
