// Faults met from outside, through the window: each run ends the way it should, its message box
// says which file failed and why, nothing written before the fault is lost, the pointer comes back,
// and the next run of the same window succeeds.
#include "app/frm_zelnor.h"
#include "app/signal_stop.h"
#include "app/zelnor_look.h"
#include "tests/app/window_fixture.h"
#include "tests/support/big_forms.h"
#include "tests/support/control_character_names.h"
#include "tests/support/run_program.h"
#include "tests/support/temporary_folder.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using zelnor::test::readFile;
using zelnor::test::showsBusyPointer;
using zelnor::test::TemporaryFolder;
using zelnor::test::Window;

namespace fs = std::filesystem;

namespace {

const std::string kForm = "VERSION 5.00\r\n"
                          "Begin VB.Form frmMain\r\n"
                          "   Begin VB.Label A\r\n"
                          "   End\r\n"
                          "End\r\n"
                          "Attribute VB_Name = \"frmMain\"\r\n";

// What a run is given and what it must end with.
struct Run {
    std::string text1{};
    std::string text3{};
    // The message box's text begins so.
    std::string message{};
    // The status line begins so.
    std::string status = "...Stopped by an error";
    // The output as the run must leave it, when that is known.
    std::optional<std::string> output{};
    // No output may be left at all.
    bool noOutput = false;
    // Whatever must stay in place while the run runs.
    std::shared_ptr<void> held{};
    // Further text boxes the run is given, by name.
    std::vector<std::pair<const char*, std::string>> boxes{};
};

struct FaultCase {
    const char* name;
    bool spreadsheet;
    // A permission fault, which root does not meet.
    bool permission;
    // Sets the fault up in `folder`; nothing when this system cannot.
    std::optional<Run> (*arrange)(const TemporaryFolder& folder);
};

constexpr char kFaultTest[] = "eachFaultIsShownNamingTheFileAndTheNextRunSucceeds";

// Root reads and writes whatever the permission bits say: under root a permission case runs in a
// copy of this program started as an unprivileged user. Its report, or nothing when that cannot be
// arranged.
std::optional<std::string> runAsNobody(const char* row) {
    TemporaryFolder reports;
    fs::permissions(reports.path(), fs::perms::all);
    const std::string report = reports / "report.txt";
    const auto run =
        zelnor::test::runProgramUnprivileged(QCoreApplication::applicationFilePath().toStdString(),
                                             {std::string(kFaultTest) + ":" + row, "-o", report + ",txt"});
    if (!run)
        return std::nullopt;
    const std::string output = readFile(report) + run->standardError;
    return run->exitStatus == 0 ? output : "failed: " + output;
}

// A control block's record waits for the next block start: a form file that fails after the form's
// own block has begun leaves the records of the files read before it.
std::optional<Run> textRunOver(const TemporaryFolder& folder, const std::string& broken,
                               const std::string& message) {
    // The walk takes the folders in the system's order: the form before the broken one is written
    // only when it is read first.
    const bool firstIsReadFirst = fs::directory_iterator(folder.path() / "forms")->path().filename() == "A";
    return Run{.text1 = folder / "forms",
               .text3 = folder / "out.txt",
               .message = message + " (" + broken,
               .output = firstIsReadFirst ? "0~Main~frmMain~0~0~0~0~Table~Field~None~0~0\r\n" : ""};
}

std::string withForms(const TemporaryFolder& folder) {
    folder.write("forms/A/First.frm", kForm);
    fs::create_directories(folder.path() / "forms/B");
    return folder / "forms/B/Broken.frm";
}

const FaultCase kCases[] = {
    {"form file that is a link to nothing", false, false,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         const auto broken = withForms(folder);
         fs::create_symlink("Gone.frm", broken);
         return textRunOver(folder, broken, "Error 53: File not found");
     }},
    {"form file that fails to read", false, false,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         if (!fs::exists("/proc/self/mem"))
             return std::nullopt;
         const auto broken = withForms(folder);
         fs::create_symlink("/proc/self/mem", broken);
         return textRunOver(folder, broken, "Error 57: Device I/O error");
     }},
    {"form file without read permission", false, true,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         const auto broken = withForms(folder);
         folder.write("forms/B/Broken.frm", kForm);
         fs::permissions(broken, fs::perms::none);
         return textRunOver(folder, broken, "Error 70: Permission denied");
     }},
    // A mistyped folder costs nothing: the listing already there stays, and none is made.
    {"folder missing", false, false,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         return Run{.text1 = folder / "no such folder",
                    .text3 = folder.write("out.txt", "earlier records\r\n"),
                    .message =
                        "There are no valid *.frm files in this folder (" + folder / "no such folder" + ")",
                    .status = "...Finished - Control's processed: 0",
                    .output = "earlier records\r\n"};
     }},
    {"folder that is a file", false, false,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         return Run{.text1 = folder.write("a file", kForm),
                    .text3 = folder / "out.txt",
                    .message = "There are no valid *.frm files in this folder (" + folder / "a file" + ")",
                    .status = "...Finished - Control's processed: 0",
                    .noOutput = true};
     }},
    {"output folder missing", false, false,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         folder.write("forms/Main.frm", kForm);
         const auto output = folder / "missing/out.txt";
         return Run{.text1 = folder / "forms",
                    .text3 = output,
                    .message = "Error 76: Path not found (" + output + ")"};
     }},
    {"output a folder", false, false,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         folder.write("forms/Main.frm", kForm);
         fs::create_directories(folder.path() / "a folder");
         return Run{.text1 = folder / "forms",
                    .text3 = folder / "a folder",
                    .message = "Error 75: Path/File access error (" + folder / "a folder" + ")"};
     }},
    {"output on a full disk", false, false,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         if (!fs::exists("/dev/full"))
             return std::nullopt;
         folder.write("forms/Main.frm", kForm);
         return Run{
             .text1 = folder / "forms", .text3 = "/dev/full", .message = "Error 61: Disk full (/dev/full)"};
     }},
    {"more than 32767 controls", false, false,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         const auto path = folder.write("forms/Big.frm", zelnor::test::formOfLabels(32767));
         // Line 1 opens the form, label i begins on line 2i: label 32,767 is the 32,768th block,
         // and the records of the 32,767 before it are kept.
         std::string kept;
         kept += "0~Big~frmBig~0~0~0~0~Table~Field~None~0~0\r\n";
         for (int i = 1; i <= 32766; ++i)
             kept += std::to_string(i) + "~Big~L" + std::to_string(i) + "~0~0~0~0~Table~Field~None~0~0\r\n";
         return Run{.text1 = folder / "forms",
                    .text3 = folder / "out.txt",
                    .message = "Error 6: Overflow (" + path + ", line 65534)",
                    .output = kept};
     }},
    {"32768 form files", false, false,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         for (int i = 1; i <= 32767; ++i)
             folder.write("forms/many/F" + std::to_string(i) + ".frm", "Begin VB.Form frmF\r\nEnd\r\n");
         folder.write("forms/one/Last.frm", "Begin VB.Form frmLast\r\nEnd\r\n");
         // Whichever folder the system lists first keeps its files; the other one meets the
         // overflow, and the run goes on with the files counted.
         const bool manyFirst = fs::directory_iterator(folder.path() / "forms")->path().filename() == "many";
         return Run{.text1 = folder / "forms",
                    .text3 = folder / "out.txt",
                    .message = "Error 6: Overflow In ListFiles (" +
                               folder / (manyFirst ? "forms/one" : "forms/many") + ")",
                    .status = "...Finished - Control's processed: " + std::string(manyFirst ? "32767" : "1") +
                              " (incomplete: 1 folder not fully listed)"};
     }},
    {"output that is a form file", false, false,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         const auto form = folder.write("forms/Main.frm", kForm);
         return Run{.text1 = folder / "forms",
                    .text3 = form,
                    .message = "Error 75: Path/File access error: the output is one of the form files (" +
                               form + ")",
                    .output = kForm};
     }},
    {"output in use by another run", false, false,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         folder.write("forms/Main.frm", kForm);
         const auto output = folder.write("out.txt", "records of the other run\r\n");
         auto other = std::make_shared<int>(open(output.c_str(), O_WRONLY));
         if (*other < 0 || flock(*other, LOCK_EX) != 0)
             return std::nullopt;
         return Run{.text1 = folder / "forms",
                    .text3 = output,
                    .message =
                        "Error 70: Permission denied: the output is in use by another run (" + output + ")",
                    .output = "records of the other run\r\n",
                    .held = std::shared_ptr<void>(other.get(), [other](void*) { close(*other); })};
     }},
    {"workbook that is the form file", true, false,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         const auto form = folder.write("Main.frm", kForm);
         return Run{.text1 = form,
                    .text3 = form,
                    .message = "Error 75: Path/File access error: the output is one of the form files (" +
                               form + ")",
                    .output = kForm};
     }},
    {"a FIFO named .frm is passed over", false, false,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         fs::create_directories(folder.path() / "forms");
         if (mkfifo((folder / "forms/Waiting.frm").c_str(), 0644) != 0)
             return std::nullopt;
         return Run{.text1 = folder / "forms",
                    .text3 = folder / "out.txt",
                    .message = "There are no valid *.frm files in this folder",
                    .status = "...Finished - Control's processed: 0",
                    .output = ""};
     }},
    {"folder without read permission", false, true,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         const auto locked = withForms(folder);
         folder.write("forms/B/Hidden.frm", kForm);
         for (const char* name : {"forms", "forms/A"})
             fs::permissions(folder.path() / name, fs::perms::all);
         fs::permissions(folder.path() / "forms/B", fs::perms::owner_exec | fs::perms::others_exec);
         return Run{.text1 = folder / "forms",
                    .text3 = folder / "out.txt",
                    .message = "Error 70: Permission denied In ListFiles (" + folder / "forms/B" + ")",
                    .status = "...Finished - Control's processed: 2 (incomplete: 1 folder not fully listed)",
                    .output = "0~Main~frmMain~0~0~0~0~Table~Field~None~0~0\r\n"
                              "1~Main~A~0~0~0~0~Table~Field~None~0~0\r\n"};
     }},
    {"output cut short by a full disk", false, false,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         const int labels = 4000;
         folder.write("forms/Big.frm", zelnor::test::formOfLabels(labels));
         // The records as the run writes them, cut back to the last whole one within the limit.
         constexpr std::size_t kLimit = 100000;
         std::string records = "0~Big~frmBig~0~0~0~0~Table~Field~None~0~0\r\n";
         for (int i = 1; i <= labels; ++i)
             records +=
                 std::to_string(i) + "~Big~L" + std::to_string(i) + "~0~0~0~0~Table~Field~None~0~0\r\n";
         records.resize(records.rfind('\n', kLimit - 1) + 1);
         // The size limit stands for the full disk; its signal ignored, the write fails as there.
         struct rlimit earlier {};
         getrlimit(RLIMIT_FSIZE, &earlier);
         const struct rlimit limit { kLimit, earlier.rlim_max };
         const auto earlierAction = signal(SIGXFSZ, SIG_IGN);
         if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
             return std::nullopt;
         const auto output = folder / "out.txt";
         return Run{.text1 = folder / "forms",
                    .text3 = output,
                    .message = "Error 61: Disk full: the file-size limit was reached (" + output + ")",
                    .output = records,
                    .held = std::shared_ptr<void>(nullptr, [earlier, earlierAction](void*) {
                        setrlimit(RLIMIT_FSIZE, &earlier);
                        signal(SIGXFSZ, earlierAction);
                    })};
     }},
    {"form file that is a FIFO", true, false,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         const auto form = folder / "Waiting.frm";
         if (mkfifo(form.c_str(), 0644) != 0)
             return std::nullopt;
         return Run{.text1 = form,
                    .text3 = folder / "out.xls",
                    .message =
                        "Error 75: Path/File access error: the form file is a FIFO, not a regular file (" +
                        form + ")",
                    .noOutput = true};
     }},
    {"form file that is a link to /dev/zero", true, false,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         const auto form = folder / "Endless.frm";
         fs::create_symlink("/dev/zero", form);
         return Run{.text1 = form,
                    .text3 = folder / "out.xls",
                    .message = "Error 75: Path/File access error: the form file is a character device, not a "
                               "regular file (" +
                               form + ")",
                    .noOutput = true};
     }},
    {"form file missing", true, false,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         const auto form = folder / "Gone.frm";
         return Run{.text1 = form,
                    .text3 = folder / "out.xls",
                    .message = "Error 53: File not found (" + form + ")",
                    .noOutput = true};
     }},
    {"worksheet past row 32767", true, false,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         // The heading takes row 1, the form row 2: control i takes row i + 2.
         const auto path = folder.write("Big.frm", zelnor::test::formFileOfLabels(32766));
         return Run{.text1 = path,
                    .text3 = folder / "Big.xls",
                    .message = "Error 6: Overflow (" + path,
                    .noOutput = true};
     }},
    {"width that is no number", true, false,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         return Run{.text1 = folder.write("Main.frm", kForm),
                    .text3 = folder / "Widths.xls",
                    .message = "Error 1004: Unable to set the ColumnWidth property of column 6 to \"abc\"",
                    .noOutput = true,
                    .boxes = {{"Text9", "abc"}}};
     }},
    {"workbook name that is a FIFO", true, false,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         const auto target = folder / "Fifo.xls";
         if (::mkfifo(target.c_str(), 0666) != 0)
             return std::nullopt;
         return Run{.text1 = folder.write("Main.frm", kForm),
                    .text3 = target,
                    .message =
                        "Error 1004: Unable to save the workbook: Path/File access error: the target is a "
                        "FIFO, not a file (" +
                        target + ")"};
     }},
    {"workbook in a read-only folder", true, true,
     [](const TemporaryFolder& folder) -> std::optional<Run> {
         const auto form = folder.write("Main.frm", kForm);
         const std::string earlier("earlier workbook \0\x01 bytes", 26);
         const auto workbook = folder.write("locked/Kept.xlsx", earlier);
         fs::permissions(folder.path() / "locked", fs::perms::owner_write, fs::perm_options::remove);
         return Run{.text1 = form,
                    .text3 = workbook,
                    .message =
                        "Error 1004: Unable to save the workbook: Permission denied (" + workbook + ")",
                    .output = earlier};
     }},
};

