// The window on a real X server, where the offscreen platform cannot show it: while a run is busy,
// a window laid over Zelnor and taken away again leaves no trace, and a click on "&Start" starts no
// second run.
#include "app/frm_zelnor.h"
#include "app/zelnor_look.h"
#include "tests/app/held_output.h"
#include "tests/app/window_fixture.h"
#include "tests/support/temporary_folder.h"

#include <QPushButton>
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
};

QTEST_MAIN(LiveWindowTest)
#include "live_window_test.moc"
