// The window keeps no settings: the window program, with Qt's real file dialogs opened and
// cancelled, leaves nothing in an empty home and its configuration, cache and data folders.
#include "tests/support/run_program.h"
#include "tests/support/temporary_folder.h"

#include <QtTest>
#include <filesystem>
#include <string>
#include <sys/stat.h>

using zelnor::test::runProgram;
using zelnor::test::TemporaryFolder;

class NoSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void cancellingBothDialogsLeavesNothingBehind() {
        TemporaryFolder folder;
        const std::vector<std::string> left{"home", "config", "cache", "data"};
        for (const std::string& name : left)
            std::filesystem::create_directory(folder / name);
        // Qt warns without a runtime folder of the user's own.
        std::filesystem::create_directory(folder / "runtime");
        QCOMPARE(::chmod((folder / "runtime").c_str(), 0700), 0);

        const auto run = runProgram("/usr/bin/env",
                                    {"HOME=" + folder / "home", "XDG_CONFIG_HOME=" + folder / "config",
                                     "XDG_CACHE_HOME=" + folder / "cache", "XDG_DATA_HOME=" + folder / "data",
                                     "XDG_RUNTIME_DIR=" + folder / "runtime", "QT_QPA_PLATFORM=offscreen",
                                     ZELNOR_SETTINGS_PROBE_PATH});
        QCOMPARE(run.exitStatus, 0);
        QCOMPARE(run.standardOutput, "cancelled 2\n");
        // The offscreen platform's own notice, as for every dialog shown there; nothing else.
        QString printed = QString::fromStdString(run.standardError);
        printed.remove("This plugin does not support propagateSizeHints()\n");
        QVERIFY2(printed.isEmpty(), qPrintable(printed));
        for (const std::string& name : left) {
            QStringList created;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / name))
                created << QString::fromStdString(entry.path().string());
            QVERIFY2(created.isEmpty(), qPrintable(created.join(", ")));
        }
    }
};

QTEST_MAIN(NoSettingsTest)
#include "no_settings_test.moc"
