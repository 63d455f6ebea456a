#include "app/frm_zelnor.h"

#include "app/output_browse.h"
#include "app/qt_presenters.h"
#include "app/status_label.h"
#include "app/window_design.h"
#include "app/zelnor_look.h"
#include "base/run_error.h"
#include "base/stop_signals.h"
#include "listing/make_text_list.h"
#include "sheet/make_excel_list.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zelnor::app {

namespace {

constexpr base::Int16 kTrue = -1;
constexpr base::Int16 kFalse = 0;

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QWidget* createControl(const ControlDesign& design, QWidget* container) {
    const QString caption = toQString(design.caption);
    switch (design.kind) {
    case ControlKind::OptionButton: {
        auto* button = new QRadioButton(caption, container);
        button->setChecked(design.on);
        return button;
    }
    case ControlKind::TickBox: {
        auto* box = new QCheckBox(caption, container);
        box->setChecked(design.on);
        return box;
    }
    case ControlKind::Frame:
        return new QGroupBox(caption, container);
    case ControlKind::PushButton: {
        auto* button = new QPushButton(caption, container);
        button->setAutoDefault(false);
        return button;
    }
    case ControlKind::TextBox:
        return new QLineEdit(container);
    case ControlKind::Label: {
        auto* label =
            design.name == "Label1" ? new StatusLabel(caption, container) : new QLabel(caption, container);
        // Paths and file names are shown as they are, never taken for markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    }
    throw std::logic_error("unknown control kind");
}

// What a user does to the window with the keyboard, the mouse, a pen or a finger.
bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool takesFocus(ControlKind kind) {
    return kind != ControlKind::Frame && kind != ControlKind::Label;
}

// The folder a file dialog for the field holding `path` opens in: the path's own folder, or the
// nearest one above it that exists; empty for an empty field, which leaves the dialog to its own.
std::string folderForDialog(const QString& path) {
    if (path.isEmpty())
        return {};
    QFileInfo at(QFileInfo(path).absoluteFilePath());
    while (!at.isDir() && !at.isRoot())
        at = QFileInfo(at.path());
    return at.absoluteFilePath().toStdString();
}

// Both browse buttons read "..", which tells a screen reader's user nothing; they are named for the
// field they fill in the mode.
void nameBrowseButtons(QPushButton& formBrowse, QPushButton& outputBrowse, bool useExcel) {
    formBrowse.setAccessibleName(useExcel ? QStringLiteral("Browse for the form file")
                                          : QStringLiteral("Browse for the forms folder"));
    formBrowse.setAccessibleDescription(
        useExcel ? QStringLiteral("Chooses the form file whose controls are listed")
                 : QStringLiteral(
                       "Browses for a form file in Excell mode only; type the forms folder in its box"));
    outputBrowse.setAccessibleName(useExcel ? QStringLiteral("Browse for the workbook")
                                            : QStringLiteral("Browse for the text file"));
    outputBrowse.setAccessibleDescription(
        useExcel ? QStringLiteral("Chooses the workbook the controls are saved in")
                 : QStringLiteral("Chooses the text file the listing is written to"));
}

// A screen reader names a text box by its label's caption, without the colon.
void nameBoxAfterItsLabel(const QLabel& label) {
    QString name = label.text();
    if (name.endsWith(u':'))
        name.chop(1);
    label.buddy()->setAccessibleName(name);
}

} // namespace

frmZelnor::frmZelnor(QWidget* parent) : frmZelnor(nullptr, nullptr, parent) {}

frmZelnor::frmZelnor(FileDialogPresenter& dialogs, MessagePresenter& messages, QWidget* parent)
    : frmZelnor(&dialogs, &messages, parent) {}

frmZelnor::frmZelnor(FileDialogPresenter* dialogs, MessagePresenter* messages, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_dialogs(dialogs), m_messages(messages) {
    if (m_dialogs == nullptr) {
        m_ownDialogs = std::make_unique<QtFileDialogPresenter>(this);
        m_dialogs = m_ownDialogs.get();
    }
    if (m_messages == nullptr) {
        m_ownMessages = std::make_unique<QtMessagePresenter>(this);
        m_messages = m_ownMessages.get();
    }
    setObjectName(QStringLiteral("frmZelnor"));
    setWindowTitle(QStringLiteral("Zelnor"));
    const double dpi = logicalDpiX();
    // A fixed single border: the size is fixed and the window flags above leave out maximise, so
    // the window manager offers neither resizing nor maximising.
    setFixedSize(twipsToPixels(kClientWidthTwips, dpi), twipsToPixels(kClientHeightTwips, dpi));
    buildControls();
    m_feedback = std::make_unique<WidgetFeedback>(*control<"Label1">(), *m_messages);
    connect(m_feedback.get(), &WidgetFeedback::statusSet, this, &frmZelnor::runStatusSet,
            Qt::DirectConnection);
    connectHandlers();
    formLoad();
}

frmZelnor::~frmZelnor() {
    if (m_run) {
        m_feedback->abandonMessages();
        m_run->wait();
    }
}

void frmZelnor::buildControls() {
    const double dpi = logicalDpiX();
    std::vector<std::pair<int, QWidget*>> focusOrder;
    for (std::size_t index = 0; index < kWindowDesign.size(); ++index) {
        const ControlDesign& design = kWindowDesign[index];
        QWidget* container = this;
        if (!design.container.empty()) {
            container = findChild<QWidget*>(toQString(design.container), Qt::FindDirectChildrenOnly);
            if (container == nullptr)
                throw std::logic_error("a frame must come before the controls it holds");
        }
        QWidget* control = createControl(design, container);
        control->setObjectName(toQString(design.name));
        const PixelRect rect = toPixels(design.rect, dpi);
        control->setGeometry(rect.left, rect.top, rect.width, rect.height);
        control->setEnabled(design.usedIn != UsedIn::SpreadsheetMode);
        m_controls[index] = control;
        if (takesFocus(design.kind))
            focusOrder.emplace_back(design.tabIndex, control);
        if (design.kind == ControlKind::TextBox || design.kind == ControlKind::PushButton ||
            design.kind == ControlKind::OptionButton)
            control->installEventFilter(this);
    }
    std::sort(focusOrder.begin(), focusOrder.end(),
              [](const auto& left, const auto& right) { return left.first < right.first; });
    for (std::size_t i = 1; i < focusOrder.size(); ++i)
        setTabOrder(focusOrder[i - 1].second, focusOrder[i].second);

    for (std::size_t index = 0; index < kWindowDesign.size(); ++index) {
        if (kWindowDesign[index].labels.empty())
            continue;
        auto* label = static_cast<QLabel*>(m_controls[index]);
        for (std::size_t box = 0; box < kWindowDesign.size(); ++box)
            if (kWindowDesign[box].name == kWindowDesign[index].labels)
                label->setBuddy(m_controls[box]);
        nameBoxAfterItsLabel(*label);
    }

    // Two independent groups of options: Qt's automatic grouping by parent would also take in the
    // options of "Page Setup", which are children of a child of the window.
    for (const auto& [first, second] : {std::pair{control<"Option3">(), control<"Option4">()},
                                        std::pair{control<"Option1">(), control<"Option2">()}}) {
        auto* group = new QButtonGroup(this);
        group->addButton(first);
        group->addButton(second);
    }

    // The mode options lie over the "File Format" frame, which comes later in the design and would
    // otherwise cover them.
    control<"Option3">()->raise();
    control<"Option4">()->raise();

    QLabel* status = control<"Label1">();
    status->setFont(statusFont());
    status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette statusPalette = status->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        statusPalette.setColor(group, QPalette::WindowText, QColor(128, 0, 0));
    status->setPalette(statusPalette);
    status->setAutoFillBackground(false);

    nameBrowseButtons(*control<"Command1">(), *control<"Command4">(), false);
}

void frmZelnor::connectHandlers() {
    connect(control<"Command1">(), &QPushButton::clicked, this, &frmZelnor::browseFormFile);
    connect(control<"Command2">(), &QPushButton::clicked, this, &frmZelnor::startRun);
    connect(control<"Command3">(), &QPushButton::clicked, this, &frmZelnor::exitProgram);
    connect(control<"Command4">(), &QPushButton::clicked, this, &frmZelnor::browseOutputFile);
    connect(control<"Command5">(), &QPushButton::clicked, this, &frmZelnor::restoreDefaultWidths);
    connect(control<"Option3">(), &QRadioButton::toggled, this, &frmZelnor::chooseTextMode);
    connect(control<"Option4">(), &QRadioButton::toggled, this, &frmZelnor::chooseSpreadsheetMode);
}

void frmZelnor::formLoad() {
    m_listState.reset();
    ResetColumns();
    m_listState.FileIndex = 0;
}

void frmZelnor::ResetColumns() {
    const auto boxes = widthBoxes();
    for (std::size_t column = 0; column < boxes.size(); ++column)
        boxes[column]->setText(toQString(sheet::kDefaultColumnWidths[column]));
}

std::array<QLineEdit*, 6> frmZelnor::widthBoxes() const {
    return {control<"Text4">(), control<"Text5">(), control<"Text6">(),
            control<"Text7">(), control<"Text8">(), control<"Text9">()};
}

void frmZelnor::SetExcelMode(const base::Int16& UseExcel) {
    const bool useExcel = UseExcel != 0;
    control<"lblFolder">()->setText(useExcel ? QStringLiteral("Form File:")
                                             : QStringLiteral("Forms Folder:"));
    control<"lblExcellText">()->setText(useExcel ? QStringLiteral("Excell Filename:")
                                                 : QStringLiteral("Text Filename:"));
    nameBoxAfterItsLabel(*control<"lblFolder">());
    nameBoxAfterItsLabel(*control<"lblExcellText">());
    nameBrowseButtons(*control<"Command1">(), *control<"Command4">(), useExcel);
    CommonDialog2.setFileName(useExcel ? "*.xls" : "*.txt");
    CommonDialog2.setFilter(outputFilter(useExcel));
    // "Recursive" takes the opposite truth value: all 16 bits inverted, so -1 gives 0 and 0 gives -1.
    const auto notUseExcel = static_cast<base::Int16>(~UseExcel);
    for (std::size_t index = 0; index < kWindowDesign.size(); ++index) {
        if (kWindowDesign[index].usedIn == UsedIn::SpreadsheetMode)
            m_controls[index]->setEnabled(useExcel);
        else if (kWindowDesign[index].usedIn == UsedIn::TextMode)
            m_controls[index]->setEnabled(notUseExcel != 0);
    }
}

void frmZelnor::MakeTextList() {
    // The inputs are read here, at the start, on the window's thread.
    listing::TextListInputs inputs;
    inputs.folder = control<"Text1">()->text().toStdString();
    inputs.outputFile = control<"Text3">()->text().toStdString();
    inputs.recursive = control<"Check4">()->isChecked();
    runOnItsOwnThread(
        [this, inputs = std::move(inputs)] { listing::MakeTextList(inputs, m_listState, *m_feedback); });
}

void frmZelnor::MakeExcelList() {
    sheet::ExcelListInputs inputs;
    inputs.formFile = control<"Text1">()->text().toStdString();
    inputs.workbookFile = control<"Text3">()->text().toStdString();
    inputs.headingBold = control<"Check1">()->isChecked();
    inputs.headingOnEachPage = control<"Check2">()->isChecked();
    inputs.wrapText = control<"Check3">()->isChecked();
    inputs.portrait = control<"Option2">()->isChecked();
    const auto boxes = widthBoxes();
    for (std::size_t column = 0; column < inputs.columnWidths.size(); ++column)
        inputs.columnWidths[column] = boxes[column]->text().toStdString();
    runOnItsOwnThread([this, inputs = std::move(inputs)] {
        // The decision stays in sight after the run, so that a user who sees wrongly decoded texts
        // learns why and how to name the page.
        if (const auto result = sheet::MakeExcelList(inputs, *m_feedback); result.codePage)
            m_feedback->setStatus(sheet::doneStatus(*result.codePage));
    });
}

void frmZelnor::runOnItsOwnThread(std::function<void()> work) {
    m_run.reset(QThread::create([this, work = std::move(work)] {
        // A stop signal is handled on the window's thread, never between a write of the run's
        // output and its record of what it wrote (the handler cuts the output back to that).
        base::blockStopSignalsInThisThread();
        // The runs show the errors that end them; what else escapes them is shown here, so that no
        // error ends the program and the window takes the next run.
        try {
            work();
        } catch (const base::RunError& error) {
            m_feedback->showMessage(error.message());
        } catch (const std::exception& error) {
            m_feedback->showMessage(error.what());
        }
    }));
    connect(m_run.get(), &QThread::finished, this, &frmZelnor::endRun);
    holdFocus();
    QCoreApplication::instance()->installEventFilter(this);
    emit runStarted();
    m_run->start();
}

void frmZelnor::endRun() {
    m_run->wait();
    m_run.reset();
    QCoreApplication::instance()->removeEventFilter(this);
    releaseFocus();
    m_feedback->showLatestStatus();
    // The runs take the busy pointer back themselves; this keeps the program usable should one not.
    m_feedback->showBusyPointer(false);
    emit runFinished();
}

void frmZelnor::holdFocus() {
    // Qt gives the focus on a mouse press before any event filter sees the press, so a dropped
    // click would still move it, and Enter or Space after the run would act on the control clicked.
    // Without a focus policy no control takes it; the look stays as it is.
    m_focusBeforeRun = focusWidget();
    m_heldFocusPolicies.clear();
    for (QWidget* widget : m_controls) {
        if (widget->focusPolicy() == Qt::NoFocus)
            continue;
        m_heldFocusPolicies.emplace_back(widget, widget->focusPolicy());
        widget->setFocusPolicy(Qt::NoFocus);
    }
}

void frmZelnor::releaseFocus() {
    for (const auto& [widget, policy] : m_heldFocusPolicies)
        widget->setFocusPolicy(policy);
    m_heldFocusPolicies.clear();
    if (m_focusBeforeRun && focusWidget() != m_focusBeforeRun)
        m_focusBeforeRun->setFocus(Qt::OtherFocusReason);
}

void frmZelnor::closeEvent(QCloseEvent* event) {
    if (m_run)
        m_feedback->abandonMessages();
    QWidget::closeEvent(event);
}

bool frmZelnor::eventFilter(QObject* watched, QEvent* event) {
    // During a run this filter sees the whole program's events: the message boxes take theirs.
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this)
        return QWidget::eventFilter(watched, event);
    if (m_run && isInput(event->type()))
        return true;
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (auto* option = qobject_cast<QRadioButton*>(watched)) {
        // Qt moves between options by their places, and ours stand side by side, so Up and Down
        // found none; they go to the previous and the next option of the group, as on every desktop.
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && modifiers == Qt::NoModifier &&
            option->group() != nullptr) {
            moveAmongOptions(*option, key->key() == Qt::Key_Down ? 1 : -1);
            return true;
        }
    } else if (auto* button = qobject_cast<QPushButton*>(watched)) {
        // As on the platform the design comes from: Enter presses the button that has the focus.
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            if (!key->isAutoRepeat())
                button->click();
            return true;
        }
    } else if (qobject_cast<QLineEdit*>(watched) != nullptr) {
        // An Alt+letter that is no access key is no text either. AltGr, which types text, comes as
        // Ctrl+Alt on Windows and as a key of its own elsewhere; on macOS Option types text.
#ifndef Q_OS_MACOS
        const auto modifiers = key->modifiers();
        if (modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ControlModifier) &&
            !key->text().isEmpty())
            return true;
#endif
    }
    return QWidget::eventFilter(watched, event);
}

