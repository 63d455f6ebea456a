// The real file dialog and message box layer, looked at while its dialog is open and then closed
// from a timer, so that the test does not block.
#include "app/qt_presenters.h"
#include "app/widget_feedback.h"
#include "app/zelnor_look.h"
#include "tests/app/scripted_presenters.h"
#include "tests/support/temporary_folder.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <functional>

using zelnor::app::DialogKind;
using zelnor::app::QtFileDialogPresenter;
using zelnor::app::QtMessagePresenter;

namespace {

// Runs `act` on the modal dialog once it is open; `act` notes what it sees and closes the dialog,
// and the test compares afterwards, so that a failed comparison never leaves a dialog open.
template <class Dialog> void whenOpen(std::function<void(Dialog&)> act) {
    // The zero timer fires only when an event loop runs, so whenOpen comes before the blocking
    // call that opens the dialog. The lambda keeps its own copy of `act`, because whenOpen has
    // returned by then. What `act` captures by reference must still exist, which holds while the
    // same test method makes the blocking call.
    QTimer::singleShot(0, [act] {
        // The first firing may come before the dialog is the active modal widget, so the check is
        // repeated while events are processed. On failure the macro returns from the lambda, so
        // the dereference below never meets a null pointer.
        QTRY_VERIFY(qobject_cast<Dialog*>(QApplication::activeModalWidget()) != nullptr);
        act(*qobject_cast<Dialog*>(QApplication::activeModalWidget()));
    });
}

} // namespace

