// The window on a real X server, where the offscreen platform cannot show it: while a run is busy,
// a window laid over Zelnor and taken away again leaves no trace, a click on "&Start" starts no
// second run, and a click on any control moves no focus; a run's message box shows the normal
// pointer; a screen reader finds a name of its own on every button.
#include "app/frm_zelnor.h"
#include "app/zelnor_look.h"
#include "tests/app/held_output.h"
#include "tests/app/window_fixture.h"
#include "tests/support/temporary_folder.h"

#include <QAccessible>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

using zelnor::app::frmZelnor;
using zelnor::test::HeldOutput;
using zelnor::test::kOneLabelForm;
using zelnor::test::TemporaryFolder;
using zelnor::test::Window;

namespace {

// The share of pixels in which the two images differ.
double differingShare(const QImage& one, const QImage& other) {
    if (one.size() != other.size())
        return 1.0;
    const QImage a = one.convertToFormat(QImage::Format_RGB32);
    const QImage b = other.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return double(differing) / double(a.width() * a.height());
}

// Clicks `widget` as the X server delivers a click, through the window's own event queue.
void clickAsTheServerDoes(QWidget& window, QWidget& widget) {
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                      widget.mapTo(&window, widget.rect().center()));
}

// The accessible names of every push button under `node`.
void collectButtonNames(QAccessibleInterface* node, QStringList& names) {
    if (node == nullptr)
        return;
    if (node->role() == QAccessible::Button)
        names << node->text(QAccessible::Name);
    for (int child = 0; child < node->childCount(); ++child)
        collectButtonNames(node->child(child), names);
}

} // namespace

class LiveWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), "xcb");
        QApplication::setApplicationName("Zelnor");
        zelnor::app::applyZelnorLook();
    }

    void duringARunTheWindowRepaintsWhatWasCoveredAndASecondStartIsDropped() {
        TemporaryFolder folder;
        folder.write("forms/Main.frm", kOneLabelForm);
        HeldOutput output(folder / "out.txt");
        Window w;
        w.window.move(100, 100);
        w.window.show();
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QSignalSpy starts(&w.window, &frmZelnor::runStarted);
        w.text("Text1")->setText(QString::fromStdString(folder / "forms"));
        w.text("Text3")->setText(QString::fromStdString(output.path()));

        // Clicked as the X server delivers a click, through the window's own event queue.
        QWindow* handle = w.window.windowHandle();
        auto* start = w.get<QPushButton>("Command2");
        const QPoint onStart = start->mapTo(&w.window, start->rect().center());
        QTest::mouseClick(handle, Qt::LeftButton, {}, onStart);
        QTRY_VERIFY(w.window.isRunning());
        QTRY_VERIFY(zelnor::test::showsBusyPointer());
        QTest::qWait(200);
        const QImage expected = w.window.grab().toImage();

        QWidget cover;
        cover.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        cover.setAutoFillBackground(true);
        QPalette magenta = cover.palette();
        magenta.setColor(QPalette::Window, Qt::magenta);
        cover.setPalette(magenta);
        cover.setGeometry(w.window.geometry());
        cover.show();
        cover.raise();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        QTest::qWait(200);
        QScreen* screen = w.window.screen();
        const QRect area = w.window.geometry();
        QVERIFY2(
            differingShare(screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage(),
                           expected) > 0.5,
            "the cover does not lie over the window");
        cover.hide();

        QTest::mouseClick(handle, Qt::LeftButton, {}, onStart);
        QTest::qWait(300);
        QVERIFY(w.window.isRunning());
        const QImage shown = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        QVERIFY2(differingShare(shown, expected) < 0.001, "the uncovered window was not repainted");

        output.release();
        QVERIFY(w.waitForRunEnd());
        QCOMPARE(output.written(), "0~Main~frmMain~0~0~0~0~Table~Field~None~0~0\r\n"
                                   "1~Main~A~0~0~0~0~Table~Field~None~0~0\r\n");
        QTest::qWait(300);
        QCOMPARE(starts.count(), 1);
        QVERIFY(!w.window.isRunning());
    }

    // A click on Exit or Excell during a run, then Enter or Space after it: nothing happens, as the
    // focus never left the box that had it.
    void aClickDuringARunLeavesTheFocusAndTheKeysAfterItDoNothingThere() {
        TemporaryFolder folder;
        folder.write("forms/Main.frm", kOneLabelForm);
        for (const char* clicked : {"Command3", "Option4"}) {
            for (const auto key : {Qt::Key_Return, Qt::Key_Space}) {
                const QString row = QString(clicked) + (key == Qt::Key_Return ? ", Enter" : ", Space");
                HeldOutput output(folder / (std::string(clicked) + std::to_string(key) + ".txt"));
                Window w;
                QSignalSpy exits(&w.window, &frmZelnor::exitRequested);
                w.window.move(100, 100);
                w.window.show();
                w.window.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&w.window));
                w.text("Text1")->setText(QString::fromStdString(folder / "forms"));
                w.text("Text3")->setText(QString::fromStdString(output.path()));
                w.text("Text3")->setFocus();
                w.get<QPushButton>("Command2")->click();
                QTRY_VERIFY(zelnor::test::showsBusyPointer());
                clickAsTheServerDoes(w.window, *w.get<QWidget>(clicked));
                QTest::qWait(100);
                output.release();
                QVERIFY(w.waitForRunEnd());
                QTest::qWait(100);
                QVERIFY2(QApplication::focusWidget() == w.text("Text3"), qPrintable(row));
                QTest::keyClick(w.window.windowHandle(), key);
                QTest::qWait(100);
                QVERIFY2(exits.count() == 0, qPrintable(row));
                QVERIFY2(w.get<QRadioButton>("Option3")->isChecked(), qPrintable(row));
                QVERIFY2(w.dialogs.uses.empty(), qPrintable(row));
            }
        }
    }

    // The message box is the one thing that takes input during a run: it shows the normal pointer,
    // and the run's busy pointer comes back once it is closed.
    void aRunsMessageBoxShowsTheNormalPointer() {
        TemporaryFolder folder;
        std::filesystem::create_directories(folder.path() / "empty");
        Window w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        Qt::CursorShape overTheBox = Qt::BlankCursor;
        w.messages.onShow = [&](const std::string&) {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            overTheBox = cursor ? cursor->shape() : Qt::BlankCursor;
        };
        w.text("Text1")->setText(QString::fromStdString(folder / "empty"));
        w.text("Text3")->setText(QString::fromStdString(folder / "out.txt"));
        w.click("Command2");
        QCOMPARE(w.messages.texts.size(), std::size_t(1));
        QCOMPARE(overTheBox, Qt::ArrowCursor);
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    void aScreenReaderFindsANameOfItsOwnOnEveryButtonInBothModes() {
        Window w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        for (const char* mode : {"Option3", "Option4"}) {
            w.click(mode);
            QStringList names;
            collectButtonNames(QAccessible::queryAccessibleInterface(&w.window), names);
            QCOMPARE(names.size(), qsizetype(w.window.findChildren<QPushButton*>().size()));
            for (const auto& name : names) {
                QVERIFY2(!name.isEmpty(), mode);
                QVERIFY2(names.count(name) == 1, qPrintable(name));
            }
        }
    }
};

QTEST_MAIN(LiveWindowTest)
#include "live_window_test.moc"
