// The window's five buttons: the two browse buttons, "&Reset", "E&xit", and "&Start" in text mode.
#include "app/frm_zelnor.h"
#include "app/zelnor_look.h"
#include "tests/app/scripted_presenters.h"
#include "tests/app/window_fixture.h"
#include "tests/support/temporary_folder.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>
#include <filesystem>

using zelnor::app::DialogKind;
using zelnor::app::frmZelnor;
using zelnor::test::kMainForm;
using zelnor::test::ScriptedFileDialogs;
using zelnor::test::ScriptedMessages;
using zelnor::test::showsBusyPointer;
using zelnor::test::StatusPaintWatcher;
using zelnor::test::TemporaryFolder;
using zelnor::test::Window;

namespace {

// Presses the window's buttons through a fixture whose file dialogs and message boxes are
// scripted: answers are queued before a click, and the uses and texts it causes are recorded for
// the checks after it. The browse tests follow a name from the dialog into its text box; the start
// tests run over a TemporaryFolder and compare the output, status line and messages. Each test
// body builds its own Window, so no mode, box or remembered name carries over between tests or
// rows. Checks follow the click on Command2 directly, so that click has to last until the run has
// ended.
const char kMainRecords[] = "0~Main~frmMain~0~0~0~0~Table~Field~Main~0~0\r\n"
                            "1~Main~cmdOk~0~0~0~0~Table~Field~&OK~0~0\r\n"
                            "2~Main~txtName~0~0~0~0~Table~Field~None~Your name~0\r\n";

// Marks a cancelled dialog in the answers column; the test body turns it into std::nullopt, so it
// never reaches a dialog as a file name.
const char kCancel[] = "<cancel>";

} // namespace

