// The dialog templates (their geometry, ids, tab order, mnemonics and
// default button) and how the Qt backend builds windows from them.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "app/dialog_template.h"
#include "app/qt_dialog_window.h"
#include "app/resources.h"
#include "dialog_scenarios.h"

using namespace corvane::app;
using namespace corvane::app::test;

namespace {

// Stays in dialog units, so that layout() can use QRect's own tests for containment and overlap;
// ToPixels does the conversion to pixels.
QRect Rect(const DluRect& rect) { return QRect(rect.x, rect.y, rect.width, rect.height); }

// The widget of a control: by its id, or for the unnumbered ones by its text.
QWidget* FindWidget(const QtDialogWindow& window, const ControlTemplate& control) {
    if (control.id != kIdStatic) return window.Control(control.id);
    for (QLabel* label : window.Widget()->findChildren<QLabel*>()) {
        const bool isIcon = control.kind == ControlKind::Icon;
        // An unnumbered icon is taken to be the first label with a pixmap, and a text the first
        // label with exactly that text. Two unnumbered texts that read the same would both lead to
        // the same widget.
        if (isIcon ? !label->pixmap().isNull() : label->text() == QString::fromStdString(control.text)) {
            return label;
        }
    }
    return nullptr;
}

// Logs the commands of a window and handles them all (its own ids end nothing).
struct CommandLog {
    // The handler keeps a pointer to this log, so the log has to stay in place for as long as the
    // window can send commands.
    explicit CommandLog(QtDialogWindow& window) {
        window.SetCommandHandler([this](int id) {
            ids.push_back(id);
            return true;
        });
    }
    // A copy would have its own `ids`, while the window went on filling those of the first log.
    CommandLog(const CommandLog&) = delete;
    CommandLog& operator=(const CommandLog&) = delete;
    std::vector<int> ids;
};

} // namespace

// Qt Test runs each private slot as a test. Where a slot of the same name with the suffix _data
// exists, it runs first and the test is repeated for every row it adds; QFETCH reads the columns
// of the current row by name. Each test builds its own window, so no state passes from one to the
// next through a dialog.
class DialogLayerTest : public QObject {
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void defaultButton_data();
    void defaultButton();
    void frames_data();
    void frames();
    void tabOrder_data();
    void tabOrder();
    void dialogUnits_data();
    void dialogUnits();
    void radioGroup();
    void originalControlsStay();
    void mnemonicsUnique_data();
    void mnemonicsUnique();
    void radioArrowKeys();
    void listCopiesRows();
};

// One row for each dialog in kFrames, holding just its id. The default button and mnemonic tests
// take their rows from here too, so a dialog added to kFrames is covered by all three.
void DialogLayerTest::layout_data() {
    QTest::addColumn<int>("dialog");
    for (const FrameScenario& frame : kFrames) QTest::newRow(frame.name) << frame.dialog;
}