// The dialog tests share one order: declare locals for what will be seen, arm whenOpen, make the
// presenter call that blocks, and compare the locals once it has returned. Comparing inside the
// callback could return early and skip the line that closes the dialog.
class QtPresentersTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QApplication::setApplicationName("Zelnor");
        zelnor::app::applyZelnorLook();
    }

    // A form line can be the size of its file: the status line shows its beginning only.
    void aStatusLongerThanTheStatusLineIsCutEndingInAnEllipsis() {
        QLabel status;
        zelnor::test::ScriptedMessages messages;
        zelnor::app::WidgetFeedback feedback(status, messages);
        // The million characters end in "..done", so a text that kept its end, or was cut only for
        // display at some other length, would not equal the expected one.
        feedback.setStatus(std::string(1'000'000, 'x') + "..done");
        feedback.showLatestStatus();
        // 299 letters and the one-character ellipsis U+2026 make 300 characters in all.
        QCOMPARE(status.text(), QString(299, QChar('x')) + QChar(0x2026));
        feedback.setStatus("...Finished");
        feedback.showLatestStatus();
        // A text below the limit comes through unchanged, its own leading dots included.
        QCOMPARE(status.text(), "...Finished");
    }

    void theSaveDialogIsQtsOwnWithTheBarePatternAndNoOverwriteQuestion() {
        zelnor::test::TemporaryFolder folder;
        // The file must exist already: only then would saving to its name give a dialog reason to
        // ask about overwriting.
        const std::string existing = folder.write("list.txt", "old");
        QWidget parent;
        QtFileDialogPresenter presenter(&parent);
        // These locals start at values that the comparisons below reject, so a callback that never
        // ran cannot pass for a good one.
        bool looked = false;
        bool ownDialog = false;
        bool asksBeforeOverwriting = true;
        QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
        QStringList filters;
        whenOpen<QFileDialog>([&](QFileDialog& dialog) {
            looked = true;
            ownDialog = dialog.testOption(QFileDialog::DontUseNativeDialog);
            asksBeforeOverwriting = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
            mode = dialog.acceptMode();
            filters = dialog.nameFilters();
            dialog.selectFile(QString::fromStdString(existing));
            // The function is protected in QFileDialog but public in QDialog, hence the cast to
            // the base. It is virtual, so QFileDialog's version still runs.
            static_cast<QDialog&>(dialog).accept(); // QFileDialog::accept() checks the name first
        });
        // The request gives the kind, the starting name, the filter, the filter chosen before and
        // the folder. Empty texts for the last two mean that none was chosen before and no folder
        // is set.
        QCOMPARE(presenter.choose({DialogKind::Save, "*.txt", "*.txt", "", ""}),
                 std::optional<zelnor::app::DialogChoice>({existing, "*.txt"}));
        QVERIFY(looked);
        QVERIFY(ownDialog);
        QVERIFY(!asksBeforeOverwriting);
        QCOMPARE(mode, QFileDialog::AcceptSave);
        QCOMPARE(filters, QStringList{"*.txt"});
    }

    void theOpenDialogStartsAtTheNameChosenBeforeAndACancelReturnsNothing() {
        zelnor::test::TemporaryFolder folder;
        const std::string form = folder.write("forms/Main.frm", "Begin VB.Form frmMain \r\n");
        QWidget parent;
        QtFileDialogPresenter presenter(&parent);
        QString directory;
        QFileDialog::AcceptMode mode = QFileDialog::AcceptSave;
        QStringList filters;
        whenOpen<QFileDialog>([&](QFileDialog& dialog) {
            mode = dialog.acceptMode();
            filters = dialog.nameFilters();
            // The request below names no folder, so the directory has to come from the starting
            // name: ".../forms/Main.frm" must open ".../forms".
            directory = dialog.directory().absolutePath();
            dialog.reject();
        });
        QCOMPARE(presenter.choose({DialogKind::Open, form, "*.frm", "", ""}), std::nullopt);
        QCOMPARE(mode, QFileDialog::AcceptOpen);
        QCOMPARE(filters, QStringList{"*.frm"});
        QCOMPARE(directory, QString::fromStdString(folder / "forms"));
    }

    // The spreadsheet output's filter: both workbook kinds to choose from, the first chosen.
    void theSaveDialogOffersEachPatternOfTheFilter() {
        QWidget parent;
        QtFileDialogPresenter presenter(&parent);
        QStringList filters;
        QString chosen;
        whenOpen<QFileDialog>([&](QFileDialog& dialog) {
            filters = dialog.nameFilters();
            chosen = dialog.selectedNameFilter();
            dialog.reject();
        });
        // The filter splits at ";;" into two entries. With no filter chosen before, the first of
        // them, "*.xls", has to be the selected one.
        QCOMPARE(presenter.choose({DialogKind::Save, "*.xls", "*.xls;;*.xlsx", "", ""}), std::nullopt);
        QCOMPARE(filters, (QStringList{"*.xls", "*.xlsx"}));
        QCOMPARE(chosen, "*.xls");
    }

    // The dialog opens in the folder it is given, with the type chosen before, and its detail
    // columns show their whole texts.
    void theDialogOpensInItsFolderWithTheTypeChosenBeforeAndWholeColumns() {
        zelnor::test::TemporaryFolder folder;
        // A size of 14,000,000 bytes gives the size column a longer text than a tiny file would,
        // which makes a column left too narrow show up.
        const std::string book =
            folder.write("out/a workbook of a rather long name.xlsx", std::string(14'000'000, 'x'));
        QWidget parent;
        QtFileDialogPresenter presenter(&parent);
        QString directory;
        QString nameBox;
        QStringList cutTexts;
        whenOpen<QFileDialog>([&](QFileDialog& dialog) {
            directory = dialog.directory().absolutePath();
            // "fileNameEdit" and "treeView" are the object names inside Qt's own widget dialog. A
            // lookup that finds nothing gives null, so each result is tested before use.
            auto* names = dialog.findChild<QLineEdit*>("fileNameEdit");
            nameBox = names ? names->text() : QString();
            auto* details = dialog.findChild<QTreeView*>("treeView");
            const auto* model = details ? details->model() : nullptr;
            // Qt's file model reads the folder in the background, so the rows appear some time
            // after the dialog does. The wait gives up after 5000 ms.
            if (model && QTest::qWaitFor([&] { return model->rowCount(details->rootIndex()) > 0; }, 5000)) {
                QTest::qWait(100);
                // Column 0 holds the file name and is left out; the detail columns start at 1.
                for (int column = 1; column < model->columnCount(details->rootIndex()); ++column) {
                    const QString text = model->index(0, column, details->rootIndex()).data().toString();
                    if (details->fontMetrics().horizontalAdvance(text) >
                        details->header()->sectionSize(column))
                        cutTexts << text;
                }
            } else {
                // Without rows there is nothing to measure and the list would stay empty, which is
                // the passing result. This entry makes the comparison fail instead.
                cutTexts << "no rows shown";
            }
            // Only the bare file name is typed. The dialog completes it from the folder it shows,
            // so the full path of the workbook is expected back.
            if (names)
                names->setText(QFileInfo(QString::fromStdString(book)).fileName());
            static_cast<QDialog&>(dialog).accept();
        });
        // The starting name lies in "/elsewhere" while the request also gives a folder. The folder
        // decides where the dialog opens, and of the name only "old.xls" is left in the name box.
        const auto chosen = presenter.choose(
            {DialogKind::Save, "/elsewhere/old.xls", "*.xls;;*.xlsx", "*.xlsx", folder / "out"});
        QCOMPARE(directory, QString::fromStdString(folder / "out"));
        QCOMPARE(nameBox, "old.xls");
        QCOMPARE(cutTexts, QStringList{});
        // Ends the test when nothing was chosen, before the lines below dereference the result.
        QVERIFY(chosen.has_value());
        QCOMPARE(QString::fromStdString(chosen->path), QString::fromStdString(book));
        QCOMPARE(chosen->filter, "*.xlsx");
    }

    void aMessageBoxHasOnlyAnOkButtonAndNoTitleOfItsOwn() {
        QWidget parent;
        QtMessagePresenter presenter(&parent);
        QString text = "not shown";
        qsizetype buttons = 0;
        QMessageBox::StandardButtons standardButtons;
        QString title = "not shown";
        QMessageBox::Icon icon = QMessageBox::Critical;
        whenOpen<QMessageBox>([&](QMessageBox& box) {
            text = box.text();
            buttons = box.buttons().size();
            standardButtons = box.standardButtons();
            title = box.windowTitle();
            icon = box.icon();
            // Closes the box with the result its OK button would give, so that show() can return.
            box.done(QMessageBox::Ok);
        });
        presenter.show("There are no valid *.frm files in this folder");
        QCOMPARE(text, "There are no valid *.frm files in this folder");
        QCOMPARE(buttons, 1);
        QCOMPARE(standardButtons, QMessageBox::Ok);
        QCOMPARE(title, QString());
        QCOMPARE(icon, QMessageBox::NoIcon);
    }
};

QTEST_MAIN(QtPresentersTest)
#include "qt_presenters_test.moc"