// QtTest runs the private slots: a slot ending in _data fills the table, and the slot of the same
// name without the ending runs once for each row.
class CommandsTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this once before the first test, so the name and the look are in place before a
    // Window is built.
    void initTestCase() {
        QApplication::setApplicationName("Zelnor");
        zelnor::app::applyZelnorLook();
    }

    // One row gives the mode, the dialog's answers in order, the text the box must end with, and
    // the name the last dialog was opened with. Plain string literals streamed into a row are
    // stored as QString, which is why they fit the QString columns.
    void outputBrowseAddsTheModesExtensionWhenTheNameLacksIt_data() {
        QTest::addColumn<bool>("spreadsheet");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("lastPreset");

        QTest::newRow("text, no extension") << false << QStringList{"/out/list"} << "/out/list.txt"
                                            << "*.txt";
        QTest::newRow("text, .txt") << false << QStringList{"/out/list.txt"} << "/out/list.txt"
                                    << "*.txt";
        QTest::newRow("text, .TXT is no .txt") << false << QStringList{"/out/LIST.TXT"} << "/out/LIST.TXT.txt"
                                               << "*.txt";
        // Text mode looks for the three letters at the end without asking for a dot: "/out/mytxt"
        // ends in "txt" and is kept, while "/out/list" becomes "/out/list.txt".
        QTest::newRow("text, txt without a dot") << false << QStringList{"/out/mytxt"} << "/out/mytxt"
                                                 << "*.txt";
        // "xt" has fewer characters than the ending it is tested for; it must count as a name
        // without the ending and become "xt.txt".
        QTest::newRow("text, shorter than three") << false << QStringList{"xt"} << "xt.txt"
                                                  << "*.txt";
        QTest::newRow("text, just txt") << false << QStringList{"txt"} << "txt"
                                        << "*.txt";
        QTest::newRow("sheet, no extension") << true << QStringList{"/out/book"} << "/out/book.xls"
                                             << "*.xls";
        QTest::newRow("sheet, .xls") << true << QStringList{"/out/book.xls"} << "/out/book.xls"
                                     << "*.xls";
        QTest::newRow("sheet, .txt") << true << QStringList{"/out/book.txt"} << "/out/book.txt.xls"
                                     << "*.xls";
        QTest::newRow("sheet, .xlsx") << true << QStringList{"/out/book.xlsx"} << "/out/book.xlsx"
                                      << "*.xls";
        // Upper case is treated differently for the two workbook suffixes: ".XLSX" is kept as it
        // is, but ".XLS" in the next row gets a second suffix, "/out/book.XLS.xls".
        QTest::newRow("sheet, .XLSX") << true << QStringList{"/out/BOOK.XLSX"} << "/out/BOOK.XLSX"
                                      << "*.xls";
        QTest::newRow("sheet, .XLS is no .xls") << true << QStringList{"/out/book.XLS"} << "/out/book.XLS.xls"
                                                << "*.xls";
        QTest::newRow("sheet, xlsx without a dot")
            << true << QStringList{"/out/bookxlsx"} << "/out/bookxlsx.xls"
            << "*.xls";
        QTest::newRow("text, .xlsx") << false << QStringList{"/out/book.xlsx"} << "/out/book.xlsx.txt"
                                     << "*.txt";
        // With no name chosen yet, a cancelled dialog hands back its preset, so the pattern
        // "*.txt" itself lands in the box.
        QTest::newRow("text, cancel at the first use") << false << QStringList{kCancel} << "*.txt"
                                                       << "*.txt";
        QTest::newRow("sheet, cancel right after the switch") << true << QStringList{kCancel} << "*.xls"
                                                              << "*.xls";
        // The dialog remembers the name as it was answered, without the suffix. The second use is
        // therefore preset with "/out/list"; cancelling hands that back, the suffix is added anew,
        // and the box shows "/out/list.txt" again.
        QTest::newRow("text, cancel after a choice")
            << false << QStringList{"/out/list", kCancel} << "/out/list.txt"
            << "/out/list";
        QTest::newRow("sheet, cancel after a choice")
            << true << QStringList{"/out/book.xls", kCancel} << "/out/book.xls"
            << "/out/book.xls";
    }

    void outputBrowseAddsTheModesExtensionWhenTheNameLacksIt() {
        QFETCH(bool, spreadsheet);
        QFETCH(QStringList, answers);
        QFETCH(QString, expected);
        QFETCH(QString, lastPreset);
        Window w;
        if (spreadsheet)
            w.click("Option4");
        // Each answer is queued just before the click that uses it up, so the answers and the
        // dialog uses pair off one to one.
        for (const auto& answer : answers) {
            if (answer == kCancel)
                w.dialogs.answer(std::nullopt);
            else
                w.dialogs.answer(answer.toStdString());
            w.click("Command4");
        }
        QCOMPARE(w.text("Text3")->text(), expected);
        QCOMPARE(w.dialogs.uses.size(), std::size_t(answers.size()));
        const auto& last = w.dialogs.uses.back();
        QVERIFY(last.kind == DialogKind::Save);
        // This is the name the last dialog was opened with, not the one it returned: after a
        // single answer "/out/list" it is still "*.txt".
        QCOMPARE(QString::fromStdString(last.fileName), lastPreset);
        // Two semicolons separate the file types in a Qt filter string, so spreadsheet mode offers
        // two types and text mode one.
        QCOMPARE(last.filter, spreadsheet ? "*.xls;;*.xlsx" : "*.txt");
        QVERIFY(w.messages.texts.empty());
    }

    // The file type chosen in the save dialog sets the suffix a bare name is given; a name that ends
    // in a workbook's suffix keeps its own.
    void theChosenFileTypeSetsTheSuffixOfABareName_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // The second and third columns are the results for the same typed name with "*.xls" and
        // with "*.xlsx" chosen. "book2.xls" stays the same in both, since its own suffix wins over
        // the chosen type.
        const struct {
            const char* typed;
            const char* asXls;
            const char* asXlsx;
        } names[] = {
            {"book2", "book2.xls", "book2.xlsx"},
            {"book2.xls", "book2.xls", "book2.xls"},
            {"book2.xlsx", "book2.xlsx", "book2.xlsx"},
            {"BOOK2.XLSX", "BOOK2.XLSX", "BOOK2.XLSX"},
            // The extension test is exact in its letter case, as it always was.
            {"book2.XLS", "book2.XLS.xls", "book2.XLS.xlsx"},
            {"book2.txt", "book2.txt.xls", "book2.txt.xlsx"},
        };
        // Six names times two filters make twelve rows. The row name is built in a temporary
        // string, which lives until the end of the whole statement and so outlasts the newRow call
        // that reads it.
        for (const auto& name : names)
            for (const auto& [filter, expected] :
                 {std::pair{"*.xls", name.asXls}, std::pair{"*.xlsx", name.asXlsx}})
                QTest::newRow((std::string(filter) + ", " + name.typed).c_str())
                    << filter << name.typed << QString("/out/") + expected;
    }

    void theChosenFileTypeSetsTheSuffixOfABareName() {
        QFETCH(QString, filter);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        Window w;
        w.click("Option4");
        // The second argument is the file type picked in the dialog; the typed name is put under
        // "/out/" just as the expected column was.
        w.dialogs.answer("/out/" + typed.toStdString(), filter.toStdString());
        w.click("Command4");
        QCOMPARE(w.text("Text3")->text(), expected);
        // The next use starts with the type chosen.
        w.click("Command4");
        // No answer was queued for this second click, so it counts as a cancel. The remembered
        // type must still apply: "book2" with "*.xlsx" has to come out as "/out/book2.xlsx" again,
        // not fall back to ".xls".
        QCOMPARE(w.dialogs.uses.back().chosenFilter, filter.toStdString());
        QCOMPARE(w.text("Text3")->text(), expected);
    }

    // A dialog opens in the folder of its field's path, or the nearest existing one above it.
    void eachDialogOpensWhereItsFieldPoints_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("folder");
        QTest::newRow("form file") << "Command1"
                                   << "Text1"
                                   << "forms/Main.frm"
                                   << "forms";
        QTest::newRow("missing form file") << "Command1"
                                           << "Text1"
                                           << "forms/Gone.frm"
                                           << "forms";
        // Neither "a" nor "b" exists, so the search climbs from forms/a/b past forms/a to "forms",
        // the first folder that is there.
        QTest::newRow("missing folders") << "Command1"
                                         << "Text1"
                                         << "forms/a/b/Main.frm"
                                         << "forms";
        // When the text names an existing folder, the dialog opens in that folder and not in its
        // parent.
        QTest::newRow("a folder") << "Command4"
                                  << "Text3"
                                  << "forms"
                                  << "forms";
        QTest::newRow("workbook") << "Command4"
                                  << "Text3"
                                  << "out/book.xls"
                                  << "out";
        // An empty field gives no place to start from, and the dialog must be handed an empty
        // folder.
        QTest::newRow("empty field") << "Command4"
                                     << "Text3"
                                     << ""
                                     << "";
    }

    void eachDialogOpensWhereItsFieldPoints() {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, folder);
        TemporaryFolder root;
        // Writing the two files is what makes the folders "forms" and "out" exist; their contents
        // do not matter here.
        root.write("forms/Main.frm", "");
        root.write("out/old.xls", "");
        Window w;
        // Command1 is disabled in text mode, so every row runs in spreadsheet mode to have both
        // browse buttons at work.
        w.click("Option4");
        // An empty text is passed on as empty. Joined to the root like the others it would become
        // a path, and the empty-field row would test something else.
        w.text(qPrintable(field))
            ->setText(typed.isEmpty() ? QString() : QString::fromStdString(root / typed.toStdString()));
        w.click(qPrintable(button));
        QCOMPARE(w.dialogs.uses.size(), std::size_t(1));
        QCOMPARE(w.dialogs.uses[0].folder, folder.isEmpty() ? std::string() : root / folder.toStdString());
    }

    // The first half goes to spreadsheet mode and back: the dialog then offers "*.txt" instead of
    // "/out/list", and cancelling puts that pattern in the box. The second half stops after one
    // switch, where the box still holds the old text while the dialog already has the new mode's
    // pattern.
    void aModeSwitchMakesTheOutputDialogForgetItsNameButKeepsTheBox() {
        Window w;
        w.dialogs.answer("/out/list");
        w.click("Command4");
        w.click("Option4");
        w.click("Option3");
        w.click("Command4"); // cancelled
        QCOMPARE(w.dialogs.uses.back().fileName, "*.txt");
        QCOMPARE(w.text("Text3")->text(), "*.txt");

        w.dialogs.answer("/out/list");
        w.click("Command4");
        w.click("Option4");
        // The switch does not rewrite the suffix: the box keeps a .txt name in spreadsheet mode
        // until the user browses or types.
        QCOMPARE(w.text("Text3")->text(), "/out/list.txt");
        QCOMPARE(w.window.outputDialog().fileName(), "*.xls");
    }

    void formBrowseWorksInSpreadsheetModeOnlyAndTakesTheNameUnchanged() {
        Window w;
        w.click("Command1");
        QVERIFY(w.dialogs.uses.empty()); // disabled in text mode
        QCOMPARE(w.text("Text1")->text(), "");

        w.click("Option4");
        w.click("Command1"); // cancelled at its first use
        QCOMPARE(w.text("Text1")->text(), "*.frm");
        // The filter is "*.frm", yet the answer has no such ending. Unlike the output dialog, this
        // one must add no suffix.
        w.dialogs.answer("/forms/readme");
        w.click("Command1");
        QCOMPARE(w.text("Text1")->text(), "/forms/readme");
        w.click("Command1"); // cancelled again: the name chosen before comes back
        QCOMPARE(w.text("Text1")->text(), "/forms/readme");

        // Four clicks on Command1 but three uses: the first click, made in text mode, must not
        // open a dialog.
        QCOMPARE(w.dialogs.uses.size(), std::size_t(3));
        for (const auto& use : w.dialogs.uses) {
            QVERIFY(use.kind == DialogKind::Open);
            QCOMPARE(use.filter, "*.frm");
        }
        QCOMPARE(w.dialogs.uses[0].fileName, "*.frm");
        QCOMPARE(w.dialogs.uses[2].fileName, "/forms/readme");
        // A mode switch leaves the form-file dialog alone.
        w.click("Option3");
        QCOMPARE(w.window.formDialog().fileName(), "/forms/readme");
    }

    void resetPutsBackTheWidthsAndNothingElse() {
        Window w;
        w.click("Option4");
        // The order matters: entry i here is compared with entry i of the expected list below.
        const char* widths[] = {"Text4", "Text5", "Text6", "Text7", "Text8", "Text9"};
        // "1" differs from all six default widths, so a box that Reset passes over shows up in the
        // comparison.
        for (const char* width : widths)
            w.text(width)->setText("1");
        w.text("Text1")->setText("/forms/Main.frm");
        w.text("Text3")->setText("/out/book.xls");
        // The check box, the option and both file names are changed from outside before the reset,
        // so that a reset reaching too far would be noticed.
        w.get<QCheckBox>("Check1")->setChecked(false);
        w.click("Option2");
        w.click("Command5");
        const QStringList expected = {"10", "17.71", "31.29", "28.29", "13", "28"};
        for (int column = 0; column < 6; ++column)
            QCOMPARE(w.text(widths[column])->text(), expected[column]);
        QCOMPARE(w.text("Text1")->text(), "/forms/Main.frm");
        QCOMPARE(w.text("Text3")->text(), "/out/book.xls");
        QVERIFY(!w.get<QCheckBox>("Check1")->isChecked());
        QVERIFY(w.get<QRadioButton>("Option2")->isChecked());
        QCOMPARE(w.status(), "...Idle");
    }

    void exitAsksForTheProgramToEnd() {
        Window w;
        // The spy counts only what is emitted after it was made, so it has to exist before the
        // click.
        QSignalSpy exits(&w.window, &frmZelnor::exitRequested);
        w.click("Command3");
        QCOMPARE(exits.count(), 1);
    }

    void startInTextModeListsTheFolderShowingEachFileWhileItIsRead() {
        TemporaryFolder folder;
        const std::string form = folder.write("forms/Main.frm", kMainForm);
        folder.write("forms/below/Other.frm", kMainForm);
        Window w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // Every status text the run sets, as it sets it, on its own thread.
        QStringList statuses;
        // A direct connection runs the lambda on the thread that emits the signal, at that moment;
        // a queued one would wait for the window's event loop. The lambda appends without a lock,
        // so the list may be read only once the run has ended.
        QObject::connect(
            &w.window, &frmZelnor::runStatusSet, &w.window, [&](const QString& text) { statuses << text; },
            Qt::DirectConnection);
        w.text("Text1")->setText(QString::fromStdString(folder / "forms"));
        w.text("Text3")->setText(QString::fromStdString(folder / "list.txt"));
        // Unticked, the run stays in "forms" itself: forms/below/Other.frm is not read, and only
        // the three controls of Main.frm are counted.
        w.get<QCheckBox>("Check4")->setChecked(false);
        w.click("Command2");

        QCOMPARE(zelnor::test::readFile(folder / "list.txt"), std::string(kMainRecords));
        QCOMPARE(w.status(), "...Finished - Control's processed: 3");
        // The inner parentheses are needed: without them the macro would take the commas between
        // the braces as separating its own arguments. The leading empty text shows that the status
        // line is cleared before the first file.
        QCOMPARE(statuses, (QStringList{"", "...Busy: " + QString::fromStdString(form),
                                        "...Finished - Control's processed: 3"}));
        QVERIFY(w.messages.texts.empty());
        QVERIFY(!showsBusyPointer(w.window));
        // The window keeps the run's file list.
        QCOMPARE(w.window.listState().FileList.size(), std::size_t(3));
        // The list holds two entries more than the form files found, and the first path stands at
        // index 1: one file gives size 3, the two files of the next run give 4.
        QCOMPARE(w.window.listState().FileList[1], form);

        // Ticked again, the next run reads the folder below as well.
        w.get<QCheckBox>("Check4")->setChecked(true);
        w.click("Command2");
        // Three controls from each of the two files. The count starts again with every run;
        // carried over from the first run it would be 9.
        QCOMPARE(w.status(), "...Finished - Control's processed: 6");
        QCOMPARE(w.window.listState().FileList.size(), std::size_t(4));
    }

    // The message box is what takes input during the run: it shows the normal pointer, and the busy
    // one comes back under it while the run goes on.
    void startWithNoFormFileShowsTheMessageWithTheNormalPointerWhileTheRunWaits() {
        TemporaryFolder folder;
        folder.write("empty/readme.txt", "no forms here");
        Window w;
        bool normalPointerOverMessage = false;
        bool busyUnderMessage = false;
        // This runs while the message is being shown. The findings go into flags because a failing
        // QVERIFY returns only from the function it stands in, which here would be the lambda and
        // not the test.
        w.messages.onShow = [&](const std::string&) {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            normalPointerOverMessage =
                w.window.isRunning() && cursor != nullptr && cursor->shape() == Qt::ArrowCursor;
            // Override pointers form a stack. Taking the top one off uncovers the one below for
            // the check, and setting the arrow again leaves the stack as deep as it was found.
            QGuiApplication::restoreOverrideCursor();
            // What stands under it is the run's busy pointer.
            busyUnderMessage = showsBusyPointer(w.window);
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
        };
        w.text("Text1")->setText(QString::fromStdString(folder / "empty"));
        w.text("Text3")->setText(QString::fromStdString(folder / "list.txt"));
        w.click("Command2");
        // The slash binds tighter than the plus, so the path is joined first and then put into the
        // message.
        QCOMPARE(w.messages.texts,
                 std::vector<std::string>{"There are no valid *.frm files in this folder (" +
                                          folder / "empty" + ")"});
        QVERIFY(normalPointerOverMessage);
        QVERIFY(busyUnderMessage);
        QVERIFY(!showsBusyPointer(w.window));
        QCOMPARE(w.status(), "...Finished - Control's processed: 0");
        // Finding no form is not an error: the run ends as finished with 0 controls, and the
        // output exists but is empty.
        QCOMPARE(zelnor::test::readFile(folder / "list.txt"), "");
    }

    // An empty Forms Folder would be the root folder, walked to its end.
    void startWithAnEmptyFormsFolderEndsAtOnceNamingTheField() {
        TemporaryFolder folder;
        // The output already holds text, so a run that opened it for writing before checking the
        // folder field would be caught by the comparison below.
        const std::string output = folder.write("list.txt", "kept");
        Window w;
        w.text("Text3")->setText(QString::fromStdString(output));
        w.click("Command2");
        QCOMPARE(w.messages.texts,
                 std::vector<std::string>{"Error 52: Bad file name or number (Forms Folder is empty)"});
        QCOMPARE(w.status(), "...Stopped by an error - Control's processed: 0");
        QCOMPARE(zelnor::test::readFile(output), "kept");
        // Two blank entries are the list without a single path in it.
        QCOMPARE(w.window.listState().FileList, (std::vector<std::string>{"", ""}));
    }

    // The same two boxes carry different names by mode: Text1 is "Forms Folder" or "Form File",
    // Text3 is "Text Filename" or "Excell Filename". The marker <folder> stands for the temporary
    // path, which is known only once the test body runs.
    void errorTextsNameTheFieldOrTheFolder_data() {
        QTest::addColumn<bool>("spreadsheet");
        QTest::addColumn<QString>("text1");
        QTest::addColumn<QString>("text3");
        QTest::addColumn<QString>("message");
        QTest::newRow("text, no output name") << false << "forms"
                                              << ""
                                              << "Error 52: Bad file name or number (Text Filename is empty)";
        QTest::newRow("text, no form file in the folder")
            << false << "empty"
            << "list.txt"
            << "There are no valid *.frm files in this folder (<folder>/empty)";
        QTest::newRow("spreadsheet, no form file name")
            << true << ""
            << "book.xls"
            << "Error 52: Bad file name or number (Form File is empty)";
        QTest::newRow("spreadsheet, no workbook name")
            << true << "forms/Main.frm"
            << ""
            << "Error 52: Bad file name or number (Excell Filename is empty)";
    }

    void errorTextsNameTheFieldOrTheFolder() {
        QFETCH(bool, spreadsheet);
        QFETCH(QString, text1);
        QFETCH(QString, text3);
        QFETCH(QString, message);
        TemporaryFolder folder;
        folder.write("forms/Main.frm", kMainForm);
        std::filesystem::create_directories(folder.path() / "empty");
        // An empty name must stay empty. Joined to the folder it would become a real path, and the
        // message about an empty field would never appear.
        const auto inFolder = [&](const QString& name) {
            return name.isEmpty() ? name : QString::fromStdString(folder / name.toStdString());
        };
        Window w;
        if (spreadsheet)
            w.click("Option4");
        w.text("Text1")->setText(inFolder(text1));
        w.text("Text3")->setText(inFolder(text3));
        w.click("Command2");
        // Messages without the marker pass through unchanged.
        message.replace("<folder>", QString::fromStdString(folder.path().string()));
        QCOMPARE(w.messages.texts, std::vector<std::string>{message.toStdString()});
        QVERIFY(!std::filesystem::exists(folder / "book.xls"));
    }

    // Three runs share one window: an output folder that does not exist, a form file that is cut
    // short, and a good folder. Each must leave the window ready for the next.
    void anErrorRunIsShownAndTheNextRunSucceeds() {
        TemporaryFolder folder;
        folder.write("forms/Main.frm", kMainForm);
        Window w;
        w.text("Text1")->setText(QString::fromStdString(folder / "forms"));
        w.text("Text3")->setText(QString::fromStdString(folder / "no such folder/list.txt"));
        w.click("Command2");
        // The size is checked first because a failing QCOMPARE leaves the test, so the entry is
        // read only when it exists.
        QCOMPARE(w.messages.texts.size(), std::size_t(1));
        QVERIFY2(QString::fromStdString(w.messages.texts[0]).startsWith("Error 76: Path not found"),
                 w.messages.texts[0].c_str());
        QVERIFY(!showsBusyPointer(w.window));
        QVERIFY(!w.status().startsWith("...Finished"));
        QVERIFY(w.get<QPushButton>("Command2")->isEnabled());

        // A form file that ends before its end line: the error names it.
        folder.write("broken/Cut.frm", "Begin VB.Form frmCut \r\n   Caption         =   \"Cut\"\r\n");
        w.text("Text1")->setText(QString::fromStdString(folder / "broken"));
        w.text("Text3")->setText(QString::fromStdString(folder / "list.txt"));
        w.click("Command2");
        // Messages pile up over the runs of a window, so the second error is entry 1; the count
        // staying at 2 further down shows that the good run added none.
        QCOMPARE(w.messages.texts.size(), std::size_t(2));
        QVERIFY2(QString::fromStdString(w.messages.texts[1]).startsWith("Error 62: Input past end of file"),
                 w.messages.texts[1].c_str());
        QVERIFY(!showsBusyPointer(w.window));

        w.text("Text1")->setText(QString::fromStdString(folder / "forms"));
        w.click("Command2");
        QCOMPARE(w.messages.texts.size(), std::size_t(2));
        QCOMPARE(w.status(), "...Finished - Control's processed: 3");
        // Text3 was not changed after the failed run, so both runs write the same file. An exact
        // match shows that nothing of the failed run is left in it.
        QCOMPARE(zelnor::test::readFile(folder / "list.txt"), std::string(kMainRecords));
    }
};

// Supplies the main function that creates the application and runs the test slots; the moc include
// after it has to follow the class, whose definition it needs.
QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