void frmZelnor::moveAmongOptions(QRadioButton& from, int step) {
    const QList<QAbstractButton*> options = from.group()->buttons();
    const auto count = options.size();
    qsizetype at = options.indexOf(&from);
    // The next enabled option, round the group's end.
    for (qsizetype tried = 1; tried < count; ++tried) {
        at = (at + step + count) % count;
        QAbstractButton* next = options[at];
        if (!next->isEnabled() || !next->isVisible())
            continue;
        next->setFocus(Qt::TabFocusReason);
        next->click();
        return;
    }
}

void frmZelnor::browseFormFile() {
    CommonDialog1.showOpen(*m_dialogs, folderForDialog(control<"Text1">()->text()));
    control<"Text1">()->setText(toQString(CommonDialog1.fileName()));
}

void frmZelnor::startRun() {
    // Input is dropped during a run; this also holds off a click made by the program.
    if (m_run)
        return;
    if (control<"Option4">()->isChecked())
        MakeExcelList();
    else
        MakeTextList();
}

void frmZelnor::exitProgram() {
    emit exitRequested();
}

void frmZelnor::browseOutputFile() {
    CommonDialog2.showSave(*m_dialogs, folderForDialog(control<"Text3">()->text()));
    control<"Text3">()->setText(toQString(outputFileName(
        CommonDialog2.fileName(), control<"Option4">()->isChecked(), CommonDialog2.chosenFilter())));
}

void frmZelnor::restoreDefaultWidths() {
    ResetColumns();
}

void frmZelnor::openInput(const QString& path) {
    const bool folder = QFileInfo(path).isDir();
    (folder ? control<"Option3">() : control<"Option4">())->setChecked(true);
    control<"Text1">()->setText(path);
}

void frmZelnor::chooseTextMode(bool selected) {
    if (selected)
        SetExcelMode(kFalse);
}

void frmZelnor::chooseSpreadsheetMode(bool selected) {
    if (selected)
        SetExcelMode(kTrue);
}

} // namespace zelnor::app
