#include "app/frm_zelnor.h"

#include "app/output_browse.h"
#include "app/qt_presenters.h"
#include "app/window_design.h"
#include "app/zelnor_look.h"
#include "base/run_error.h"
#include "listing/make_text_list.h"
#include "sheet/make_excel_list.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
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
        auto* label = new QLabel(caption, container);
        // Paths and file names are shown as they are, never taken for markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    }
    throw std::logic_error("unknown control kind");
}

bool takesFocus(ControlKind kind) {
    return kind != ControlKind::Frame && kind != ControlKind::Label;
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
    m_feedback = std::make_unique<WidgetFeedback>(*this, *Label1, *m_messages);
    connectHandlers();
    formLoad();
}

frmZelnor::~frmZelnor() = default;

void frmZelnor::buildControls() {
    const double dpi = logicalDpiX();
    std::vector<std::pair<int, QWidget*>> focusOrder;
    for (const ControlDesign& design : kWindowDesign) {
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
        control->setEnabled(design.enabled);
        if (takesFocus(design.kind))
            focusOrder.emplace_back(design.tabIndex, control);
    }
    std::sort(focusOrder.begin(), focusOrder.end(),
              [](const auto& left, const auto& right) { return left.first < right.first; });
    for (std::size_t i = 1; i < focusOrder.size(); ++i)
        setTabOrder(focusOrder[i - 1].second, focusOrder[i].second);

    const auto control = [this]<class Widget>(Widget*& member, const char* name) {
        member = findChild<Widget*>(QString::fromLatin1(name));
        if (member == nullptr)
            throw std::logic_error(std::string("the design has no control ") + name);
    };
    control(Option4, "Option4");
    control(Option3, "Option3");
    control(Frame3, "Frame3");
    control(Check3, "Check3");
    control(Check2, "Check2");
    control(Check1, "Check1");
    control(Frame2, "Frame2");
    control(Option2, "Option2");
    control(Option1, "Option1");
    control(Frame1, "Frame1");
    control(Command5, "Command5");
    control(Text9, "Text9");
    control(Text8, "Text8");
    control(Text7, "Text7");
    control(Text6, "Text6");
    control(Text5, "Text5");
    control(Text4, "Text4");
    control(Label8, "Label8");
    control(Label7, "Label7");
    control(Label6, "Label6");
    control(Label5, "Label5");
    control(Label4, "Label4");
    control(Label3, "Label3");
    control(Command4, "Command4");
    control(Command3, "Command3");
    control(Text3, "Text3");
    control(Command2, "Command2");
    control(Command1, "Command1");
    control(Text1, "Text1");
    control(Frame4, "Frame4");
    control(Label1, "Label1");
    control(Frame5, "Frame5");
    control(Check4, "Check4");
    control(lblExcellText, "lblExcellText");
    control(lblFolder, "lblFolder");

    // Two independent groups of options: Qt's automatic grouping by parent would also take in the
    // options of "Page Setup", which are children of a child of the window.
    for (const auto& [first, second] : {std::pair{Option3, Option4}, std::pair{Option1, Option2}}) {
        auto* group = new QButtonGroup(this);
        group->addButton(first);
        group->addButton(second);
    }

    // The mode options lie over the "File Format" frame, which comes later in the design and would
    // otherwise cover them.
    Option3->raise();
    Option4->raise();

    Label1->setFont(statusFont());
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette statusPalette = Label1->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        statusPalette.setColor(group, QPalette::WindowText, QColor(128, 0, 0));
    Label1->setPalette(statusPalette);
    Label1->setAutoFillBackground(false);
}

void frmZelnor::connectHandlers() {
    connect(Command1, &QPushButton::clicked, this, &frmZelnor::command1Click);
    connect(Command2, &QPushButton::clicked, this, &frmZelnor::command2Click);
    connect(Command3, &QPushButton::clicked, this, &frmZelnor::command3Click);
    connect(Command4, &QPushButton::clicked, this, &frmZelnor::command4Click);
    connect(Command5, &QPushButton::clicked, this, &frmZelnor::command5Click);
    connect(Option3, &QRadioButton::toggled, this, &frmZelnor::option3Click);
    connect(Option4, &QRadioButton::toggled, this, &frmZelnor::option4Click);
}