// Every control lies inside the dialog, overlaps no other, has an id of its
// own (or none), and the window shows it where the template puts it, with
// the template's text.
void DialogLayerTest::layout() {
    QFETCH(int, dialog);
    const DialogTemplate& tpl = TemplateById(dialog);
    // TemplateById answers an unknown id with the about dialog, so without this check a wrong id
    // would test the wrong template.
    QCOMPARE(tpl.id, dialog);
    QVERIFY(!tpl.controls.empty());
    QtDialogWindow window(tpl, nullptr);
    const QRect client(0, 0, tpl.width, tpl.height);
    std::set<int> ids;
    for (std::size_t i = 0; i < tpl.controls.size(); ++i) {
        const ControlTemplate& control = tpl.controls[i];
        const QByteArray name = QByteArray::fromStdString(control.text) + " (" + QByteArray::number(control.id) + ")";
        const QRect rect = Rect(control.rect);
        QVERIFY2(!rect.isEmpty() && client.contains(rect), name);
        // Comparing with the earlier controls only is enough to meet each pair once.
        for (std::size_t j = 0; j < i; ++j) {
            const ControlTemplate& other = tpl.controls[j];
            QVERIFY2(!rect.intersects(Rect(other.rect)), name + " overlaps " + QByteArray::fromStdString(other.text));
        }
        // insert() reports false for an id already in the set. Controls with kIdStatic are left
        // out, since several may share it.
        if (control.id != kIdStatic) QVERIFY2(ids.insert(control.id).second, name + ": id used twice");

        QWidget* widget = FindWidget(window, control);
        QVERIFY2(widget != nullptr, name);
        // The expected pixels come from the window's own base units, so the check holds whatever
        // size the font has on the test machine.
        const PixelRect pixels = ToPixels(control.rect, window.Units());
        if (control.kind == ControlKind::Icon) {
            // For an icon only the position is compared; its size and text are not.
            QCOMPARE(widget->pos(), QPoint(pixels.x, pixels.y));
            continue;
        }
        QCOMPARE(widget->geometry(), QRect(pixels.x, pixels.y, pixels.width, pixels.height));
        // ControlText looks a control up by id, which can't single out an unnumbered one.
        // FindWidget has already matched those by their text.
        if (control.id != kIdStatic && control.kind != ControlKind::List) {
            QCOMPARE(window.ControlText(control.id), control.text);
        }
    }
}

// One default button, IDOK, and Enter presses it.
void DialogLayerTest::defaultButton() {
    QFETCH(int, dialog);
    const DialogTemplate& tpl = TemplateById(dialog);
    const auto defaults = std::count_if(tpl.controls.begin(), tpl.controls.end(),
                                        [](const ControlTemplate& c) { return c.kind == ControlKind::DefPushButton; });
    QCOMPARE(defaults, 1);
    QVERIFY(tpl.Find(kIdOk) != nullptr);
    QCOMPARE(tpl.Find(kIdOk)->kind, ControlKind::DefPushButton);

    QtDialogWindow window(tpl, nullptr);
    const CommandLog log(window);
    const std::vector<int>& commands = log.ids;
    window.Show();
    // The key goes to whichever control has the focus after Show(), not to the button itself, so
    // this checks that the dialog passes Enter on to its default button.
    QTest::keyClick(window.Widget()->focusWidget(), Qt::Key_Return);
    // Comparing the whole list also rules out a second command from the same key press.
    QCOMPARE(commands, std::vector<int>{kIdOk});
    window.EndDialog(kIdCancel);
}

void DialogLayerTest::defaultButton_data() { layout_data(); }

void DialogLayerTest::frames_data() {
    QTest::addColumn<int>("dialog");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("size"); // dialog units
    QTest::addColumn<bool>("resizable");
    for (const FrameScenario& frame : kFrames) {
        QTest::newRow(frame.name) << frame.dialog << QString::fromStdString(frame.caption)
                                  << QSize(frame.width, frame.height) << frame.resizable;
    }
}

