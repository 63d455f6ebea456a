// The window while a run is busy: it paints itself and shows the run's messages on its own thread,
// takes no input, shows the busy pointer everywhere, paints the status line at a bounded rate, and
// lets itself be closed.
#include "app/frm_zelnor.h"
#include "app/zelnor_look.h"
#include "tests/app/held_output.h"
#include "tests/app/window_fixture.h"
#include "tests/support/temporary_folder.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>
#include <memory>
#include <mutex>

using zelnor::app::frmZelnor;
using zelnor::test::HeldOutput;
using zelnor::test::kOneLabelForm;
using zelnor::test::showsBusyPointer;
using zelnor::test::StatusPaintWatcher;
using zelnor::test::TemporaryFolder;
using zelnor::test::Window;

namespace {

// The full output expected for a folder holding only the one-label form: a record starting with 0
// for the form, then one starting with 1 for its label. It is compared whole, so an extra or
// altered record fails the test.
const char kRecords[] = "0~Main~frmMain~0~0~0~0~Table~Field~None~0~0\r\n"
                        "1~Main~A~0~0~0~0~Table~Field~None~0~0\r\n";

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // The counter filters the widget's events without being owned by it, so it has to live for as
    // long as paints are to be counted.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    // Returning false passes every event on, so the widget still paints; returning true would
    // swallow the paint being counted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Starts a text run over `folder` into `output` and waits until it is busy.
bool startHeldRun(Window& w, const std::string& folder, const HeldOutput& output) {
    w.text("Text1")->setText(QString::fromStdString(folder));
    w.text("Text3")->setText(QString::fromStdString(output.path()));
    w.get<QPushButton>("Command2")->click();
    // The click must have started the run by the time it returns, while the pointer gets up to 5
    // seconds to change. The output has to be still held here, or a short run could end before its
    // busy state is seen.
    return w.window.isRunning() && QTest::qWaitFor([] { return showsBusyPointer(); }, 5000);
}

} // namespace

