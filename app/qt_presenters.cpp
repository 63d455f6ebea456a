#include "app/qt_presenters.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QString>
#include <QTreeView>

namespace zelnor::app {

namespace {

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
