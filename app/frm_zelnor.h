#pragma once
// The one window of the program. It holds every input of a run and the status line the runs write
// to; its procedures read the widgets at the moment they are needed and hand the work to the core
// runs (listing/, sheet/).
#include "app/common_dialog.h"
#include "app/widget_feedback.h"
#include "base/int16.h"
#include "listing/text_list_state.h"

#include <QWidget>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zelnor::app {

class frmZelnor : public QWidget {
    Q_OBJECT

public:
    // With Qt's own file dialogs and message boxes.
    explicit frmZelnor(QWidget* parent = nullptr);
    // With the dialogs and message boxes given, which must outlive the window (tests script them).
    frmZelnor(FileDialogPresenter& dialogs, MessagePresenter& messages, QWidget* parent = nullptr);
    ~frmZelnor() override;

    const CommonDialog& formDialog() const noexcept { return CommonDialog1; }
    const CommonDialog& outputDialog() const noexcept { return CommonDialog2; }
    const listing::TextListState& listState() const noexcept { return m_listState; }

signals:
    // "E&xit" was clicked: the program is to end at once.
    void exitRequested();

private:
    // Null presenters are replaced by Qt's own, owned by the window.
    frmZelnor(FileDialogPresenter* dialogs, MessagePresenter* messages, QWidget* parent);

    void buildControls();
    void connectHandlers();

    void formLoad();
    void ResetColumns();
    // UseExcel is a truth value: -1 switches to spreadsheet mode, 0 to text mode.
    void SetExcelMode(const base::Int16& UseExcel);
    void MakeTextList();
    void MakeExcelList();

    void command1Click();
    void command2Click();
    void command3Click();
    void command4Click();
    void command5Click();
    void option3Click(bool selected);
    void option4Click(bool selected);

    std::unique_ptr<FileDialogPresenter> m_ownDialogs;
    std::unique_ptr<MessagePresenter> m_ownMessages;
    FileDialogPresenter* m_dialogs;
    MessagePresenter* m_messages;
    std::unique_ptr<WidgetFeedback> m_feedback;

    // FileList, FileIndex and ControlCount live as long as the window; each text run resets them.
    listing::TextListState m_listState;

    CommonDialog CommonDialog1{"*.frm", "*.frm"};
    CommonDialog CommonDialog2{"*.txt", "*.txt"};

    QRadioButton* Option4 = nullptr;
    QRadioButton* Option3 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QCheckBox* Check3 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* Check1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QRadioButton* Option2 = nullptr;
    QRadioButton* Option1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QPushButton* Command5 = nullptr;
    QLineEdit* Text9 = nullptr;
    QLineEdit* Text8 = nullptr;
    QLineEdit* Text7 = nullptr;
    QLineEdit* Text6 = nullptr;
    QLineEdit* Text5 = nullptr;
    QLineEdit* Text4 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command3 = nullptr;
    QLineEdit* Text3 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QGroupBox* Frame4 = nullptr;
    QLabel* Label1 = nullptr;
    QGroupBox* Frame5 = nullptr;
    QCheckBox* Check4 = nullptr;
    QLabel* lblExcellText = nullptr;
    QLabel* lblFolder = nullptr;
};

} // namespace zelnor::app
