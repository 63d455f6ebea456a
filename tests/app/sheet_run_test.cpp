// "&Start" in spreadsheet mode: the workbook the window's inputs ask for, read back by Python's
// xlrd and openpyxl rather than by our own writer.
#include "app/frm_zelnor.h"
#include "app/zelnor_look.h"
#include "tests/app/scripted_presenters.h"
#include "tests/app/window_fixture.h"
#include "tests/support/temporary_folder.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QtTest>

using zelnor::app::frmZelnor;
using zelnor::test::ScriptedFileDialogs;
using zelnor::test::ScriptedMessages;
using zelnor::test::showsBusyPointer;
using zelnor::test::TemporaryFolder;
using zelnor::test::Window;

namespace {

const char kMainForm[] = "VERSION 5.00\r\n"
                         "Begin VB.Form frmMain \r\n"
                         "   Caption         =   \"Main\"\r\n"
                         "   Begin VB.CommandButton cmdOk \r\n"
                         "      Caption         =   \"&OK\"\r\n"
                         "   End\r\n"
                         "   Begin VB.TextBox txtName \r\n"
                         "      ToolTipText     =   \"Your name\"\r\n"
                         "   End\r\n"
                         "End\r\n"
                         "Attribute VB_Name = \"frmMain\"\r\n";

// The first sheet's cells, a row a line and the cells separated by "|"; whole numbers without a
// fraction.
const char kCellsScript[] = R"(
import sys
path = sys.argv[1]
def show(value):
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return "" if value is None else str(value)
if path.endswith(".xlsx"):
    import openpyxl
    sheet = openpyxl.load_workbook(path).worksheets[0]
    rows = [[show(cell.value) for cell in row] for row in sheet.iter_rows()]
    print("orientation=" + str(sheet.page_setup.orientation))
    print("bold=" + str(bool(sheet["A1"].font.b)))
    print("widthA=%.0f" % sheet.column_dimensions["A"].width)
else:
    import xlrd
    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    rows = [[show(sheet.cell_value(r, c)) for c in range(sheet.ncols)] for r in range(sheet.nrows)]
for row in rows:
    print("|".join(row))
)";

QStringList readBack(const std::string& path) {
    QProcess python;
    python.start("/usr/bin/python3", {"-c", kCellsScript, QString::fromStdString(path)});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

const QStringList kRows = {
    "Legend|Form Name|Control Name|Control Caption|Control Index|Tool Tip Text",
    "Form Name|frmMain|frmMain|Main||",
    "1|frmMain|cmdOk|&OK||",
    "2|frmMain|txtName|||Your name",
};

} // namespace

class SheetRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QApplication::setApplicationName("Zelnor");
        zelnor::app::applyZelnorLook();
    }

    void startInSpreadsheetModeSavesTheFormAsAWorkbook() {
        TemporaryFolder folder;
        const std::string form = folder.write("forms/frmMain.frm", kMainForm);
        Window w;
        w.click("Option4");
        w.text("Text1")->setText(QString::fromStdString(form));
        w.text("Text3")->setText(QString::fromStdString(folder / "controls.xls"));
        w.click("Command2");
        QCOMPARE(w.messages.texts, std::vector<std::string>{"Done!"});
        QCOMPARE(w.status(), "...Finished");
        QVERIFY(!showsBusyPointer(w.window));
        QCOMPARE(readBack(folder / "controls.xls"), kRows);
    }

    void theWindowsOptionsReachTheWorkbook() {
        TemporaryFolder folder;
        const std::string form = folder.write("frmMain.frm", kMainForm);
        Window w;
        w.click("Option4");
        w.click("Option2"); // portrait
        w.get<QCheckBox>("Check1")->setChecked(false);
        w.text("Text4")->setText("20");
        w.text("Text1")->setText(QString::fromStdString(form));
        w.text("Text3")->setText(QString::fromStdString(folder / "controls.xlsx"));
        w.click("Command2");
        QCOMPARE(w.messages.texts, std::vector<std::string>{"Done!"});
        const QStringList lines = readBack(folder / "controls.xlsx");
        QVERIFY2(lines.size() > 3, qPrintable(lines.join('\n')));
        QCOMPARE(lines[0], "orientation=portrait");
        QCOMPARE(lines[1], "bold=False");
        QVERIFY2(lines[2] == "widthA=20" || lines[2] == "widthA=21", qPrintable(lines[2]));
        QCOMPARE(lines.mid(3), kRows);
    }

    // "&Start" follows the selected option, whatever Text1 holds: a folder typed in text mode is no
    // form file, and after that error the window takes the next run.
    void aFolderLeftInText1EndsTheRunWithAnErrorAndTheNextRunSucceeds() {
        TemporaryFolder folder;
        const std::string form = folder.write("forms/frmMain.frm", kMainForm);
        Window w;
        w.text("Text1")->setText(QString::fromStdString(folder / "forms"));
        w.text("Text3")->setText(QString::fromStdString(folder / "controls.xls"));
        w.click("Option4");
        w.click("Command2");
        QCOMPARE(w.messages.texts.size(), std::size_t(1));
        QVERIFY2(QString::fromStdString(w.messages.texts[0]).startsWith("Error "),
                 w.messages.texts[0].c_str());
        QVERIFY(!showsBusyPointer(w.window));

        w.text("Text1")->setText(QString::fromStdString(form));
        w.click("Command2");
        QCOMPARE(w.messages.texts.back(), "Done!");
        QCOMPARE(readBack(folder / "controls.xls"), kRows);
    }
};

QTEST_MAIN(SheetRunTest)
#include "sheet_run_test.moc"
