#pragma once
// The one window of the program. It holds every input of a run and the status line the runs write
// to; its procedures read the widgets at the moment they are needed and hand the work to the core
// runs (listing/, sheet/).
#include "app/common_dialog.h"
#include "app/widget_feedback.h"
#include "app/window_design.h"
#include "base/int16.h"
#include "listing/text_list_state.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QCloseEvent;
class QEvent;
class QThread;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zelnor::app {

// The widget class that shows a control of each kind.
template <ControlKind Kind> struct WidgetOfKind;
template <> struct WidgetOfKind<ControlKind::OptionButton> { using type = QRadioButton; };
template <> struct WidgetOfKind<ControlKind::TickBox> { using type = QCheckBox; };
template <> struct WidgetOfKind<ControlKind::Frame> { using type = QGroupBox; };
template <> struct WidgetOfKind<ControlKind::PushButton> { using type = QPushButton; };
template <> struct WidgetOfKind<ControlKind::TextBox> { using type = QLineEdit; };
template <> struct WidgetOfKind<ControlKind::Label> { using type = QLabel; };
template <ControlKind Kind> using WidgetOf = typename WidgetOfKind<Kind>::type;

class frmZelnor : public QWidget {
    Q_OBJECT

public:
    // With Qt's own file dialogs and message boxes.
    explicit frmZelnor(QWidget* parent = nullptr);
    // With the dialogs and message boxes given, which must outlive the window (tests script them).
    frmZelnor(FileDialogPresenter& dialogs, MessagePresenter& messages, QWidget* parent = nullptr);
    ~frmZelnor() override;

    // As a file manager opens a program with a file: a folder into Text1 in text mode, anything
    // else (a form file) into Text1 in spreadsheet mode.
    void openInput(const QString& path);

    const CommonDialog& formDialog() const noexcept { return CommonDialog1; }
    const CommonDialog& outputDialog() const noexcept { return CommonDialog2; }
    // The run in progress works on it: read it only while no run is busy.
    const listing::TextListState& listState() const noexcept { return m_listState; }
    // From "&Start" until the run has ended and its last status text is shown.
    bool isRunning() const noexcept { return m_run != nullptr; }

signals:
    // "E&xit" was clicked: the program is to end at once.
    void exitRequested();
    void runStarted();
    void runFinished();
    // Emitted on the run's own thread for every status text the run sets, before it goes on; a slot
    // connected directly runs there, at that moment of the run.
    void runStatusSet(const QString& text);

protected:
    // Closing the window during a run asks nothing: the run goes on to its end without showing its
    // messages, so that its files are complete and closed, and the window's destructor waits for
    // it; the program ends then.
    void closeEvent(QCloseEvent* event) override;
    // During a run, drops every input to the window (the controls keep their look); at all times,
    // keeps Alt+letter out of the text boxes, lets Enter press the focused button and lets Up and
    // Down move between options.
    bool eventFilter(QObject* watched, QEvent* event) override;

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
    // Runs `work` on a thread of its own, so that the window goes on painting itself meanwhile.
    void runOnItsOwnThread(std::function<void()> work);
    void endRun();
    // From the start of a run to its end no control takes the focus, and then it is given back to
    // the control that had it.
    void holdFocus();
    void releaseFocus();
    // Up and Down on an option: the option `step` places on in its group (round its end) takes the
    // focus and is selected.
    void moveAmongOptions(QRadioButton& from, int step);

    void browseFormFile();
    void startRun();
    void exitProgram();
    void browseOutputFile();
    void restoreDefaultWidths();
    void chooseTextMode(bool selected);
    void chooseSpreadsheetMode(bool selected);

    // The control of the design named `Name`, as the widget of its kind.
    template <ControlName Name> auto* control() const {
        return static_cast<WidgetOf<kWindowDesign[Name.index].kind>*>(m_controls[Name.index]);
    }
    // The six width boxes, column 1 to 6.
    std::array<QLineEdit*, 6> widthBoxes() const;

    std::unique_ptr<FileDialogPresenter> m_ownDialogs;
    std::unique_ptr<MessagePresenter> m_ownMessages;
    FileDialogPresenter* m_dialogs;
    MessagePresenter* m_messages;
    std::unique_ptr<WidgetFeedback> m_feedback;

    // FileList, FileIndex and ControlCount live as long as the window; each text run resets them.
    listing::TextListState m_listState;

    CommonDialog CommonDialog1{"*.frm", "*.frm"};
    CommonDialog CommonDialog2{"*.txt", "*.txt"};

    // Every control of the design, in the design's order.
    std::array<QWidget*, kWindowDesign.size()> m_controls{};

    // The control that had the focus when the run started, and the focus policies the run holds.
    QPointer<QWidget> m_focusBeforeRun;
    std::vector<std::pair<QWidget*, Qt::FocusPolicy>> m_heldFocusPolicies;

    // The thread of the run in progress, if any.
    std::unique_ptr<QThread> m_run;
};

} // namespace zelnor::app
