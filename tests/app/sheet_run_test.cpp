// "&Start" in spreadsheet mode: the workbook the window's inputs ask for, read back by Python's
// xlrd and openpyxl rather than by our own writer.
#include "app/frm_zelnor.h"
#include "app/zelnor_look.h"
#include "tests/app/scripted_presenters.h"
#include "tests/app/window_fixture.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/workbook_readers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>
#include <algorithm>
#include <vector>

using zelnor::app::frmZelnor;
using zelnor::test::kMainForm;
using zelnor::test::ScriptedFileDialogs;
using zelnor::test::ScriptedMessages;
using zelnor::test::showsBusyPointer;
using zelnor::test::TemporaryFolder;
using zelnor::test::Window;

namespace {

// What an independent reader saw: its facts, and the rows as "|"-separated cells. Nothing, with the
// reader's complaint as a warning, when it cannot read the workbook.
struct ReadBack {
    // Texts keyed by what the reader script reports, for example "orientation", "width 1" for the
    // first column or "bold 1 1" for the cell in row 1, column 1.
    zelnor::test::ReaderFacts facts;
    QStringList rows;
};

// The file's ending picks the reader, openpyxl for ".xlsx" and xlrd for everything else. The cells
// are then laid out as a full grid in two passes, so that empty cells keep their place between the
// bars. A failed read gives no rows, which fails the comparison with kRows.
ReadBack readBack(const std::string& path) {
    const bool xlsx = QString::fromStdString(path).endsWith(".xlsx");
    try {
        ReadBack read{zelnor::test::runReader("describe_workbook.py", {xlsx ? "openpyxl" : "xlrd", path}),
                      {}};
        const auto cells = zelnor::test::cellsOf(read.facts);
        // The widest column must be known before a row is built, since each row is created at its
        // full width. With six columns, a row whose last text is in column 4 still ends in two
        // empty cells: "1|frmMain|cmdOk|&OK||".
        int lastColumn = 0;
        for (const auto& [position, cell] : cells)
            lastColumn = std::max(lastColumn, position.second);
        std::vector<QStringList> rows;
        for (const auto& [position, cell] : cells) {
            const auto [row, column] = position;
            // Rows are added on demand. A row without any cell before a later one with cells stays
            // in the list as blank fields, so the rows below keep their numbers.
            if (rows.size() < static_cast<std::size_t>(row))
                rows.resize(static_cast<std::size_t>(row), QStringList(lastColumn, QString()));
            // Positions count from 1 and the lists from 0: the cell at row 3, column 3, goes to
            // rows[2][2].
            rows[static_cast<std::size_t>(row - 1)][column - 1] = QString::fromStdString(cell.text);
        }
        for (const auto& row : rows)
            read.rows << row.join('|');
        return read;
    } catch (const std::exception& error) {
        qWarning() << error.what();
        return {};
    }
}

// What kMainForm must give in both workbook formats: the headings, the form's own row, then its
// two controls numbered from 1. The text box has no caption and no index, so three bars stand
// between its name and its tool tip.
const QStringList kRows = {
    "Legend|Form Name|Control Name|Control Caption|Control Index|Tool Tip Text",
    "Form Name|frmMain|frmMain|Main||",
    "1|frmMain|cmdOk|&OK||",
    "2|frmMain|txtName|||Your name",
};

} // namespace

// The tests type into the window's fields and click through the fixture, whose click() returns
// only when the run has ended. The workbook and the messages can therefore be read straight
// afterwards.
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
        QStringList statuses;
        // The direct connection notes each text as the signal is sent, in order, without waiting
        // for an event loop. The list is read only after click() has waited for the run's end.
        QObject::connect(
            &w.window, &frmZelnor::runStatusSet, &w.window, [&](const QString& text) { statuses << text; },
            Qt::DirectConnection);
        w.click("Command2");
        // The whole list is compared, so a second box before or after "Done!" fails as well.
        QCOMPARE(w.messages.texts, std::vector<std::string>{"Done!"});
        // The save is in sight while it lasts, and the code page decided stays after the run.
        QCOMPARE(statuses.mid(statuses.size() - 3),
                 (QStringList{"...Saving: " + QString::fromStdString(folder / "controls.xls"), "...Finished",
                              "Done! (CP1252, plain ASCII; zelnor-cli --encoding chooses another)"}));
        QCOMPARE(w.status(), statuses.last());
        QVERIFY(!showsBusyPointer(w.window));
        QCOMPARE(readBack(folder / "controls.xls").rows, kRows);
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
        const ReadBack read = readBack(folder / "controls.xlsx");
        // Each fact answers one change made above: Option2 gives portrait, the cleared Check1
        // takes the bold off the headings, and "20" in Text4 becomes the width of column 1.
        QCOMPARE(read.facts["orientation"], "portrait");
        QCOMPARE(read.facts["bold 1 1"], "0");
        QCOMPARE(read.facts["width 1"], "20.0");
        // The options alter the layout only; the texts are those of a run with the starting
        // options.
        QCOMPARE(read.rows, kRows);
    }

    // "&Start" follows the selected option, whatever Text1 holds: a folder typed in text mode is no
    // form file, and after that error the window takes the next run.
    void aFolderLeftInText1EndsTheRunWithAnErrorAndTheNextRunSucceeds() {
        TemporaryFolder folder;
        const std::string form = folder.write("forms/frmMain.frm", kMainForm);
        Window w;
        w.text("Text1")->setText(QString::fromStdString(folder / "forms"));
        w.text("Text3")->setText(QString::fromStdString(folder / "controls.xls"));
        // The mode is switched after the fields are filled, and the switch leaves their texts
        // alone. The run thus starts with a folder where a form file is wanted.
        w.click("Option4");
        w.click("Command2");
        QCOMPARE(w.messages.texts.size(), std::size_t(1));
        QVERIFY2(QString::fromStdString(w.messages.texts[0]).startsWith("Error "),
                 w.messages.texts[0].c_str());
        // The wait pointer has to be taken back after a failed run too, not only after a finished
        // one.
        QVERIFY(!showsBusyPointer(w.window));

        w.text("Text1")->setText(QString::fromStdString(form));
        w.click("Command2");
        // The error of the first run is still the first entry, so the last one is looked at.
        QCOMPARE(w.messages.texts.back(), "Done!");
        QCOMPARE(readBack(folder / "controls.xls").rows, kRows);
    }
};

QTEST_MAIN(SheetRunTest)
#include "sheet_run_test.moc"