void frmZelnor::formLoad() {
    m_listState.reset();
    ResetColumns();
    m_listState.FileIndex = 0;
}

void frmZelnor::ResetColumns() {
    Text4->setText(QStringLiteral("10"));
    Text5->setText(QStringLiteral("17.71"));
    Text6->setText(QStringLiteral("31.29"));
    Text7->setText(QStringLiteral("28.29"));
    Text8->setText(QStringLiteral("13"));
    Text9->setText(QStringLiteral("28"));
}

void frmZelnor::SetExcelMode(const base::Int16& UseExcel) {
    const bool useExcel = UseExcel != 0;
    lblFolder->setText(useExcel ? QStringLiteral("Form File:") : QStringLiteral("Forms Folder:"));
    lblExcellText->setText(useExcel ? QStringLiteral("Excell Filename:") : QStringLiteral("Text Filename:"));
    const std::string pattern = useExcel ? "*.xls" : "*.txt";
    CommonDialog2.setFileName(pattern);
    CommonDialog2.setFilter(pattern);
    for (QWidget* control :
         {static_cast<QWidget*>(Command1), static_cast<QWidget*>(Command5), static_cast<QWidget*>(Check1),
          static_cast<QWidget*>(Check2), static_cast<QWidget*>(Check3)})
        control->setEnabled(useExcel);
    // "Recursive" takes the opposite truth value: all 16 bits inverted, so -1 gives 0 and 0 gives -1.
    const auto notUseExcel = static_cast<base::Int16>(~UseExcel);
    Check4->setEnabled(notUseExcel != 0);
    for (QWidget* control :
         std::initializer_list<QWidget*>{Option1, Option2, Text4, Text5, Text6, Text7, Text8, Text9, Label3,
                                         Label4, Label5, Label6, Label7, Label8, Frame1, Frame2, Frame3})
        control->setEnabled(useExcel);
}

void frmZelnor::MakeTextList() {
    listing::TextListInputs inputs;
    inputs.folder = Text1->text().toStdString();
    inputs.outputFile = Text3->text().toStdString();
    inputs.recursive = Check4->isChecked();
    listing::MakeTextList(inputs, m_listState, *m_feedback);
}

void frmZelnor::MakeExcelList() {
    sheet::ExcelListInputs inputs;
    inputs.formFile = Text1->text().toStdString();
    inputs.workbookFile = Text3->text().toStdString();
    inputs.headingBold = Check1->isChecked();
    inputs.headingOnEachPage = Check2->isChecked();
    inputs.wrapText = Check3->isChecked();
    inputs.portrait = Option2->isChecked();
    const QLineEdit* widths[] = {Text4, Text5, Text6, Text7, Text8, Text9};
    for (std::size_t column = 0; column < inputs.columnWidths.size(); ++column)
        inputs.columnWidths[column] = widths[column]->text().toStdString();
    sheet::MakeExcelList(inputs, *m_feedback);
}

void frmZelnor::command1Click() {
    CommonDialog1.showOpen(*m_dialogs);
    Text1->setText(toQString(CommonDialog1.fileName()));
}

void frmZelnor::command2Click() {
    // The runs show the errors that end them; what else escapes them is shown here, so that no
    // error ends the program and the window takes the next run.
    try {
        if (Option4->isChecked())
            MakeExcelList();
        else
            MakeTextList();
    } catch (const base::RunError& error) {
        m_feedback->showMessage(error.message());
    } catch (const std::exception& error) {
        m_feedback->showMessage(error.what());
    }
    // The runs restore the pointer themselves; this keeps the window usable should one not.
    m_feedback->setBusy(false);
}

void frmZelnor::command3Click() {
    emit exitRequested();
}

void frmZelnor::command4Click() {
    CommonDialog2.showSave(*m_dialogs);
    Text3->setText(toQString(outputFileName(CommonDialog2.fileName(), Option4->isChecked())));
}

void frmZelnor::command5Click() {
    ResetColumns();
}

void frmZelnor::option3Click(bool selected) {
    if (selected)
        SetExcelMode(kFalse);
}

void frmZelnor::option4Click(bool selected) {
    if (selected)
        SetExcelMode(kTrue);
}

} // namespace zelnor::app