// The argument that makes this program the window of a save that the test then stops: it takes the
// form and the workbook, starts the save as the Start button does, and waits as the program does.
constexpr char kStoppedSave[] = "--stopped-save";

int runWindowForAStoppedSave(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Zelnor");
    zelnor::app::applyZelnorLook();
    Window w;
    const zelnor::app::SignalStop signalStop(w.window);
    w.window.show();
    w.click("Option4");
    w.text("Text1")->setText(QString::fromLocal8Bit(argv[2]));
    w.text("Text3")->setText(QString::fromLocal8Bit(argv[3]));
    w.get<QAbstractButton>("Command2")->click();
    return QApplication::exec();
}

std::vector<std::string> temporaryEntriesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".zelnor-"))
            names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

class FaultsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QApplication::setApplicationName("Zelnor");
        zelnor::app::applyZelnorLook();
    }

    // The function's name is kFaultTest.
    void eachFaultIsShownNamingTheFileAndTheNextRunSucceeds_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kCases)); ++i)
            QTest::newRow(kCases[i].name) << i;
    }

    void eachFaultIsShownNamingTheFileAndTheNextRunSucceeds() {
        QFETCH(int, index);
        const FaultCase& c = kCases[index];
        if (c.permission && geteuid() == 0) {
            const auto output = runAsNobody(c.name);
            if (!output)
                QSKIP("running as root without a way to run as another user");
            QVERIFY2(output->find(std::string("PASS   : FaultsTest::") + kFaultTest + "(" + c.name + ")") !=
                         std::string::npos,
                     output->c_str());
            return;
        }
        TemporaryFolder folder;
        const auto run = c.arrange(folder);
        if (!run)
            QSKIP("this system cannot set the fault up");

        Window w;
        w.get<QCheckBox>("Check4")->setChecked(true);
        if (c.spreadsheet)
            w.click("Option4");
        w.text("Text1")->setText(QString::fromStdString(run->text1));
        w.text("Text3")->setText(QString::fromStdString(run->text3));
        std::vector<std::pair<const char*, QString>> before;
        for (const auto& [box, text] : run->boxes) {
            before.emplace_back(box, w.text(box)->text());
            w.text(box)->setText(QString::fromStdString(text));
        }
        w.click("Command2");
        for (const auto& [box, text] : before)
            w.text(box)->setText(text);

        QCOMPARE(w.messages.texts.size(), std::size_t(1));
        QVERIFY2(w.messages.texts[0].starts_with(run->message), w.messages.texts[0].c_str());
        QVERIFY2(w.status().startsWith(QString::fromStdString(run->status)), qPrintable(w.status()));
        QVERIFY(!showsBusyPointer(w.window));
        if (run->output)
            QCOMPARE(readFile(run->text3), *run->output);
        if (run->noOutput)
            QVERIFY2(!fs::exists(run->text3), run->text3.c_str());
        fs::permissions(folder.path(), fs::perms::owner_all, fs::perm_options::add);

        // The same window takes the next run.
        QVERIFY(w.get<QPushButton>("Command2")->isEnabled());
        const auto good = folder.write("good/Main.frm", kForm);
        w.text("Text1")->setText(QString::fromStdString(c.spreadsheet ? good : folder / "good"));
        w.text("Text3")->setText(QString::fromStdString(folder / (c.spreadsheet ? "good.xls" : "good.txt")));
        w.click("Command2");
        if (c.spreadsheet) {
            QCOMPARE(w.messages.texts.back(), "Done!");
            QVERIFY(fs::file_size(folder / "good.xls") > 0);
        } else {
            QCOMPARE(w.status(), "...Finished - Control's processed: 2");
            QCOMPARE(w.messages.texts.size(), std::size_t(1));
        }
    }

    // A file name or a caption holding control characters is shown escaped in the status line and
    // the message boxes, as the command line shows it; the records keep its bytes.
    void controlCharactersOfNamesAreShownEscaped_data() {
        QTest::addColumn<int>("index");
        const auto& names = zelnor::test::controlCharacterNames();
        for (int i = 0; i < int(names.size()); ++i)
            QTest::newRow(names[i].what) << i;
    }

    void controlCharactersOfNamesAreShownEscaped() {
        QFETCH(int, index);
        const auto& c = zelnor::test::controlCharacterNames()[std::size_t(index)];
        TemporaryFolder folder;
        const std::string form =
            folder.write("forms/" + c.name + ".frm", zelnor::test::kFormWithControlCharacters);
        const QString shownForm = QString::fromStdString(folder / ("forms/" + c.shown + ".frm"));
        Window w;
        QStringList statuses;
        QObject::connect(
            &w.window, &zelnor::app::frmZelnor::runStatusSet, &w.window,
            [&](const QString& status) { statuses << status; }, Qt::DirectConnection);

        w.text("Text1")->setText(QString::fromStdString(folder / "forms"));
        w.text("Text3")->setText(QString::fromStdString(folder / "out.txt"));
        w.click("Command2");
        QCOMPARE(statuses,
                 (QStringList{"", "...Busy: " + shownForm, "...Finished - Control's processed: 2"}));
        QCOMPARE(readFile(folder / "out.txt"), std::string("0~Main~frmMain~0~0~0~0~Table~Field~") +
                                                   zelnor::test::kCaptionWithControlCharacters +
                                                   "~0~0\r\n1~Main~A~0~0~0~0~Table~Field~None~0~0\r\n");

        // A name that is no valid UTF-8 cannot be typed into a text box: the window reaches such a
        // form only through a folder.
        if (QString::fromStdString(c.name).toStdString() != c.name)
            return;
        // The code page decided for the form names it; the caption is a status of its own.
        statuses.clear();
        w.click("Option4");
        w.text("Text1")->setText(QString::fromStdString(form));
        w.text("Text3")->setText(QString::fromStdString(folder / "out.xls"));
        w.click("Command2");
        QCOMPARE(w.messages.texts, std::vector<std::string>{"Done!"});
        QCOMPARE(statuses.size(), 8);
        QVERIFY2(statuses[1].startsWith(shownForm + ": "), qPrintable(statuses[1]));
        QCOMPARE(statuses.mid(2, 5),
                 (QStringList{"frmMain..done", QString(zelnor::test::kShownCaption) + "..done", "A..done",
                              QString::fromStdString("...Saving: " + folder / "out.xls"), "...Finished"}));
        QVERIFY2(statuses.last().startsWith("Done! (CP1252"), qPrintable(statuses.last()));

        const std::string gone = folder / ("forms/" + c.name + "-gone.frm");
        w.text("Text1")->setText(QString::fromStdString(gone));
        w.click("Command2");
        QCOMPARE(w.messages.texts.size(), std::size_t(2));
        QCOMPARE(w.messages.texts[1],
                 "Error 53: File not found (" + folder / ("forms/" + c.shown + "-gone.frm") + ")");
    }

    // Form files are read ahead of the writer, so a file removed once the run has begun may
    // already be read: the file that cannot be opened is a link to one that is gone. It ends the
    // run when its turn comes, and the records of the file listed before it stay.
    void aFormFileThatCannotBeOpenedIsNamedAndWhatWasReadBeforeIsKept() {
        TemporaryFolder folder;
        const std::string good = folder.write("forms/A/First.frm", kForm);
        const std::string broken = folder / "forms/B/Second.frm";
        fs::create_directories(folder.path() / "forms/B");
        fs::create_symlink(folder.path() / "gone.frm", broken);
        Window w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QStringList statuses;
        QObject::connect(
            &w.window, &zelnor::app::frmZelnor::runStatusSet, &w.window,
            [&](const QString& status) { statuses << status; }, Qt::DirectConnection);
        w.text("Text1")->setText(QString::fromStdString(folder / "forms"));
        w.text("Text3")->setText(QString::fromStdString(folder / "out.txt"));
        w.click("Command2");

        QCOMPARE(w.messages.texts, std::vector<std::string>{"Error 53: File not found (" + broken + ")"});
        QVERIFY2(w.status().startsWith("...Stopped by an error"), qPrintable(w.status()));
        // The folders come in the order the system lists them: the good file's record is written
        // when it came first, and then its path was shown busy.
        const bool goodFirst = statuses.contains(QString::fromStdString("...Busy: " + good));
        QCOMPARE(readFile(folder / "out.txt"),
                 goodFirst ? "0~Main~frmMain~0~0~0~0~Table~Field~None~0~0\r\n" : "");
        QVERIFY(!statuses.contains(QString::fromStdString("...Busy: " + broken)));
        QVERIFY(!showsBusyPointer(w.window));
    }

    // Stopped by a signal during a save, the window removes the save's private folder as
    // zelnor-cli does and ends with 128 + the signal's number; the workbook there stays as it was.
    void aWindowStoppedDuringASaveLeavesNoTemporaryFile() {
        TemporaryFolder folder;
        const std::string form = folder.write("Big.frm", zelnor::test::formFileOfLabels(30000));
        const std::string earlier("earlier workbook \0\x01 bytes", 26);
        const std::string workbook = folder.write("out/Kept.xlsx", earlier);
        zelnor::test::StartedProgram program(QCoreApplication::applicationFilePath().toStdString(),
                                             {kStoppedSave, form, workbook});
        // The save has begun once its private folder shows.
        const bool saving = QTest::qWaitFor(
            [&] { return program.ended() || !temporaryEntriesIn(folder.path() / "out").empty(); }, 60000);
        QVERIFY2(saving && !program.ended(), "the window never began its save");
        QVERIFY(program.signal(SIGTERM));
        QVERIFY(QTest::qWaitFor([&] { return program.ended(); }, 60000));
        QCOMPARE(program.wait(), 128 + SIGTERM);
        QCOMPARE(readFile(workbook), earlier);
        QCOMPARE(temporaryEntriesIn(folder.path() / "out"), std::vector<std::string>{});
    }
};

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kStoppedSave) == 0)
        return runWindowForAStoppedSave(argc, argv);
    QApplication application(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    FaultsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "faults_test.moc"
