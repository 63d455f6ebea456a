#include "app/qt_presenters.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QString>

namespace zelnor::app {

std::optional<std::string> QtFileDialogPresenter::choose(DialogKind kind, const std::string& fileName,
                                                         const std::string& filter) {
    QFileDialog dialog(m_parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Any name may be typed, an existing one or not, in both kinds: the run that uses the name is
    // the one that reports a file it cannot open.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (kind == DialogKind::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
    }
    dialog.setNameFilter(QString::fromStdString(filter));
    // A full path from an earlier use opens its folder with the file selected; a bare pattern
    // stands in the name box of the current folder.
    dialog.selectFile(QString::fromStdString(fileName));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return files.front().toStdString();
}

void QtMessagePresenter::show(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(text), QMessageBox::Ok, m_parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace zelnor::app
