// The window as it opens, its two modes, its look and its keys.
#include "app/frm_zelnor.h"
#include "app/status_label.h"
#include "app/window_design.h"
#include "app/zelnor_look.h"
#include "tests/app/scripted_presenters.h"
#include "tests/app/window_fixture.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QtTest>

using zelnor::app::frmZelnor;

namespace {

// One row for each control, compared field by field with the widget found under `name`. A row must
// name an existing object, and the names are the design's own.
struct Expected {
    const char* name;
    // Compared with inherits(), so a subclass passes too.
    const char* kind;
    // The object name of the direct parent. The position in `pixels` is relative to this parent,
    // not to the window.
    const char* container;
    const char* caption;
    QRect pixels; // at 96 dpi: the design's twips divided by 15
    // False as well for a control that cannot be switched on, such as a label or a text box.
    bool on;
    // What isEnabled() reports, which is false too when only the parent is disabled. That is why
    // the contents of a disabled frame count as disabled.
    bool enabled;
};

// The window right after start, as a user finds it.
const Expected kStart[] = {
    {"Option4", "QRadioButton", "frmZelnor", "Excell", {276, 18, 55, 16}, false, true},
    {"Option3",
     "QRadioButton",
     "frmZelnor",
     "Text File Format (All .frm files in selected folder)",
     {9, 18, 241, 16},
     true,
     true},
    {"Frame3", "QGroupBox", "frmZelnor", "General Options", {2, 195, 199, 71}, false, false},
    {"Check3", "QCheckBox", "Frame3", "Wrap Text", {12, 50, 79, 13}, true, false},
    {"Check2", "QCheckBox", "Frame3", "Heading On Each Page", {12, 34, 147, 13}, true, false},
    {"Check1", "QCheckBox", "Frame3", "Heading Bold", {12, 18, 111, 13}, true, false},
    {"Frame2", "QGroupBox", "frmZelnor", "Page Setup", {202, 195, 167, 45}, false, false},
    {"Option2", "QRadioButton", "Frame2", "Portrait", {98, 22, 63, 13}, false, false},
    {"Option1", "QRadioButton", "Frame2", "Landscape", {8, 22, 79, 13}, true, false},
    {"Frame1", "QGroupBox", "frmZelnor", "Column Settings", {3, 120, 367, 69}, false, false},
    {"Command5", "QPushButton", "Frame1", "&Reset", {309, 42, 49, 20}, false, false},
    {"Text9", "QLineEdit", "Frame1", "28", {256, 43, 43, 19}, false, false},
    {"Text8", "QLineEdit", "Frame1", "13", {256, 21, 43, 19}, false, false},
    {"Text7", "QLineEdit", "Frame1", "28.29", {158, 43, 43, 19}, false, false},
    {"Text6", "QLineEdit", "Frame1", "31.29", {158, 21, 43, 19}, false, false},
    {"Text5", "QLineEdit", "Frame1", "17.71", {60, 43, 43, 19}, false, false},
    {"Text4", "QLineEdit", "Frame1", "10", {60, 21, 43, 19}, false, false},
    {"Label8", "QLabel", "Frame1", "Column 6:", {206, 45, 49, 19}, false, false},
    {"Label7", "QLabel", "Frame1", "Column 5:", {206, 23, 49, 19}, false, false},
    {"Label6", "QLabel", "Frame1", "Column 4:", {108, 45, 49, 19}, false, false},
    {"Label5", "QLabel", "Frame1", "Column 3:", {108, 23, 49, 19}, false, false},
    {"Label4", "QLabel", "Frame1", "Column 2:", {10, 45, 49, 19}, false, false},
    {"Label3", "QLabel", "Frame1", "Column 1:", {10, 23, 49, 19}, false, false},
    {"Command4", "QPushButton", "frmZelnor", "..", {342, 90, 26, 21}, false, true},
    {"Command3", "QPushButton", "frmZelnor", "E&xit", {324, 243, 45, 23}, false, true},
    {"Text3", "QLineEdit", "frmZelnor", "", {87, 90, 251, 21}, false, true},
    {"Command2", "QPushButton", "frmZelnor", "&Start", {204, 243, 119, 23}, false, true},
    {"Command1", "QPushButton", "frmZelnor", "..", {342, 66, 26, 21}, false, false},
    {"Text1", "QLineEdit", "frmZelnor", "", {87, 66, 251, 21}, false, true},
    {"Frame4", "QGroupBox", "frmZelnor", "Status", {2, 271, 367, 33}, false, true},
    {"Label1", "QLabel", "Frame4", "...Idle", {6, 15, 353, 10}, false, true},
    {"Frame5", "QGroupBox", "frmZelnor", "File Format", {3, 3, 364, 55}, false, true},
    {"Check4", "QCheckBox", "Frame5", "Recursive", {6, 36, 109, 13}, true, true},
    {"lblExcellText", "QLabel", "frmZelnor", "Text Filename:", {4, 96, 81, 13}, false, true},
    {"lblFolder", "QLabel", "frmZelnor", "Forms Folder:", {4, 69, 84, 15}, false, true},
};

// Gives the text a control shows, from whichever property its class keeps it in. Access-key marks
// stay in, so the exit button gives "E&xit". For a text box it is the contents, and for any other
// widget it is empty.
QString captionOf(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* box = qobject_cast<const QGroupBox*>(widget))
        return box->title();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    return {};
}

