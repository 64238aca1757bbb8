// The two dialog templates (their geometry, ids, tab order and default
// button) and how the Qt backend builds windows from them.
#include <QDialog>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <set>
#include <vector>

#include "app/dialog_template.h"
#include "app/qt_dialog_window.h"
#include "app/resources.h"

using namespace corvane::app;

namespace {

const DialogTemplate& TemplateById(int id) {
    return id == kMainDialogTemplateId ? MainDialogTemplate() : AboutDialogTemplate();
}

QRect Rect(const DluRect& rect) { return QRect(rect.x, rect.y, rect.width, rect.height); }

// The widget of a control: by its id, or for the unnumbered ones by its text.
QWidget* FindWidget(const QtDialogWindow& window, const ControlTemplate& control) {
    if (control.id != kIdStatic) return window.Control(control.id);
    for (QLabel* label : window.Widget()->findChildren<QLabel*>()) {
        const bool isIcon = control.kind == ControlKind::Icon;
        if (isIcon ? !label->pixmap().isNull() : label->text() == QString::fromStdString(control.text)) {
            return label;
        }
    }
    return nullptr;
}

} // namespace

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
};

void DialogLayerTest::layout_data() {
    QTest::addColumn<int>("dialog");
    QTest::newRow("main") << kMainDialogTemplateId;
    QTest::newRow("about") << kAboutDialogTemplateId;
}

// Every control lies inside the dialog, overlaps no other, has an id of its
// own (or none), and the window shows it where the template puts it, with
// the template's text.
void DialogLayerTest::layout() {
    QFETCH(int, dialog);
    const DialogTemplate& tpl = TemplateById(dialog);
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
        for (std::size_t j = 0; j < i; ++j) {
            const ControlTemplate& other = tpl.controls[j];
            QVERIFY2(!rect.intersects(Rect(other.rect)), name + " overlaps " + QByteArray::fromStdString(other.text));
        }
        if (control.id != kIdStatic) QVERIFY2(ids.insert(control.id).second, name + ": id used twice");

        QWidget* widget = FindWidget(window, control);
        QVERIFY2(widget != nullptr, name);
        const PixelRect pixels = ToPixels(control.rect, window.Units());
        if (control.kind == ControlKind::Icon) {
            QCOMPARE(widget->pos(), QPoint(pixels.x, pixels.y));
            continue;
        }
        QCOMPARE(widget->geometry(), QRect(pixels.x, pixels.y, pixels.width, pixels.height));
        if (control.id != kIdStatic) QCOMPARE(window.ControlText(control.id), control.text);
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
    std::vector<int> commands;
    window.SetCommandHandler([&](int id) {
        commands.push_back(id);
        return true;
    });
    window.Show();
    QTest::keyClick(window.Widget()->focusWidget(), Qt::Key_Return);
    QCOMPARE(commands, std::vector<int>{kIdOk});
    window.EndDialog(kIdCancel);
}

void DialogLayerTest::defaultButton_data() { layout_data(); }

void DialogLayerTest::frames_data() {
    QTest::addColumn<int>("dialog");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("size"); // dialog units
    QTest::addColumn<bool>("resizable");
    QTest::newRow("main") << 102 << "Corvane2Wav" << QSize(318, 121) << true;
    QTest::newRow("about") << 100 << "关于 Corvane2Wav" << QSize(155, 104) << false;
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

    // Resizing moves no control.
    const QRect before = window.Control(kIdOk)->geometry();
    if (resizable) widget->resize(widget->width() + 120, widget->height() + 80);
    QCOMPARE(window.Control(kIdOk)->geometry(), before);
}

void DialogLayerTest::tabOrder_data() {
    QTest::addColumn<int>("dialog");
    QTest::addColumn<QList<int>>("order"); // from the first focus, Tab by Tab, round to the start
    QTest::newRow("main") << 102 << QList<int>{1000, 1003, 1001, 1004, 1002, 1007, 1, 2, 1006, 1000};
    QTest::newRow("about") << 100 << QList<int>{1, 1013, 1};
}

void DialogLayerTest::tabOrder() {
    QFETCH(int, dialog);
    QFETCH(QList<int>, order);

    QtDialogWindow window(TemplateById(dialog), nullptr);
    window.Show();
    QDialog* widget = window.Widget();
    for (qsizetype i = 0; i < order.size(); ++i) {
        QCOMPARE(widget->focusWidget(), window.Control(order[i]));
        QTest::keyClick(widget->focusWidget(), Qt::Key_Tab);
    }
    window.EndDialog(kIdCancel);
}

void DialogLayerTest::dialogUnits_data() {
    QTest::addColumn<QRect>("dlu");
    QTest::addColumn<int>("baseX");
    QTest::addColumn<int>("baseY");
    QTest::addColumn<QRect>("pixels");
    // Halves round up, as the window system's own conversion does.
    QTest::newRow("edit at 7x15") << QRect(54, 12, 229, 14) << 7 << 15 << QRect(95, 23, 401, 26);
    QTest::newRow("button at 6x13") << QRect(291, 11, 19, 14) << 6 << 13 << QRect(437, 18, 29, 23);
    QTest::newRow("exact at 8x16") << QRect(4, 8, 40, 16) << 8 << 16 << QRect(8, 16, 80, 32);
}

void DialogLayerTest::dialogUnits() {
    QFETCH(QRect, dlu);
    QFETCH(int, baseX);
    QFETCH(int, baseY);
    QFETCH(QRect, pixels);
    const PixelRect got = ToPixels({dlu.x(), dlu.y(), dlu.width(), dlu.height()}, {baseX, baseY});
    QCOMPARE(QRect(got.x, got.y, got.width, got.height), pixels);
}

void DialogLayerTest::radioGroup() {
    // The group ends at the default button, which begins a group of its own.
    QCOMPARE(MainDialogTemplate().RadioGroup(kPcmRadioId), (std::vector<int>{1010, 1011, 1013}));

    QtDialogWindow window(MainDialogTemplate(), nullptr);
    QCOMPARE(window.RadioIndex(kPcmRadioId), -1);
    window.SetRadioIndex(kPcmRadioId, 2);
    QCOMPARE(window.RadioIndex(kPcmRadioId), 2);
    QVERIFY(!window.IsChecked(kPcmRadioId));
    window.SetRadioIndex(kPcmRadioId, -1);
    QCOMPARE(window.RadioIndex(kPcmRadioId), -1);
    // A click moves the choice within the group.
    QTest::mouseClick(window.Control(kALawRadioId), Qt::LeftButton);
    QCOMPARE(window.RadioIndex(kPcmRadioId), 1);
    QTest::mouseClick(window.Control(kPcmRadioId), Qt::LeftButton);
    QCOMPARE(window.RadioIndex(kPcmRadioId), 0);
}

QTEST_MAIN(DialogLayerTest)
#include "tst_dialog_layer.moc"
