// The two dialog templates and how the Qt backend builds windows from them.
#include <QDialog>
#include <QLabel>
#include <QTest>

#include "app/dialog_template.h"
#include "app/qt_dialog_window.h"
#include "app/resources.h"

using namespace corvane::app;

Q_DECLARE_METATYPE(corvane::app::ControlKind)

namespace {

const DialogTemplate& TemplateById(int id) {
    return id == kMainDialogTemplateId ? MainDialogTemplate() : AboutDialogTemplate();
}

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
    void controls_data();
    void controls();
    void frames_data();
    void frames();
    void tabOrder_data();
    void tabOrder();
    void dialogUnits_data();
    void dialogUnits();
    void radioGroup();
};

void DialogLayerTest::controls_data() {
    QTest::addColumn<int>("dialog");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("id");
    QTest::addColumn<ControlKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("rect"); // dialog units
    QTest::addColumn<uint>("styles");

    using K = ControlKind;
    const uint edit = kBorder | kAutoHScroll | kTabStop;
    QTest::newRow("main 1 source edit") << 102 << 0 << 1000 << K::Edit << "" << QRect(54, 12, 229, 14) << edit;
    QTest::newRow("main 2 browse source") << 102 << 1 << 1003 << K::PushButton << "..." << QRect(291, 11, 19, 14) << uint(kTabStop);
    QTest::newRow("main 3 target edit") << 102 << 2 << 1001 << K::Edit << "" << QRect(55, 29, 228, 14) << edit;
    QTest::newRow("main 4 browse target") << 102 << 3 << 1004 << K::PushButton << "..." << QRect(291, 28, 19, 14) << uint(kTabStop);
    QTest::newRow("main 5 mirror") << 102 << 4 << 1002 << K::AutoCheckBox << "创建相同目标" << QRect(54, 46, 57, 10) << uint(kTabStop);
    QTest::newRow("main 6 mono") << 102 << 5 << 1007 << K::AutoCheckBox << "输出单声道" << QRect(121, 47, 50, 10) << uint(kTabStop);
    QTest::newRow("main 7 pcm") << 102 << 6 << 1010 << K::AutoRadioButton << "无压缩PCM" << QRect(54, 62, 50, 10) << uint(kGroup);
    QTest::newRow("main 8 a-law") << 102 << 7 << 1011 << K::AutoRadioButton << "A-law" << QRect(122, 63, 33, 10) << 0u;
    QTest::newRow("main 9 u-law") << 102 << 8 << 1013 << K::AutoRadioButton << "U-law" << QRect(179, 64, 33, 10) << 0u;
    QTest::newRow("main 10 start") << 102 << 9 << 1 << K::DefPushButton << "开始" << QRect(70, 100, 50, 14) << uint(kGroup | kTabStop);
    QTest::newRow("main 11 exit") << 102 << 10 << 2 << K::PushButton << "退出" << QRect(134, 100, 50, 14) << uint(kTabStop);
    QTest::newRow("main 12 about") << 102 << 11 << 1006 << K::PushButton << "关于" << QRect(198, 100, 50, 14) << uint(kTabStop);
    QTest::newRow("main 13 source label") << 102 << 12 << -1 << K::Text << "源目录：" << QRect(19, 15, 28, 8) << uint(kLeft);
    QTest::newRow("main 14 target label") << 102 << 13 << -1 << K::Text << "目标目录：" << QRect(12, 30, 35, 8) << uint(kLeft);
    QTest::newRow("main 15 status") << 102 << 14 << 1005 << K::Text << "" << QRect(54, 82, 228, 10) << uint(kLeft | kStaticEdge);

    QTest::newRow("about 1 icon") << 100 << 0 << -1 << K::Icon << "128" << QRect(14, 14, 20, 20) << 0u;
    QTest::newRow("about 2 name") << 100 << 1 << -1 << K::Text << "Corvane 录音转标准Wave声音" << QRect(42, 14, 101, 8) << uint(kLeft | kNoPrefix);
    QTest::newRow("about 3 ok") << 100 << 2 << 1 << K::DefPushButton << "确定" << QRect(50, 83, 50, 14) << uint(kGroup | kTabStop);
    QTest::newRow("about 4 version") << 100 << 3 << -1 << K::Text << "1.0.2.1 版本" << QRect(65, 26, 46, 8) << uint(kLeft | kNoPrefix);
    QTest::newRow("about 5 link") << 100 << 4 << 1013 << K::Hyperlink << "网站下载最新程序" << QRect(45, 51, 60, 14) << uint(kTabStop);
}

void DialogLayerTest::controls() {
    QFETCH(int, dialog);
    QFETCH(int, index);
    QFETCH(int, id);
    QFETCH(ControlKind, kind);
    QFETCH(QString, text);
    QFETCH(QRect, rect);
    QFETCH(uint, styles);

    const DialogTemplate& tpl = TemplateById(dialog);
    QCOMPARE(tpl.id, dialog);
    QCOMPARE(tpl.controls.size(), dialog == kMainDialogTemplateId ? 15u : 5u);
    const ControlTemplate& control = tpl.controls.at(static_cast<std::size_t>(index));
    QCOMPARE(control.id, id);
    QCOMPARE(control.kind, kind);
    QCOMPARE(QString::fromStdString(control.text), text);
    QCOMPARE(control.rect, (DluRect{rect.x(), rect.y(), rect.width(), rect.height()}));
    QCOMPARE(control.styles, styles);

    // The window built from it shows the control where the template puts it.
    QtDialogWindow window(tpl, nullptr);
    QWidget* widget = FindWidget(window, control);
    QVERIFY(widget != nullptr);
    if (kind != ControlKind::Icon) QCOMPARE(QString::fromStdString(window.ControlText(id)), id == kIdStatic ? "" : text);
    const PixelRect pixels = ToPixels(control.rect, window.Units());
    if (kind != ControlKind::Icon) {
        QCOMPARE(widget->geometry(), QRect(pixels.x, pixels.y, pixels.width, pixels.height));
    } else {
        QCOMPARE(widget->pos(), QPoint(pixels.x, pixels.y));
    }
}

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