// Push buttons are buttons too but not checkable, so they count as off, like widgets that are no
// buttons at all.
bool isOn(const QWidget* widget) {
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    return button != nullptr && button->isCheckable() && button->isChecked();
}

// What the user sees of a control that a mode switch must leave alone.
QString valuesOf(const frmZelnor& window) {
    // Builds one line of text from all text boxes, checkable buttons and the status, such as
    // "Check1+" or "Text1=/forms", so two moments can be compared at once. Option3 and Option4 are
    // left out because the mode switch itself changes them.
    QStringList values;
    for (const auto* edit : window.findChildren<QLineEdit*>())
        values << edit->objectName() + "=" + edit->text();
    for (const auto* button : window.findChildren<QAbstractButton*>())
        if (button->isCheckable() && button->objectName() != "Option3" && button->objectName() != "Option4")
            values << button->objectName() + (button->isChecked() ? "+" : "-");
    values << window.findChild<QLabel*>("Label1")->text();
    // Sorting makes the result independent of the order in which the widgets are found.
    values.sort();
    return values.join(' ');
}

// Returns the enabled ones in the order of `names`. A result equal to the list given means all are
// enabled, and an empty one means none is. Each name must exist in the window, because the widget
// found is used without a check.
QStringList enabledOf(const frmZelnor& window, const QStringList& names) {
    QStringList result;
    for (const auto& name : names)
        if (window.findChild<QWidget*>(name)->isEnabled())
            result << name;
    return result;
}

// The controls the design gives to one mode only.
QStringList usedIn(zelnor::app::UsedIn mode) {
    QStringList names;
    // Reads the design table itself, so a control that changes its mode there is checked in its
    // new role without a second list to keep in step.
    for (const auto& design : zelnor::app::kWindowDesign)
        if (design.usedIn == mode)
            names << QString::fromUtf8(design.name.data(), qsizetype(design.name.size()));
    return names;
}

const QStringList kSpreadsheetOnly = usedIn(zelnor::app::UsedIn::SpreadsheetMode);

} // namespace