void DialogLayerTest::frames() {
    QFETCH(int, dialog);
    QFETCH(QString, caption);
    QFETCH(QSize, size);
    QFETCH(bool, resizable);

    const DialogTemplate& tpl = TemplateById(dialog);
    QCOMPARE(tpl.width, size.width());
    QCOMPARE(tpl.height, size.height());
    QCOMPARE(tpl.fontName, std::string("MS Shell Dlg"));
    QCOMPARE(tpl.fontPoints, 9);

    QtDialogWindow window(tpl, nullptr);
    QDialog* widget = window.Widget();
    QCOMPARE(widget->windowTitle(), caption);
    const PixelRect client = ToPixels({0, 0, size.width(), size.height()}, window.Units());
    QCOMPARE(widget->size(), QSize(client.width, client.height));
    QCOMPARE(widget->minimumSize() != widget->maximumSize(), resizable);
    QVERIFY(!(widget->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    // Resizing moves no control but those that follow the window, and
    // those by the growth.
    std::map<int, QRect> before;
    for (const ControlTemplate& c : tpl.controls) {
        if (c.id != kIdStatic) before[c.id] = window.Control(c.id)->geometry();
    }
    window.Show();
    if (resizable) widget->resize(widget->width() + 120, widget->height() + 80);
    QCoreApplication::processEvents();
    const QSize grown = resizable ? QSize(120, 80) : QSize(0, 0);
    for (const ControlTemplate& c : tpl.controls) {
        if (c.id == kIdStatic) continue;
        QRect expected = before[c.id];
        if (c.styles & kGrowWidth) expected.setWidth(expected.width() + grown.width());
        if (c.styles & kGrowHeight) expected.setHeight(expected.height() + grown.height());
        if (c.styles & kStickRight) expected.translate(grown.width(), 0);
        if (c.styles & kStickBottom) expected.translate(0, grown.height());
        QCOMPARE(window.Control(c.id)->geometry(), expected);
    }
    window.EndDialog(kIdCancel);
}

void DialogLayerTest::tabOrder_data() {
    QTest::addColumn<int>("dialog");
    QTest::addColumn<int>("checkedRadio");
    QTest::addColumn<QList<int>>("order");
    for (const TabScenario& tab : kTabOrders) {
        // The order is copied into a QList to match the column type that QFETCH reads in
        // tabOrder().
        QTest::newRow(tab.name) << tab.dialog << tab.checkedRadio << QList<int>(tab.order.begin(), tab.order.end());
    }
}

void DialogLayerTest::tabOrder() {
    QFETCH(int, dialog);
    QFETCH(int, checkedRadio);
    QFETCH(QList<int>, order);

    QtDialogWindow window(TemplateById(dialog), nullptr);
    // `checkedRadio` serves only as a switch here: any value but 0 checks the same two buttons.
    // Indexes count from 0, so 2 is the third button of the first group, 1013, and the row's order
    // expects 1023 for the second group.
    if (checkedRadio != 0) {
        window.SetRadioIndex(kPcmRadioId, 2);
        window.SetRadioIndex(kWavRadioId, 3);
    }
    window.Show();
    QDialog* widget = window.Widget();
    // The focus is compared before each Tab, so the first entry is the control focused on opening.
    // The last entry repeats the first, which proves that the order wraps round; the Tab sent
    // after it is not checked.
    for (qsizetype i = 0; i < order.size(); ++i) {
        QCOMPARE(widget->focusWidget(), window.Control(order[i]));
        QTest::keyClick(widget->focusWidget(), Qt::Key_Tab);
    }
    window.EndDialog(kIdCancel);
}

// Horizontal values are multiplied by the base width and divided by 4, vertical ones by the base
// height and divided by 8. In the first row x is 54 * 7 / 4 = 94.5, so 95, and the height is 14 *
// 15 / 8 = 26.25, so 26.
void DialogLayerTest::dialogUnits_data() {
    QTest::addColumn<QRect>("dlu");
    QTest::addColumn<int>("baseX");
    QTest::addColumn<int>("baseY");
    QTest::addColumn<QRect>("pixels");
    // Halves round up, as the window system's own conversion does.
    QTest::newRow("edit at 7x15") << QRect(54, 12, 229, 14) << 7 << 15 << QRect(95, 23, 401, 26);
    // Width and height are rounded on their own, not as the distance between rounded edges: 19 * 6
    // / 4 = 28.5 gives 29, while the right edge at 310 * 6 / 4 = 465 less the left at 437 would
    // give 28.
    QTest::newRow("button at 6x13") << QRect(291, 11, 19, 14) << 6 << 13 << QRect(437, 18, 29, 23);
    // Factors of exactly 2 in both directions, so nothing is rounded.
    QTest::newRow("exact at 8x16") << QRect(4, 8, 40, 16) << 8 << 16 << QRect(8, 16, 80, 32);
}

void DialogLayerTest::dialogUnits() {
    QFETCH(QRect, dlu);
    QFETCH(int, baseX);
    QFETCH(int, baseY);
    QFETCH(QRect, pixels);
    // The base units come from the row instead of a window, so the results don't depend on
    // installed fonts.
    const PixelRect got = ToPixels({dlu.x(), dlu.y(), dlu.width(), dlu.height()}, {baseX, baseY});
    QCOMPARE(QRect(got.x, got.y, got.width, got.height), pixels);
}

void DialogLayerTest::radioGroup() {
    // The group ends at the default button, which begins a group of its own.
    QCOMPARE(MainDialogTemplate().RadioGroup(kPcmRadioId), (std::vector<int>{1010, 1011, 1013}));

    QtDialogWindow window(MainDialogTemplate(), nullptr);
    // -1 stands for a group with no button checked, which is how a new main dialog starts.
    QCOMPARE(window.RadioIndex(kPcmRadioId), -1);
    window.SetRadioIndex(kPcmRadioId, 2);
    QCOMPARE(window.RadioIndex(kPcmRadioId), 2);
    QVERIFY(!window.IsChecked(kPcmRadioId));
    // Setting -1 has to clear the group again, although a click can only move the choice.
    window.SetRadioIndex(kPcmRadioId, -1);
    QCOMPARE(window.RadioIndex(kPcmRadioId), -1);
    // A click moves the choice within the group.
    QTest::mouseClick(window.Control(kALawRadioId), Qt::LeftButton);
    QCOMPARE(window.RadioIndex(kPcmRadioId), 1);
    QTest::mouseClick(window.Control(kPcmRadioId), Qt::LeftButton);
    QCOMPARE(window.RadioIndex(kPcmRadioId), 0);
}

// The main dialog's original controls keep their ids, texts, kinds and
// places in the grown template.
void DialogLayerTest::originalControlsStay() {
    const DialogTemplate& tpl = MainDialogTemplate();
    for (const ControlTemplate& original : kOriginalMainControls) {
        // The id alone is not enough, because the source and target labels both have kIdStatic;
        // their texts tell them apart.
        const auto it = std::find_if(tpl.controls.begin(), tpl.controls.end(), [&](const ControlTemplate& c) {
            return c.id == original.id && c.text == original.text;
        });
        QVERIFY2(it != tpl.controls.end(), original.text.c_str());
        QCOMPARE(it->kind, original.kind);
        QCOMPARE(it->rect, original.rect);
    }
    // The original tab stops come first, in their order (the new controls
    // after the radios they belong with, or at the end).
    std::vector<int> originals;
    // Walks the template in its own order and keeps the original numbered controls, so new ones
    // may stand between them without upsetting the comparison. What must not change is the order
    // of the originals among themselves.
    for (const ControlTemplate& c : tpl.controls) {
        const bool isOriginal = std::any_of(kOriginalMainControls.begin(), kOriginalMainControls.end(),
                                            [&](const ControlTemplate& o) { return o.id == c.id && o.text == c.text; });
        if (isOriginal && c.id != kIdStatic) originals.push_back(c.id);
    }
    // 1005 is a text and not a tab stop, but it is listed because it has an id of its own.
    QCOMPARE(originals, (std::vector<int>{1000, 1003, 1001, 1004, 1002, 1007, 1010, 1011, 1013, 1, 2, 1006, 1005}));
}

void DialogLayerTest::mnemonicsUnique_data() { layout_data(); }

// No two controls of a dialog share a mnemonic, and Alt with one reaches its
// control.
void DialogLayerTest::mnemonicsUnique() {
    QFETCH(int, dialog);
    const DialogTemplate& tpl = TemplateById(dialog);
    std::map<QChar, int> seen;
    QtDialogWindow window(tpl, nullptr);
    // Taking every command keeps the window open when the loop presses the mnemonic of a button
    // that would otherwise close it.
    const CommandLog log(window);
    const std::vector<int>& commands = log.ids;
    window.Show();
    // Qt lets a mnemonic act only in the active window, so the keys below need the activation to
    // have gone through.
    QApplication::setActiveWindow(window.Widget());
    QVERIFY(QTest::qWaitForWindowActive(window.Widget()));
    for (const ControlTemplate& control : tpl.controls) {
        const QString text = QString::fromStdString(control.text);
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        // Skips texts without an ampersand, with one as the last character, or with kNoPrefix set,
        // where an ampersand is no mnemonic.
        if (at < 0 || at + 1 >= text.size() || (control.styles & kNoPrefix) != 0) continue;
        // Upper case makes "&a" and "&A" count as the same key, as they are on the keyboard.
        const QChar key = text.at(at + 1).toUpper();
        QVERIFY2(seen.emplace(key, control.id).second, qPrintable(text + " shares its mnemonic"));
        // A disabled control still has its key recorded above, so a clash with it is found, but
        // pressing the key could not reach it.
        if (!window.Control(control.id)->isEnabled()) continue;
        // The search below starts at this position, so a command logged by an earlier key can't
        // pass for this one. It is retried for a while because a button's command may arrive after
        // keyClick has returned.
        const std::size_t before = commands.size();
        QTest::keyClick(window.Widget(), key.toLatin1(), Qt::AltModifier);
        if (control.kind == ControlKind::PushButton) {
            // A button's mnemonic clicks it.
            QTRY_VERIFY(std::find(commands.begin() + static_cast<std::ptrdiff_t>(before), commands.end(), control.id) !=
                        commands.end());
        } else {
            // Controls other than plain push buttons are expected to take the focus.
            QCOMPARE(window.Widget()->focusWidget(), window.Control(control.id));
        }
    }
    window.EndDialog(kIdCancel);
}

// Within a radio group the arrow keys move the choice, as on Windows.
void DialogLayerTest::radioArrowKeys() {
    QtDialogWindow window(MainDialogTemplate(), nullptr);
    window.SetRadioIndex(kPcmRadioId, 0);
    // The second group gets a checked button as well, so that the Tab further down has a known
    // target.
    window.SetRadioIndex(kWavRadioId, 0);
    window.Show();
    QApplication::setActiveWindow(window.Widget());
    QVERIFY(QTest::qWaitForWindowActive(window.Widget()));
    // The dialog opens with the focus on its first control, an edit field, so the radio button has
    // to be given it.
    window.Control(kPcmRadioId)->setFocus();
    QTest::keyClick(window.Widget()->focusWidget(), Qt::Key_Right);
    QCOMPARE(window.RadioIndex(kPcmRadioId), 1);
    // The focus has to move along with the choice; otherwise the next arrow key would start from
    // the old button.
    QCOMPARE(window.Widget()->focusWidget(), window.Control(kALawRadioId));
    // Tab leaves the group for the next one's checked button.
    QTest::keyClick(window.Widget()->focusWidget(), Qt::Key_Tab);
    // The rest of the first group is passed over: one Tab goes from its checked button straight to
    // the next group.
    QCOMPARE(window.Widget()->focusWidget(), window.Control(kWavRadioId));
    QTest::keyClick(window.Widget()->focusWidget(), Qt::Key_Right);
    QCOMPARE(window.RadioIndex(kWavRadioId), 1);
    QCOMPARE(window.RadioIndex(kPcmRadioId), 1); // the other group keeps its choice
    window.EndDialog(kIdCancel);
}

// Ctrl+A, Ctrl+C in a list: every row as tab-separated text.
void DialogLayerTest::listCopiesRows() {
    QtDialogWindow window(DetailsDialogTemplate(), nullptr);
    // The last cell of the first row holds a tab on purpose. It is expected as a space in the
    // copied text, since a real tab would split the cell into two columns.
    window.SetRows(kDetailsListId, {{"sub/a.wav", "失败", "原因：x\ty"}, {"b.wav", "不完整", "z"}});
    window.Show();
    QWidget* list = window.Control(kDetailsListId);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    // Each row ends in a carriage return and line feed, the last one included. Reading the
    // clipboard here also means that the test replaces whatever it held.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("sub/a.wav\t失败\t原因：x y\r\nb.wav\t不完整\tz\r\n"));
    window.EndDialog(kIdCancel);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(DialogLayerTest)
#include "tst_dialog_layer.moc"
