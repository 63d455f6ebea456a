#include "app/qt_presenters.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QSettings>
#include <QString>
#include <QTreeView>

namespace zelnor::app {

namespace {

// Qt's file dialog reads its history, last folder and view from the user's "QtProject" settings
// when it is made and writes them back when it goes, with no option to turn either off; the window
// keeps no settings. Those settings are moved to a file under /dev/null, which no one, root
// included, can create: the write fails without a trace or a message, and the values stay in
// Qt's memory for the next dialog of the same run. (A default format of our own is not enough: the
// dialog asks for the native format by name. On Windows the native format is the registry, which
// this does not move.)
void keepDialogSettingsInMemory() {
    static const bool moved = [] {
        const QString nowhere = QStringLiteral("/dev/null/zelnor-keeps-no-settings");
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, nowhere);
        return true;
    }();
    static_cast<void>(moved);
}

// The Size, Type and Date Modified columns of Qt's own dialog are cut to a width that holds neither
// "13.4 MiB" nor most type names; they take their contents' width and the name column the rest.
void fitDetailColumns(QFileDialog& dialog) {
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (details == nullptr)
        return;
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

} // namespace

std::optional<DialogChoice> QtFileDialogPresenter::choose(const DialogRequest& request) {
    keepDialogSettingsInMemory();
    QFileDialog dialog(m_parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Any name may be typed, an existing one or not, in both kinds: the run that uses the name is
    // the one that reports a file it cannot open.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (request.kind == DialogKind::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
    }
    dialog.setNameFilter(QString::fromStdString(request.filter));
    if (!request.chosenFilter.empty())
        dialog.selectNameFilter(QString::fromStdString(request.chosenFilter));
    fitDetailColumns(dialog);
    const QString fileName = QString::fromStdString(request.fileName);
    if (request.folder.empty()) {
        // A full path from an earlier use opens its folder with the file selected; a bare pattern
        // stands in the name box of the current folder.
        dialog.selectFile(fileName);
    } else {
        dialog.setDirectory(QString::fromStdString(request.folder));
        dialog.selectFile(QFileInfo(fileName).fileName());
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return DialogChoice{files.front().toStdString(), dialog.selectedNameFilter().toStdString()};
}

void QtMessagePresenter::show(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(text), QMessageBox::Ok, m_parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace zelnor::app
