// How zelnor starts: what its command line asks for, what it does without a display, and the form
// file or folder it is given put into the window.
#include "app/frm_zelnor.h"
#include "app/window_start.h"
#include "tests/app/window_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/temporary_folder.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using zelnor::app::readWindowArguments;
using zelnor::app::WindowStart;
using Action = WindowStart::Action;

// Starting is tested at three levels: the argument reader called directly, the window program run
// as a process of its own through env, and a window given its input by openInput.
class StartTest : public QObject {
    Q_OBJECT

private slots:
    void readsTheCommandLineBeforeQtStarts() {
        // The folder is a real one because the reader tells a folder from other names. A name
        // ending in .frm needs no such file, as the "Missing.FRM" row shows, whose capitals also
        // count as the ending.
        zelnor::test::TemporaryFolder folder;
        folder.write("forms/Main.frm", zelnor::test::kOneLabelForm);
        const std::string forms = folder / "forms";
        // An `input` of nullopt means that no path was given, and an empty `error` that nothing
        // was wrong.
        struct Case {
            std::vector<std::string> arguments;
            Action action;
            std::optional<std::string> input;
            std::string error;
        };
        // Options meant for Qt are passed over with their values: in "-platform offscreen
        // -style=Fusion --reverse forms" the folder is the one input left. "-display" as the last
        // word lacks its value and is an error. After "--" a word starting with a dash is a name,
        // so "-odd.frm" is accepted.
        const Case cases[] = {
            {{}, Action::OpenWindow, std::nullopt, ""},
            {{"--version"}, Action::PrintVersion, std::nullopt, ""},
            {{"-h"}, Action::PrintHelp, std::nullopt, ""},
            {{forms}, Action::OpenWindow, forms, ""},
            {{forms + "/Main.frm"}, Action::OpenWindow, forms + "/Main.frm", ""},
            // Not there yet: the run names a missing form file, as it does for a typed one.
            {{"Missing.FRM"}, Action::OpenWindow, "Missing.FRM", ""},
            {{"-platform", "offscreen", "-style=Fusion", "--reverse", forms}, Action::OpenWindow, forms, ""},
            {{"--", "-odd.frm"}, Action::OpenWindow, "-odd.frm", ""},
            {{"--bogus"},
             Action::UsageError,
             std::nullopt,
             "zelnor: unknown option: --bogus (see zelnor --help)"},
            {{"-x", forms},
             Action::UsageError,
             std::nullopt,
             "zelnor: unknown option: -x (see zelnor --help)"},
            {{"-display"}, Action::UsageError, std::nullopt, "zelnor: option -display needs a value"},
            {{"notes.txt"},
             Action::UsageError,
             std::nullopt,
             "zelnor: neither a folder nor a form file (.frm): notes.txt"},
            {{forms, forms},
             Action::UsageError,
             std::nullopt,
             "zelnor: one form file or folder only: " + forms},
        };
        // The action is compared first: when a row fails, the test ends there with the difference
        // in action rather than one that follows from it.
        for (const Case& test : cases) {
            const WindowStart start = readWindowArguments(test.arguments);
            QCOMPARE(start.action, test.action);
            QCOMPARE(start.input, test.input);
            QCOMPARE(start.error, test.error);
        }
    }

    void withoutADisplaySaysSoInOneLineAndExits1() {
        // The X11 platform with no display named, and with one that no server answers.
        const std::vector<std::vector<std::string>> environments{
            {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"},
            {"-u", "WAYLAND_DISPLAY", "DISPLAY=:9876", "QT_QPA_PLATFORM=xcb"},
            {"-u", "DISPLAY", "WAYLAND_DISPLAY=zelnor-none", "QT_QPA_PLATFORM=wayland;xcb"},
        };
        // Each list is copied because the program's path is added to it. env takes "-u NAME" as a
        // variable to remove and "NAME=value" as one to set, so the display of the session running
        // the test does not reach the program.
        for (auto arguments : environments) {
            // The path must come last: env runs the first word that is neither an option nor an
            // assignment.
            arguments.push_back(ZELNOR_WINDOW_PATH);
            const auto run = zelnor::test::runProgram("/usr/bin/env", arguments);
            QCOMPARE(run.exitStatus, 1);
            // The whole error output is compared, so a further line from Qt about its platform
            // plugins would fail the test.
            QCOMPARE(run.standardError, "zelnor: cannot open a display; zelnor-cli works without one\n");
            QCOMPARE(run.standardOutput, "");
        }
    }

    void anUnknownOptionIsNamedAndExits2EvenWithoutADisplay() {
        // The same lack of a display as above, yet the status is 2 and not 1: the arguments are
        // judged before a display is needed.
        const auto run = zelnor::test::runProgram(
            "/usr/bin/env", {"-u", "DISPLAY", "QT_QPA_PLATFORM=xcb", ZELNOR_WINDOW_PATH, "--bogus"});
        QCOMPARE(run.exitStatus, 2);
        QCOMPARE(run.standardError, "zelnor: unknown option: --bogus (see zelnor --help)\n");
    }

    void aFolderOpensTextModeAndAFormFileSpreadsheetMode() {
        zelnor::test::TemporaryFolder folder;
        const std::string form = folder.write("Main.frm", zelnor::test::kOneLabelForm);
        const QString path = QString::fromStdString(folder.path().string());
        {
            // Each case has a window of its own, so the second does not start from the mode or the
            // texts the first one left.
            zelnor::test::Window window;
            window.window.openInput(path);
            QVERIFY(window.get<QRadioButton>("Option3")->isChecked());
            QCOMPARE(window.get<QLabel>("lblFolder")->text(), "Forms Folder:");
            QCOMPARE(window.text("Text1")->text(), path);
        }
        {
            zelnor::test::Window window;
            window.window.openInput(QString::fromStdString(form));
            // A new window starts with Option3 on, so this mode can only come from openInput.
            QVERIFY(window.get<QRadioButton>("Option4")->isChecked());
            QCOMPARE(window.get<QLabel>("lblFolder")->text(), "Form File:");
            QCOMPARE(window.text("Text1")->text(), QString::fromStdString(form));
            // Opening a form file fills in the input only; the output name stays for the user to
            // give.
            QCOMPARE(window.text("Text3")->text(), "");
        }
    }
};

QTEST_MAIN(StartTest)
#include "start_test.moc"
