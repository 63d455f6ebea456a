// The window names a font the row heights need that cannot be read: a program of its own, since the
// fonts are loaded once a process, here from a folder that lacks Droid Sans Fallback.
#include "app/frm_zelnor.h"
#include "tests/app/window_fixture.h"
#include "tests/support/temporary_folder.h"
#include "workbook/font_metrics.h"

#include <QtTest>
#include <filesystem>
#include <optional>
#include <string>

using zelnor::test::TemporaryFolder;
using zelnor::test::Window;

class FontWarningTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        const auto pinned = zelnor::workbook::font_metrics::pinnedFonts();
        std::filesystem::create_directory(m_folder / "fonts");
        for (const auto& font : pinned) {
            const std::filesystem::path file(font.path);
            if (font.name != "Droid Sans Fallback")
                std::filesystem::create_symlink(file, m_folder / ("fonts/" + file.filename().string()));
            else
                m_droid = m_folder / ("fonts/" + file.filename().string());
        }
        QVERIFY(!m_droid.empty());
        qputenv("ZELNOR_FONT_DIR", QByteArray::fromStdString(m_folder / "fonts"));
    }

    void eachRunThatNeedsTheFontNamesItOnceBeforeFinishing() {
        const std::string latin =
            m_folder.write("Latin.frm", "Begin VB.Form frmMain\r\n   Caption = \"Main\"\r\n"
                                        "End\r\nAttribute VB_Name = \"frmMain\"\r\n");
        const std::string chinese =
            m_folder.write("Chinese.frm", "Begin VB.Form frmMain\r\n   Caption = \"客户\"\r\n"
                                          "End\r\nAttribute VB_Name = \"frmMain\"\r\n");
        const QString warning = "Warning: the font Droid Sans Fallback (" + QString::fromStdString(m_droid) +
                                ") cannot be read; row heights are estimated by character count";
        Window w;
        QStringList statuses;
        QObject::connect(
            &w.window, &zelnor::app::frmZelnor::runStatusSet, &w.window,
            [&](const QString& status) { statuses << status; }, Qt::DirectConnection);
        w.click("Option4");
        w.text("Text3")->setText(QString::fromStdString(m_folder / "out.xls"));
        struct Run {
            std::string form;
            bool warned;
        };
        // The second Chinese run warns again: once a run, not once a program.
        for (const Run& run : {Run{latin, false}, Run{chinese, true}, Run{chinese, true}}) {
            statuses.clear();
            w.messages.texts.clear();
            w.text("Text1")->setText(QString::fromStdString(run.form));
            w.click("Command2");
            QCOMPARE(w.messages.texts, std::vector<std::string>{"Done!"});
            QCOMPARE(statuses.count(warning), run.warned ? 1 : 0);
            QCOMPARE(statuses.filter("Warning").size(), run.warned ? 1 : 0);
            // The window ends on the code page the form was read in.
            QVERIFY2(statuses.last().startsWith("Done! ("), qPrintable(statuses.last()));
            QCOMPARE(statuses[statuses.size() - 2], "...Finished");
            if (run.warned)
                QCOMPARE(statuses[statuses.size() - 3], warning);
            QCOMPARE(w.status(), statuses.last());
        }
    }

private:
    TemporaryFolder m_folder;
    std::string m_droid;
};

QTEST_MAIN(FontWarningTest)
#include "font_warning_test.moc"