// Most of these tests read or set controls by their object names, so renaming a control in the
// design breaks them. Tests of focus and keys also show and activate the window first, since key
// shortcuts and focus need an active window.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QApplication::setApplicationName("Zelnor");
        zelnor::app::applyZelnorLook();
        // Positions and sizes are compared in exact pixels, and these hold at 96 dpi only: an inch
        // has 1440 twips, and 1440 / 96 = 15 twips to the pixel. When this fails, Qt Test runs
        // none of the tests, so no misleading geometry failures follow.
        QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 96.0);
    }

    void opensWithEveryControlOfTheDesignInItsStartingState() {
        // The dialogs and messages are declared before the window, which works with these very
        // objects. Locals are destroyed in reverse order, so the window goes first.
        zelnor::test::ScriptedFileDialogs dialogs;
        zelnor::test::ScriptedMessages messages;
        frmZelnor window(dialogs, messages);
        for (const auto& expected : kStart) {
            const auto* widget = window.findChild<QWidget*>(expected.name);
            // Ends the test with the missing control's name before the pointer is used.
            QVERIFY2(widget != nullptr, expected.name);
            // The status line is a label that shortens what does not fit.
            QVERIFY2(widget->inherits(expected.kind), widget->metaObject()->className());
            QCOMPARE(widget->parentWidget()->objectName(), QString(expected.container));
            QCOMPARE(captionOf(widget), QString(expected.caption));
            QCOMPARE(widget->geometry(), expected.pixels);
            QCOMPARE(isOn(widget), expected.on);
            QCOMPARE(widget->isEnabled(), expected.enabled);
        }
        // The window opens in text mode, so the output dialog starts with the text pattern.
        QCOMPARE(window.formDialog().fileName(), "*.frm");
        QCOMPARE(window.formDialog().filter(), "*.frm");
        QCOMPARE(window.outputDialog().fileName(), "*.txt");
        QCOMPARE(window.outputDialog().filter(), "*.txt");
        QCOMPARE(window.listState().FileList, (std::vector<std::string>{"", ""}));
        QCOMPARE(window.listState().FileIndex, 0);
        // Opening the window must not ask or tell the user anything.
        QVERIFY(dialogs.uses.empty());
        QVERIFY(messages.texts.empty());
    }

    void hasAFixedSingleBorderWithMinimiseAndCloseButNoMaximise() {
        zelnor::test::ScriptedFileDialogs dialogs;
        zelnor::test::ScriptedMessages messages;
        frmZelnor window(dialogs, messages);
        QCOMPARE(window.windowTitle(), "Zelnor");
        QCOMPARE(window.size(), QSize(372, 307));
        // Equal minimum and maximum sizes are what keep the border from being dragged.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        const Qt::WindowFlags flags = window.windowFlags();
        QVERIFY(flags.testFlag(Qt::Window));
        // With this hint the title bar has just the buttons named by the other flags, which is how
        // maximise can be left out while minimise and close stay.
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    }

    void focusMovesInTheDesignsTabOrder() {
        zelnor::test::ScriptedFileDialogs dialogs;
        zelnor::test::ScriptedMessages messages;
        frmZelnor window(dialogs, messages);
        const QStringList expected = {"Option3",  "Check4",   "Option4", "Text1",  "Command1", "Text3",
                                      "Command4", "Text4",    "Text5",   "Text6",  "Text7",    "Text8",
                                      "Text9",    "Command5", "Check1",  "Check2", "Check3",   "Option1",
                                      "Option2",  "Command2", "Command3"};
        // Collects the controls in the order Tab would reach them, walking Qt's focus chain from
        // Option3.
        QStringList chain;
        QWidget* widget = window.findChild<QWidget*>("Option3");
        // The chain is a ring and would never end by itself. The limit of 200 steps stops the walk
        // when an expected control is missing, and the comparison then shows which.
        for (int step = 0; step < 200 && chain.size() < expected.size(); ++step) {
            // The chain also holds labels, frames and the like, which are passed over. Only the
            // focus policy is asked, not whether the control is enabled, so the width boxes appear
            // although they are disabled in text mode.
            if (widget->focusPolicy() != Qt::NoFocus && expected.contains(widget->objectName()) &&
                !chain.contains(widget->objectName()))
                chain << widget->objectName();
            widget = widget->nextInFocusChain();
        }
        QCOMPARE(chain, expected);
    }

    void switchingToSpreadsheetModeAndBackChangesOnlyTheModesControls() {
        zelnor::test::ScriptedFileDialogs dialogs;
        zelnor::test::ScriptedMessages messages;
        frmZelnor window(dialogs, messages);
        // These values differ from those at the start, so a switch that put the starting values
        // back would be noticed.
        window.findChild<QLineEdit*>("Text1")->setText("/forms");
        window.findChild<QLineEdit*>("Text3")->setText("/out/list.txt");
        window.findChild<QCheckBox*>("Check4")->setChecked(false);
        const QString before = valuesOf(window);

        window.findChild<QRadioButton*>("Option4")->click();
        QVERIFY(window.findChild<QRadioButton*>("Option4")->isChecked());
        QVERIFY(!window.findChild<QRadioButton*>("Option3")->isChecked());
        QCOMPARE(window.findChild<QLabel*>("lblFolder")->text(), "Form File:");
        QCOMPARE(window.findChild<QLabel*>("lblExcellText")->text(), "Excell Filename:");
        // The list returned equals the list asked for only when every spreadsheet control is
        // enabled.
        QCOMPARE(enabledOf(window, kSpreadsheetOnly), kSpreadsheetOnly);
        QCOMPARE(usedIn(zelnor::app::UsedIn::TextMode), QStringList{"Check4"});
        QVERIFY(!window.findChild<QCheckBox*>("Check4")->isEnabled());
        // The output pattern follows the mode, while the form pattern checked below stays "*.frm"
        // in both.
        QCOMPARE(window.outputDialog().fileName(), "*.xls");
        QCOMPARE(window.outputDialog().filter(), "*.xls;;*.xlsx");
        QCOMPARE(window.formDialog().fileName(), "*.frm");

        // Widths and ticks changed in spreadsheet mode stay when the mode changes back.
        window.findChild<QLineEdit*>("Text6")->setText("40");
        window.findChild<QCheckBox*>("Check1")->setChecked(false);
        window.findChild<QRadioButton*>("Option2")->click();
        const QString inSpreadsheetMode = valuesOf(window);
        // Makes sure the snapshot sees the three edits: "Text6=31.29" has become "Text6=40",
        // Check1 is off, and Option2 has taken over from Option1. A snapshot blind to them would
        // make the comparison after the switch back worthless.
        QVERIFY(inSpreadsheetMode != before);

        window.findChild<QRadioButton*>("Option3")->click();
        QCOMPARE(valuesOf(window), inSpreadsheetMode);
        QCOMPARE(window.findChild<QLabel*>("lblFolder")->text(), "Forms Folder:");
        QCOMPARE(window.findChild<QLabel*>("lblExcellText")->text(), "Text Filename:");
        // An empty list means that no spreadsheet control was left enabled.
        QCOMPARE(enabledOf(window, kSpreadsheetOnly), QStringList());
        QVERIFY(window.findChild<QCheckBox*>("Check4")->isEnabled());
        QCOMPARE(window.outputDialog().fileName(), "*.txt");
        QCOMPARE(window.outputDialog().filter(), "*.txt");
        // Controls that serve both modes must still be enabled after the round trip.
        for (const char* always : {"Command2", "Command3", "Command4", "Text1", "Text3", "Frame4", "Label1",
                                   "Frame5", "Option3", "Option4"})
            QVERIFY2(window.findChild<QWidget*>(always)->isEnabled(), always);
        QVERIFY(dialogs.uses.empty());
    }

    void accessKeysPressTheirButtons() {
        zelnor::test::ScriptedFileDialogs dialogs;
        zelnor::test::ScriptedMessages messages;
        frmZelnor window(dialogs, messages);
        window.show();
        window.activateWindow();
        // Access keys reach the buttons only while their window is active, so the test stops here
        // if it is not.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Qt takes the shortcut from the letter after "&" in the caption: "&Start" gives Alt+S,
        // "E&xit" Alt+X and "&Reset" Alt+R.
        QCOMPARE(window.findChild<QPushButton*>("Command2")->shortcut(), QKeySequence("Alt+S"));
        QCOMPARE(window.findChild<QPushButton*>("Command3")->shortcut(), QKeySequence("Alt+X"));
        QCOMPARE(window.findChild<QPushButton*>("Command5")->shortcut(), QKeySequence("Alt+R"));

        auto* width = window.findChild<QLineEdit*>("Text4");
        // "99" is not the starting width, so a reset shows as a change to "10".
        width->setText("99");
        // An access key presses its button as a click shown for a moment, so the click comes later.
        QTest::keyClick(&window, Qt::Key_R, Qt::AltModifier);
        // That nothing happens cannot be polled for. The wait gives a wrongly accepted key the
        // time to do its work before the box is looked at.
        QTest::qWait(300);
        QCOMPARE(width->text(), "99"); // "&Reset" is disabled in text mode
        window.findChild<QRadioButton*>("Option4")->click();
        QTest::keyClick(&window, Qt::Key_R, Qt::AltModifier);
        QTRY_COMPARE(width->text(), "10");

        QSignalSpy exits(&window, &frmZelnor::exitRequested);
        QTest::keyClick(&window, Qt::Key_X, Qt::AltModifier);
        // The count must be exactly one: a single key press may not ask for the exit twice.
        QTRY_COMPARE(exits.count(), 1);
    }

    // A screen reader names each text box by the label in front of it, in the current mode.
    void everyTextBoxIsNamedByItsLabel() {
        zelnor::test::ScriptedFileDialogs dialogs;
        zelnor::test::ScriptedMessages messages;
        frmZelnor window(dialogs, messages);
        // Asks for the name the way a screen reader does, through Qt's accessibility interface,
        // not by reading the label.
        const auto nameOf = [&](const char* box) {
            return QAccessible::queryAccessibleInterface(window.findChild<QWidget*>(box))
                ->text(QAccessible::Name);
        };
        // In the order of the labels "Column 1:" to "Column 6:". The name expected is the label's
        // caption without the colon.
        const char* widths[] = {"Text4", "Text5", "Text6", "Text7", "Text8", "Text9"};
        for (int column = 0; column < 6; ++column)
            QCOMPARE(nameOf(widths[column]), "Column " + QString::number(column + 1));
        QCOMPARE(nameOf("Text1"), "Forms Folder");
        QCOMPARE(nameOf("Text3"), "Text Filename");
        // The same two boxes must change their names with the captions of their labels when the
        // mode changes.
        window.findChild<QRadioButton*>("Option4")->click();
        QCOMPARE(nameOf("Text1"), "Form File");
        QCOMPARE(nameOf("Text3"), "Excell Filename");
        // The buddy link ties the label to its box, and Qt's accessibility support can take the
        // box's name from it.
        QCOMPARE(window.findChild<QLabel*>("lblFolder")->buddy(), window.findChild<QWidget*>("Text1"));
    }

    // The browse buttons' captions say nothing: each is named and described for the field it fills.
    void everyButtonHasANameOfItsOwnInBothModes() {
        zelnor::test::ScriptedFileDialogs dialogs;
        zelnor::test::ScriptedMessages messages;
        frmZelnor window(dialogs, messages);
        const auto textOf = [&](const char* button, QAccessible::Text kind) {
            return QAccessible::queryAccessibleInterface(window.findChild<QWidget*>(button))->text(kind);
        };
        // Each name must be right in both modes. The first round clicks Option3, which is already
        // on, and the second switches to spreadsheet mode.
        for (const bool spreadsheet : {false, true}) {
            window.findChild<QRadioButton*>(spreadsheet ? "Option4" : "Option3")->click();
            QCOMPARE(textOf("Command1", QAccessible::Name),
                     spreadsheet ? "Browse for the form file" : "Browse for the forms folder");
            QCOMPARE(textOf("Command4", QAccessible::Name),
                     spreadsheet ? "Browse for the workbook" : "Browse for the text file");
            // Emptied for each mode, since a name has to be unique only among the buttons seen
            // together. If the names came from the captions, the two ".." buttons would collide
            // here.
            QStringList names;
            for (const auto* button : window.findChildren<QPushButton*>()) {
                // The interface is asked for with a pointer to a non-const object, hence the cast;
                // the button is not changed.
                const QString name = QAccessible::queryAccessibleInterface(const_cast<QPushButton*>(button))
                                         ->text(QAccessible::Name);
                QVERIFY2(!name.isEmpty() && !names.contains(name),
                         qPrintable(button->objectName() + ": " + name));
                names << name;
            }
            for (const char* browse : {"Command1", "Command4"})
                QVERIFY(!textOf(browse, QAccessible::Description).isEmpty());
        }
    }

    // Up and Down move between the options of a group as Left and Right do, and select the option.
    void upAndDownMoveBetweenOptionsAndSelectThem_data() {
        // The two keys and four pairs make eight rows, named like "Up on Option3".
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        // Both groups have two options, so Up and Down lead to the same one: from Option3, either
        // key must reach Option4. At the end of a group the key wraps round to the other option.
        for (const auto& [key, keyName] : {std::pair{Qt::Key_Up, "Up"}, std::pair{Qt::Key_Down, "Down"}})
            for (const auto& [from, to] : {std::pair{"Option3", "Option4"}, std::pair{"Option4", "Option3"},
                                           std::pair{"Option1", "Option2"}, std::pair{"Option2", "Option1"}})
                QTest::newRow((std::string(keyName) + " on " + from).c_str()) << from << int(key) << to;
    }

    void upAndDownMoveBetweenOptionsAndSelectThem() {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        zelnor::test::Window w;
        // Page Setup's options are enabled in spreadsheet mode only.
        w.click("Option4");
        // The window must be shown and active, or hasFocus() below would be false whatever the key
        // did.
        w.window.show();
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        auto* start = w.get<QRadioButton>(qPrintable(from));
        // A click made by the program selects the option but does not move the focus, so the focus
        // is set on its own afterwards.
        start->click();
        start->setFocus();
        // The row's whole number is turned back into a key. From Option3, which has just put the
        // window in text mode, Down must select Option4 and so bring back "Form File:".
        QTest::keyClick(start, Qt::Key(key));
        auto* target = w.get<QRadioButton>(qPrintable(to));
        QVERIFY(target->hasFocus());
        QVERIFY(target->isChecked());
        // The mode follows the option selected.
        QCOMPARE(w.get<QLabel>("lblFolder")->text(),
                 w.get<QRadioButton>("Option4")->isChecked() ? "Form File:" : "Forms Folder:");
    }

    // The status line is too narrow for most paths: a long one loses its middle, and its file name
    // stays in sight; screen readers read the whole text.
    void aLongStatusLosesItsMiddleAndKeepsTheFileName() {
        zelnor::test::Window w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // The lookup is by class as well as by name: if Label1 were a plain label the result would
        // be null, and the next line would fail.
        auto* status = w.get<zelnor::app::StatusLabel>("Label1");
        QVERIFY(status != nullptr);
        // 32 characters, 20 times the seven of "deeper/" and the 16 of the file name make 188
        // characters, for a label 353 pixels wide.
        const QString longPath =
            "...Busy: /home/someone/projects/" + QString("deeper/").repeated(20) + "frmCustomers.frm";
        status->setText(longPath);
        const QString shown = status->shownText();
        QVERIFY2(shown.startsWith("...Busy: /home/") && shown.endsWith("/frmCustomers.frm"),
                 qPrintable(shown));
        // The ellipsis stands for the part taken out between the two ends checked above.
        QVERIFY(shown.contains(QChar(0x2026)));
        // Measured with the label's own font, since the number of characters that fit depends on
        // it.
        QVERIFY(status->fontMetrics().horizontalAdvance(shown) <= status->contentsRect().width());
        QCOMPARE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name), longPath);
        status->setText("...Idle");
        // A text that fits is shown as it is, also after a shortened one.
        QCOMPARE(status->shownText(), "...Idle");
    }

    // An Alt+letter is never text, and Enter presses the focused button, as on the platform the
    // design comes from.
    void keysDoWhatTheDesignsPlatformDoes_data() {
        // `expected` lists what the key brought about, in the fixed order the test collects it:
        // text boxes, width, dialogs, message boxes, exits. An empty text means that nothing at
        // all happened.
        QTest::addColumn<bool>("spreadsheet");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("expected");
        const int alt = Qt::AltModifier;
        const int none = Qt::NoModifier;
        // Text1 must stay empty: the disabled button may not act, and the letter may not fall
        // through into the box as "r".
        QTest::newRow("Alt+R in text mode, Reset disabled")
            << false << "Text1" << int(Qt::Key_R) << alt << "";
        QTest::newRow("Alt+Q, no access key") << false << "Text3" << int(Qt::Key_Q) << alt << "";
        QTest::newRow("Alt+Z in a width box") << true << "Text4" << int(Qt::Key_Z) << alt << "";
        QTest::newRow("a letter alone is text") << false << "Text1" << int(Qt::Key_R) << none << "text1=r";
        QTest::newRow("Alt+R in spreadsheet mode resets")
            << true << "Text1" << int(Qt::Key_R) << alt << "text4=10";
        // The scripted dialogs have no answer here, so the use counts as cancelled. The box is
        // still expected to show the dialog's pattern, "*.txt", afterwards.
        QTest::newRow("Enter on the output browse")
            << false << "Command4" << int(Qt::Key_Return) << none << "text3=*.txt dialogs=1";
        // The keypad's Enter is a key code of its own with its own modifier. The row needs
        // spreadsheet mode because Command1 is disabled in text mode.
        QTest::newRow("keypad Enter on the form browse")
            << true << "Command1" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "text1=*.frm dialogs=1";
        QTest::newRow("Enter on Reset") << true << "Command5" << int(Qt::Key_Return) << none << "text4=10";
        // Both fields are empty here, and the run must end in exactly one message box.
        QTest::newRow("Enter on Start") << false << "Command2" << int(Qt::Key_Return) << none << "messages=1";
        QTest::newRow("Enter on Exit") << false << "Command3" << int(Qt::Key_Return) << none << "exits=1";
    }

    void keysDoWhatTheDesignsPlatformDoes() {
        QFETCH(bool, spreadsheet);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, expected);
        zelnor::test::Window w;
        if (spreadsheet)
            w.click("Option4");
        // "9" is not the starting "10", so a reset shows as "text4=10", and a letter that got into
        // the box shows too. An untouched box adds nothing to the summary.
        w.text("Text4")->setText("9");
        QSignalSpy exits(&w.window, &frmZelnor::exitRequested);
        w.window.show();
        w.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        auto* target = w.get<QWidget>(qPrintable(focus));
        target->setFocus();
        // A disabled control does not take the focus, so this also catches a row that uses the
        // wrong mode.
        QVERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTest::qWait(300); // an access key clicks its button after showing it pressed for a moment
        // The key did not go through the fixture's click(), so a run it started has to be waited
        // for here before the messages are counted.
        QVERIFY(w.waitForRunEnd());
        // Only differences from the state before the key are noted. Enter on the form browse, for
        // example, gives "text1=*.frm" and then "dialogs=1".
        QStringList seen;
        for (const char* box : {"Text1", "Text3"})
            if (!w.text(box)->text().isEmpty())
                seen << QString(box).toLower() + "=" + w.text(box)->text();
        if (w.text("Text4")->text() != "9")
            seen << "text4=" + w.text("Text4")->text();
        if (!w.dialogs.uses.empty())
            seen << "dialogs=" + QString::number(w.dialogs.uses.size());
        if (!w.messages.texts.empty())
            seen << "messages=" + QString::number(w.messages.texts.size());
        if (exits.count() > 0)
            seen << "exits=" + QString::number(exits.count());
        QCOMPARE(seen.join(' '), expected);
    }

    // The design's sizes were made for a narrow font: with the window's font every caption must still
    // fit its control, in both modes.
    void everyCaptionFitsItsControl() {
        zelnor::test::ScriptedFileDialogs dialogs;
        zelnor::test::ScriptedMessages messages;
        frmZelnor window(dialogs, messages);
        // Both modes are measured because captions change with them: lblExcellText has the same 81
        // pixels for "Text Filename:" and for "Excell Filename:".
        for (const bool spreadsheet : {false, true}) {
            window.findChild<QRadioButton*>(spreadsheet ? "Option4" : "Option3")->click();
            for (const auto* widget : window.findChildren<QWidget*>()) {
                const QString name = widget->objectName();
                QString text = captionOf(widget);
                // Text boxes are left out because their contents can scroll. Widgets without a
                // caption have nothing to fit.
                if (text.isEmpty() || qobject_cast<const QLineEdit*>(widget) != nullptr)
                    continue;
                // The "&" marks the access key and is not drawn as a character of its own, so it
                // must not be measured.
                text.remove('&');
                const QFontMetrics metrics = widget->fontMetrics();
                // The full width is right for a label; the branches below take off what other
                // kinds of control need for themselves.
                int room = widget->width();
                if (qobject_cast<const QCheckBox*>(widget) != nullptr ||
                    qobject_cast<const QRadioButton*>(widget) != nullptr) {
                    QStyleOptionButton option;
                    option.initFrom(widget);
                    const auto element = qobject_cast<const QCheckBox*>(widget) != nullptr
                                             ? QStyle::SE_CheckBoxContents
                                             : QStyle::SE_RadioButtonContents;
                    // The style knows how much the tick box or round mark and the gap after it
                    // take, so it is asked for the rectangle left for the text.
                    room = widget->style()->subElementRect(element, &option, widget).width();
                    const int indicator = widget->style()->pixelMetric(QStyle::PM_IndicatorHeight);
                    // The mark must fit in height as well: most of these controls are only 13
                    // pixels high.
                    QVERIFY2(indicator <= widget->height(), qPrintable(name));
                } else if (qobject_cast<const QGroupBox*>(widget) != nullptr) {
                    // Leaves 16 pixels of the frame's width free of the title: Frame2, 167 pixels
                    // wide, has room for a title of 151.
                    room = widget->width() - 16;
                } else if (qobject_cast<const QPushButton*>(widget) != nullptr) {
                    // Keeps 4 pixels for the button's edges, so Command5, 49 pixels wide, has 45
                    // for "Reset".
                    room = widget->width() - 4;
                }
                QVERIFY2(metrics.horizontalAdvance(text) <= room,
                         qPrintable(name + ": " + text + " needs " +
                                    QString::number(metrics.horizontalAdvance(text)) + " of " +
                                    QString::number(room)));
                // The height of the drawn letters is compared, not the font's line height, which
                // also counts space above and below them. The status line is only 10 pixels high.
                QVERIFY2(metrics.tightBoundingRect(text).height() <= widget->height(), qPrintable(name));
            }
        }
    }

    // Pictures for the eye, in text mode and in spreadsheet mode, written beside the test program.
    void rendersTheWindowInBothModes() {
        zelnor::test::ScriptedFileDialogs dialogs;
        zelnor::test::ScriptedMessages messages;
        frmZelnor window(dialogs, messages);
        window.findChild<QLineEdit*>("Text1")->setText("/home/user/forms");
        window.findChild<QLineEdit*>("Text3")->setText("/home/user/controls.txt");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage text = window.grab().toImage();
        // The design's size in real pixels; a screen with a scale factor would give a larger
        // picture.
        QCOMPARE(text.size(), QSize(372, 307));
        // save() returns false when it cannot write, so the picture folder must exist before the
        // test runs.
        QVERIFY(text.save(ZELNOR_PICTURE_DIR "/window-text.png"));

        window.findChild<QRadioButton*>("Option4")->click();
        window.findChild<QLineEdit*>("Text1")->setText("/home/user/forms/frmMain.frm");
        window.findChild<QLineEdit*>("Text3")->setText("/home/user/controls.xls");
        // Written straight into the label to show a finished run; no run is started for the
        // picture.
        window.findChild<QLabel*>("Label1")->setText("...Finished - Control's processed: 42");
        const QImage spreadsheet = window.grab().toImage();
        QVERIFY(spreadsheet.save(ZELNOR_PICTURE_DIR "/window-spreadsheet.png"));
        // Guards against two pictures of the same state, as when the switch of mode had not
        // reached the screen.
        QVERIFY(spreadsheet != text);
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