// Each test that needs a run to stay busy holds its output, acts on the window, then calls
// release() before waiting for the end. The temporary folder is declared first and so destroyed
// last, after the output and the window that use it.
class BusyWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, so every window is built with the look
    // already applied.
    void initTestCase() {
        QApplication::setApplicationName("Zelnor");
        zelnor::app::applyZelnorLook();
    }

    void theWindowPaintsDuringARunAndShowsItsMessagesOnItsOwnThreadWhileTheRunWaits() {
        TemporaryFolder folder;
        std::filesystem::create_directories(folder.path() / "empty");
        HeldOutput output(folder / "out.txt");
        Window w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        std::mutex statusesLock;
        QStringList statuses;
        // With a direct connection the lambda runs on whichever thread emits the signal, so each
        // text is recorded at the moment it is set. That is why the list needs the mutex: the
        // message handler below reads it on the window's thread.
        QObject::connect(
            &w.window, &frmZelnor::runStatusSet, &w.window,
            [&](const QString& text) {
                const std::lock_guard lock(statusesLock);
                statuses << text;
            },
            Qt::DirectConnection);
        QVERIFY(startHeldRun(w, folder / "empty", output));

        // Counting starts only once the run is busy, so the paints of showing the window cannot
        // satisfy the check.
        PaintCounter paints(&w.window);
        w.window.update();
        QTRY_VERIFY(paints.count > 0);
        QVERIFY(w.window.isRunning());

        bool onWindowThread = false;
        bool runWaited = false;
        // The 100 ms give a run that does not wait for its message time to set "...Finished",
        // which would then be the last status. The lock is taken after that wait, since holding it
        // through the wait would block the status lambda and make the run seem to wait.
        w.messages.onShow = [&](const std::string&) {
            onWindowThread = QThread::currentThread() == w.window.thread();
            QTest::qWait(100);
            const std::lock_guard lock(statusesLock);
            runWaited = w.window.isRunning() && !statuses.last().startsWith("...Finished");
        };
        output.release();
        QVERIFY(w.waitForRunEnd());
        QCOMPARE(w.messages.texts.size(), std::size_t(1));
        QVERIFY(onWindowThread);
        QVERIFY(runWaited);
        QCOMPARE(w.status(), "...Finished - Control's processed: 0");
    }

    void inputDuringARunIsDroppedNotReplayedAfterIt() {
        TemporaryFolder folder;
        folder.write("forms/Main.frm", kOneLabelForm);
        HeldOutput output(folder / "out.txt");
        Window w;
        w.window.show();
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        // The spy is in place before the first start, so the expected count is 1; a replayed click
        // on Command2 would make it 2.
        QSignalSpy starts(&w.window, &frmZelnor::runStarted);
        QVERIFY(startHeldRun(w, folder / "forms", output));

        auto* text1 = w.text("Text1");
        const QString folderText = text1->text();
        QTest::mouseClick(text1, Qt::LeftButton);
        QTest::keyClicks(text1, "more");
        QTest::keyClick(text1, Qt::Key_Backspace);
        QTest::mouseClick(w.get<QPushButton>("Command2"), Qt::LeftButton);
        QTest::keyClick(&w.window, Qt::Key_S, Qt::AltModifier);
        QTest::mouseClick(w.get<QRadioButton>("Option4"), Qt::LeftButton);
        QTest::mouseClick(w.get<QCheckBox>("Check4"), Qt::LeftButton);
        QTest::qWait(200);
        QCOMPARE(text1->text(), folderText);

        output.release();
        QVERIFY(w.waitForRunEnd());
        QCOMPARE(output.written(), std::string(kRecords));
        // Input that was queued instead of dropped would be delivered after the run, so events are
        // processed for a while before the state is compared again.
        QTest::qWait(300);
        QCOMPARE(starts.count(), 1);
        QVERIFY(!w.window.isRunning());
        QCOMPARE(text1->text(), folderText);
        QVERIFY(w.get<QRadioButton>("Option3")->isChecked());
        QVERIFY(w.get<QCheckBox>("Check4")->isChecked());
        // The window takes input again.
        QTest::keyClicks(text1, "x");
        QCOMPARE(text1->text(), folderText + "x");
    }

    // Qt gives the focus on a mouse press before the press is dropped: were the focus to move, Enter
    // or Space after the run would act on the control clicked during it (Exit would end the program).
    void aClickDuringARunMovesNoFocusAndTheKeysAfterItActWhereTheFocusWas_data() {
        // Qt Test pairs this function with the test of the same name by its _data suffix. Eight
        // controls times two keys give 16 rows, such as "Option3, then Enter". The key is cast to
        // int because a row's values must match the column types.
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<int>("key");
        for (const char* clicked :
             {"Option3", "Option4", "Check4", "Text1", "Text3", "Command2", "Command3", "Command4"})
            for (const auto& [keyName, key] :
                 {std::pair{"Enter", Qt::Key_Return}, std::pair{"Space", Qt::Key_Space}})
                QTest::newRow((std::string(clicked) + ", then " + keyName).c_str()) << clicked << int(key);
    }

    void aClickDuringARunMovesNoFocusAndTheKeysAfterItActWhereTheFocusWas() {
        QFETCH(QString, clicked);
        QFETCH(int, key);
        TemporaryFolder folder;
        folder.write("forms/Main.frm", kOneLabelForm);
        HeldOutput output(folder / "out.txt");
        Window w;
        QSignalSpy exits(&w.window, &frmZelnor::exitRequested);
        QSignalSpy starts(&w.window, &frmZelnor::runStarted);
        w.window.show();
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        auto* text1 = w.text("Text1");
        text1->setFocus();
        QVERIFY(startHeldRun(w, folder / "forms", output));
        const QString folderText = text1->text();
        QCOMPARE(QApplication::focusWidget(), text1);

        QTest::mouseClick(w.get<QWidget>(qPrintable(clicked)), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), text1);
        output.release();
        QVERIFY(w.waitForRunEnd());
        QCOMPARE(QApplication::focusWidget(), text1);
        // The key goes to whichever widget has the focus, as a user's keystroke would, and not to
        // Text1 by name.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QTest::qWait(100);

        QCOMPARE(exits.count(), 0);
        QCOMPARE(starts.count(), 1);
        QVERIFY(w.get<QRadioButton>("Option3")->isChecked());
        QVERIFY(w.get<QCheckBox>("Check4")->isChecked());
        QVERIFY(w.dialogs.uses.empty());
        QVERIFY(w.messages.texts.empty());
        // The key went where the focus was before the run.
        QCOMPARE(text1->text(), key == Qt::Key_Space ? folderText + " " : folderText);
        // The controls take the focus again.
        QTest::mouseClick(w.get<QWidget>("Text3"), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), w.get<QWidget>("Text3"));
    }

    // Closing asks nothing: the run goes on to its end without showing its messages, and the window
    // is gone once the run has closed its files.
    void closingDuringARunEndsOnceTheRunHasClosedItsFiles() {
        TemporaryFolder folder;
        // Two records, then the form ends before its end line: an error the run would show.
        folder.write("forms/Cut.frm", "Begin VB.Form frmCut\r\n   Begin VB.Label A\r\n   End\r\n"
                                      "   Begin VB.Label B\r\n");
        HeldOutput output(folder / "out.txt");
        // The window is held by pointer so that the test can destroy it at a chosen point and look
        // at the output straight afterwards.
        auto w = std::make_unique<Window>();
        w->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w->window));
        QVERIFY(startHeldRun(*w, folder / "forms", output));
        QVERIFY(w->window.close());
        QVERIFY(!w->window.isVisible());
        QVERIFY(w->window.isRunning());
        output.release();
        std::vector<std::string> shown;
        w->messages.onShow = [&](const std::string& text) { shown.push_back(text); };
        // The output has to be released before this, because destroying the window is expected to
        // last until the run has ended. The records are compared right after it with no further
        // wait.
        w.reset();
        QCOMPARE(output.written(), "0~Cut~frmCut~0~0~0~0~Table~Field~None~0~0\r\n"
                                   "1~Cut~A~0~0~0~0~Table~Field~None~0~0\r\n");
        QVERIFY(shown.empty());
        QVERIFY(!showsBusyPointer());
    }

    void theBusyPointerStandsOverTheWholeProgramAndComesBackOnEveryPath() {
        TemporaryFolder folder;
        folder.write("forms/Main.frm", kOneLabelForm);
        Window w;
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        // The passing case comes first because Bad.frm stays in the shared folder and makes any
        // later run fail. Each pass writes to its own output file.
        for (const bool fails : {false, true}) {
            HeldOutput output(folder / (fails ? "failed.txt" : "out.txt"));
            if (fails)
                folder.write("forms/Bad.frm", "Begin VB.Form frmBad\r\n");
            QVERIFY(startHeldRun(w, folder / "forms", output));
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            output.release();
            QVERIFY(w.waitForRunEnd());
            QCOMPARE(w.status().startsWith("...Finished"), !fails);
            // Qt stacks override pointers, so a null one here shows that every pointer set was
            // also restored, after an error as well as after success.
            QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        }
    }

    // Every file's status text is set, but the line is painted at a bounded rate, and the last
    // text is always the one shown.
    void theStatusLineIsPaintedAtMostAboutThirtyTimesASecond() {
        TemporaryFolder folder;
        constexpr int kForms = 3000;
        // The forms are spread over 30 folders of 100 each; form 31, for instance, goes to F1.
        for (int i = 0; i < kForms; ++i)
            folder.write("forms/F" + std::to_string(i % 30) + "/Form" + std::to_string(i) + ".frm",
                         kOneLabelForm);
        Window w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // Atomic because the direct connection counts on the emitting thread while the test reads
        // the total on its own.
        std::atomic<int> statuses = 0;
        QObject::connect(
            &w.window, &frmZelnor::runStatusSet, &w.window, [&](const QString&) { ++statuses; },
            Qt::DirectConnection);
        StatusPaintWatcher watcher(w.get<QLabel>("Label1"));
        w.text("Text1")->setText(QString::fromStdString(folder / "forms"));
        w.text("Text3")->setText(QString::fromStdString(folder / "out.txt"));
        QElapsedTimer clock;
        clock.start();
        w.click("Command2");
        // Each form counts twice, once for itself and once for its label, so 3000 forms give 6000.
        const QString finished = "...Finished - Control's processed: " + QString::number(2 * kForms);
        QTRY_VERIFY(!watcher.painted.isEmpty() && watcher.painted.last() == finished);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(statuses.load(), kForms + 2);
        // One paint per 25 ms is 40 a second, which leaves slack above the rate in the test's
        // name, and 3 more are allowed for very short runs. A run of 1000 ms may thus paint 43
        // times, far below the 3002 texts set.
        QVERIFY2(watcher.painted.size() <= 3 + elapsed / 25,
                 qPrintable(QString::number(watcher.painted.size()) + " paints in " +
                            QString::number(elapsed) + " ms"));
    }
};

// Supplies main() with a QApplication; the moc file is included below because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_MAIN(BusyWindowTest)
#include "busy_window_test.moc"
