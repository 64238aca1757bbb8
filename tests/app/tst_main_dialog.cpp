// The main dialog against real Qt windows and the real conversion engine:
// the scenarios every backend shares (main_dialog_scenarios.h) through the
// Qt driver, and what is the Qt backend's own.
#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <QDesktopServices>
#include <QScopeGuard>
#include <QUrl>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTranslator>
#include <QDate>
#include <QHeaderView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/main_dialog.h"
#include "app/data_exchange.h"
#include "app/status_texts.h"
#include "dialog_scenarios.h"
#include "fixtures.h"
#include "main_dialog_scenarios.h"
#include "test_platform.h"

using namespace corvane::app;
using namespace corvane::app::test;
namespace fs = std::filesystem;
using namespace corvane::testing::fixtures;

namespace {

// The Qt driver of the scenarios: the main dialog on real Qt windows, shown
// without a modal loop of its own, and QTest's mouse and keys on them.
struct QtDriver : DriverBase<TestPlatform> {
    using DriverBase::DriverBase;

    QtDialogWindow& Qt() { return platform.main->Inner(); }
    QWidget* Control(int id) { return Qt().Control(id); }

    void Click(int id) { QTest::mouseClick(Control(id), Qt::LeftButton); }
    void Type(int editId, const std::string& text) {
        auto* edit = qobject_cast<QLineEdit*>(Control(editId));
        edit->clear();
        // Key by key, each carrying its character (keyClicks knows ASCII only).
        for (const QChar c : QString::fromStdString(text)) {
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    void PressEnter(int id) { QTest::keyClick(Control(id), Qt::Key_Return); }
    void PressEscape() { QTest::keyClick(Qt().Widget()->focusWidget(), Qt::Key_Escape); }
    void CloseBox() { Qt().Widget()->close(); }
    int FocusedControl() {
        for (const ControlTemplate& control : MainDialogTemplate().controls) {
            if (control.id != kIdStatic && Control(control.id) == Qt().Widget()->focusWidget()) return control.id;
        }
        return 0;
    }
    void Drop(int id, const fs::path& path) {
        QWidget* field = Control(id);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path.string()))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &drop);
    }
    bool ShownEnabled(int id) { return Control(id)->isEnabled(); }
    std::string ToolTip(int id) { return Control(id)->toolTip().toStdString(); }
    DetailsView DetailsShown() {
        auto* details = static_cast<QtDialogWindow*>(dialog.Details());
        DetailsView view{details->Widget()->windowTitle().toStdString(), {}};
        auto* table = qobject_cast<QTableWidget*>(details->Control(kDetailsListId));
        for (int row = 0; table != nullptr && row < table->rowCount(); ++row) {
            view.rows.push_back({table->item(row, 0)->text().toStdString(), table->item(row, 1)->text().toStdString(),
                                 table->item(row, 2)->text().toStdString()});
        }
        return view;
    }
    // Queued calls run in the order they were queued.
    static constexpr bool kPostedRunsBeforeSent = true;
};
static_assert(MainDialogDriver<QtDriver>);

// A row for each case of a scenario's table, by its index.
template <typename Case>
void AddRows(const std::vector<Case>& cases) {
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < cases.size(); ++i) QTest::newRow(cases[i].name) << static_cast<int>(i);
}

// A scenario on a fresh driver, its checks reported to QTest.
template <typename... Case>
void Drive(void (*scenario)(QtDriver&, Checks&, const Case&...), const Case&... c) {
    QtDriver f;
    Checks checks;
    scenario(f, checks, c...);
    QVERIFY2(checks.Passed(), checks.Report().c_str());
}

// The same for the row of a scenario's table this test function runs.
template <typename Case>
void DriveRow(void (*scenario)(QtDriver&, Checks&, const Case&), const std::vector<Case>& cases) {
    QFETCH(int, index);
    Drive(scenario, cases.at(static_cast<std::size_t>(index)));
}

// Takes the place of the web browser for the link's address.
class UrlRecorder : public QObject {
    Q_OBJECT

public slots:
    void Open(const QUrl& url) { opened << url; }

public:
    QList<QUrl> opened;
};

} // namespace

class MainDialogTest : public QObject {
    Q_OBJECT

private slots:
    // The shared scenarios.
    void startsAsInitialised();
    void exchangeFromControls_data() { AddRows(kExchangeCases); }
    void exchangeFromControls();
    void enterConvertsTheTree_data() { AddRows(kRunCases); }
    void enterConvertsTheTree();
    void stopFinishesTheCurrentFile();
    void exitEndsTheDialog_data() { AddRows(kExitCases); }
    void exitEndsTheDialog();
    void emptyFoldersRefused_data() { AddRows(kEmptyFoldersCases); }
    void emptyFoldersRefused();
    void folderPickers_data() { AddRows(kPickerCases); }
    void folderPickers();
    void optionsExcludeEachOther();
    void formatsTheBuildCannotWrite();
    void dropFillsTheField_data() { AddRows(kDropCases); }
    void dropFillsTheField();
    void endStatus_data() { AddRows(kEndStatusCases); }
    void endStatus();
    void settingsRemembered();
    void lockedDuringRun();
    void exitDeclinedGoesOn();
    void openTargetFolder();
    void otherEncodingsOption();
    void inventoryBeforeConverting();

    // The Qt backend's own.
    void aboutBox_data();
    void aboutBox();
    void windowIcon();
    void aboutLinkWithoutBrowser();
    void qtSpeaksChinese();
    void detailsSavedAndReopened();
    void qtSettingsInConfigFolder();
    void shortenMiddle_data();
    void shortenMiddle();
    void nameNotUtf8();
    void everyReasonHasChineseText();
    void incompleteInMinutes_data();
    void incompleteInMinutes();
    void endStatusTexts_data();
    void endStatusTexts();
    void detailsWindowGrowsAndSorts();
};

void MainDialogTest::startsAsInitialised() { Drive(StartsAsInitialised<QtDriver>); }
void MainDialogTest::exchangeFromControls() { DriveRow(ExchangeFromControls<QtDriver>, kExchangeCases); }
void MainDialogTest::enterConvertsTheTree() { DriveRow(EnterConvertsTheTree<QtDriver>, kRunCases); }
void MainDialogTest::stopFinishesTheCurrentFile() { Drive(StopFinishesTheCurrentFile<QtDriver>); }
void MainDialogTest::exitEndsTheDialog() { DriveRow(ExitEndsTheDialog<QtDriver>, kExitCases); }
void MainDialogTest::emptyFoldersRefused() { DriveRow(EmptyFoldersRefused<QtDriver>, kEmptyFoldersCases); }
void MainDialogTest::folderPickers() { DriveRow(FolderPickers<QtDriver>, kPickerCases); }
void MainDialogTest::optionsExcludeEachOther() { Drive(OptionsExcludeEachOther<QtDriver>); }
void MainDialogTest::dropFillsTheField() { DriveRow(DropFillsTheField<QtDriver>, kDropCases); }
void MainDialogTest::endStatus() { DriveRow(EndStatus<QtDriver>, kEndStatusCases); }
void MainDialogTest::lockedDuringRun() { Drive(LockedDuringRun<QtDriver>); }
void MainDialogTest::exitDeclinedGoesOn() { Drive(ExitDeclinedGoesOn<QtDriver>); }
void MainDialogTest::openTargetFolder() { Drive(OpenTargetFolder<QtDriver>); }
void MainDialogTest::otherEncodingsOption() { Drive(OtherEncodingsOption<QtDriver>); }
void MainDialogTest::inventoryBeforeConverting() {
    Drive(InventoryBeforeConverting<QtDriver>);
}

void MainDialogTest::formatsTheBuildCannotWrite() {
    QtDriver f(kRememberedOpus, OnlyWav);
    Checks checks;
    FormatsTheBuildCannotWrite(f, checks);
    QVERIFY2(checks.Passed(), checks.Report().c_str());
}

void MainDialogTest::settingsRemembered() {
    Checks checks;
    SettingsRemembered<TestPlatform>(checks);
    QVERIFY2(checks.Passed(), checks.Report().c_str());
}

void MainDialogTest::aboutBox_data() {
    QTest::addColumn<int>("command"); // 0: the About button
    QTest::addColumn<bool>("opens");
    QTest::newRow("about button") << 0 << true;
    QTest::newRow("system menu item") << 0x0010 << true;
    QTest::newRow("system menu, low bits set") << 0x001F << true;
    QTest::newRow("other system command") << 0xF060 << false;
    QTest::newRow("next command block") << 0x0020 << false;
}

void MainDialogTest::aboutBox() {
    QFETCH(int, command);
    QFETCH(bool, opens);

    QtDriver f;
    QString caption;
    QStringList texts;
    QWidget* owner = nullptr;
    bool openAfterLink = false;
    bool openAfterEnterOnLink = false;
    UrlRecorder browser;
    const QString scheme = QUrl(QStringLiteral(CORVANE_DOWNLOAD_URL)).scheme();
    QDesktopServices::setUrlHandler(scheme, &browser, "Open");
    const auto unsetHandler = qScopeGuard([&] { QDesktopServices::unsetUrlHandler(scheme); });
    if (opens) {
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box != nullptr);
            caption = box->windowTitle();
            owner = box->parentWidget();
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (label->pixmap().isNull()) texts << label->text();
            }
            for (QPushButton* button : box->findChildren<QPushButton*>()) {
                texts << button->text();
                if (button->property("address").isValid()) {
                    // Clicking the link opens the page and leaves the box open.
                    QTest::mouseClick(button, Qt::LeftButton);
                    openAfterLink = box->isVisible();
                    // So does Enter on the focused link.
                    button->setFocus();
                    QTest::keyClick(button, Qt::Key_Return);
                    openAfterEnterOnLink = box->isVisible();
                }
            }
            // Elsewhere Enter is the default button "确定".
            QPushButton* ok = box->findChild<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
            for (QPushButton* button : box->findChildren<QPushButton*>()) {
                if (button->isDefault()) ok = button;
            }
            ok->setFocus();
            QTest::keyClick(ok, Qt::Key_Return);
        });
    }
    if (command == 0) {
        f.Click(kAboutButtonId);
    } else {
        QCOMPARE(f.dialog.OnSysCommand(static_cast<unsigned>(command)), opens);
    }
    if (!opens) return;

    QCOMPARE(caption, QString("关于 Corvane2Wav"));
    texts.sort();
    // The version is the build's own, as --version and the .exe's record give it.
    QStringList expected{"Corvane 录音转标准Wave声音", QStringLiteral(CORVANE_VERSION " 版本"), "确定",
                         "网站下载最新程序"};
    expected.sort();
    QCOMPARE(texts, expected);
    const QUrl page(QStringLiteral(CORVANE_DOWNLOAD_URL));
    QCOMPARE(browser.opened, (QList<QUrl>{page, page}));
    QVERIFY(openAfterLink);
    QVERIFY(openAfterEnterOnLink);
    QCOMPARE(owner, f.Qt().Widget());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(f.dialog.Window().IsOpen());
}

void MainDialogTest::windowIcon() {
    QtDriver f;
    const QList<QSize> sizes = f.Qt().Widget()->windowIcon().availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(32, 32)));
    QVERIFY(sizes.contains(QSize(256, 256)));
}

// Where no browser can be launched, the link tells the address instead.
void MainDialogTest::aboutLinkWithoutBrowser() {
    QtDriver f;
    const QString address = QStringLiteral(CORVANE_DOWNLOAD_URL);
    // A handler that cannot be called: opening the page fails.
    QObject nowhere;
    QDesktopServices::setUrlHandler(QUrl(address).scheme(), &nowhere, "noSuchSlot");
    const auto unsetHandler = qScopeGuard([&] { QDesktopServices::unsetUrlHandler(QUrl(address).scheme()); });

    QString message;
    QString messageCaption;
    bool aboutOpenAfterMessage = false;
    QTimer::singleShot(0, [&] {
        QWidget* about = QApplication::activeModalWidget();
        QVERIFY(about != nullptr);
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            message = box->text();
            messageCaption = box->windowTitle();
            QVERIFY(box->textInteractionFlags() & Qt::TextSelectableByMouse);
            box->accept();
        });
        for (QPushButton* button : about->findChildren<QPushButton*>()) {
            if (button->property("address").isValid()) QTest::mouseClick(button, Qt::LeftButton);
        }
        aboutOpenAfterMessage = about->isVisible();
        QTest::keyClick(about->focusWidget(), Qt::Key_Escape);
    });
    f.Click(kAboutButtonId);

    QVERIFY2(message.contains(address), qPrintable(message));
    QCOMPARE(messageCaption, QString("关于 Corvane2Wav"));
    QVERIFY(aboutOpenAfterMessage);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// Qt's own texts (the folder picker's) are Chinese as long as the platform lives.
void MainDialogTest::qtSpeaksChinese() {
    const char* context = "QFileDialog";
    const char* source = "Look in:";
    QVERIFY2(LoadQtTranslation(QLocale(QLocale::Chinese, QLocale::China)) != nullptr,
             "qtbase_zh_CN.qm not found (package qt6-translations-l10n)");
    QCOMPARE(QCoreApplication::translate(context, source), QString(source));
    {
        QtDialogPlatform platform;
        const QString translated = QCoreApplication::translate(context, source);
        QVERIFY2(translated != QString(source), qPrintable(translated));
        QVERIFY2(std::any_of(translated.begin(), translated.end(),
                             [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; }),
                 qPrintable(translated));
    }
    QCOMPARE(QCoreApplication::translate(context, source), QString(source));
}

// "保存…" proposes the target folder and a dated name, and writes UTF-8 text
// with a byte-order mark: the run's time, folders and end status, a header
// row, then the rows with the engine's own text; the window opens again
// from the details button until the next run starts. The reason column is
// the short sentence, the engine's text the row's tooltip.
void MainDialogTest::detailsSavedAndReopened() {
    TempFolder source;
    TempFolder target;
    WriteTree(source.path(), {{"a.wav", 2}});
    std::ofstream(source.path() / "bad.wav") << "not a recording";
    const fs::path saved = target.path() / "详情.txt";

    QtDriver f;
    f.Type(kSourceEditId, source.path().string());
    f.Type(kTargetEditId, (target.path() / "out").string());
    f.Click(kIdOk);
    WaitForRunEnd(f);
    QCOMPARE(DetailRows(f), std::vector<std::string>{"bad.wav|失败"});

    f.platform.saveAnswer = saved.string();
    auto* details = static_cast<QtDialogWindow*>(f.dialog.Details());
    const std::string reason = ReasonText(corvane::convert::FailureReason::NotARecording);
    auto* table = qobject_cast<QTableWidget*>(details->Control(kDetailsListId));
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(table->item(0, 2)->text().toStdString(), reason);
    const std::string tip = table->item(0, 2)->toolTip().toStdString();
    QVERIFY2(!tip.empty() && tip != reason && !HasChinese(tip), tip.c_str());

    QTest::mouseClick(details->Control(kSaveDetailsId), Qt::LeftButton);
    const std::string day = QDate::currentDate().toString(Qt::ISODate).toStdString();
    QCOMPARE(f.platform.suggestedSaveNames,
             std::vector<std::string>{(target.path() / "out" / fs::path("转换详情-" + day + ".txt")).string()});
    const std::vector<std::uint8_t> bytes = ReadFile(saved);
    const std::string text(bytes.begin(), bytes.end());
    QVERIFY2(text.starts_with("\xEF\xBB\xBF时间\t" + day + " "), text.c_str());
    QVERIFY2(text.find("\r\n源文件夹\t" + source.path().string() + "\r\n目标文件夹\t" +
                       (target.path() / "out").string() + "\r\n结果\t转换结束：已转换 1 个，1 个失败，用时 ") !=
                 std::string::npos,
             text.c_str());
    QVERIFY2(text.find("\r\n\r\n文件\t状态\t原因\t详细信息\r\nbad.wav\t失败\t" + reason + "\t" + tip + "\r\n") !=
                 std::string::npos,
             text.c_str());
    QVERIFY(text.ends_with("\r\n"));
    QCOMPARE(std::count(text.begin(), text.end(), '\n'), 7);

    details->EndDialog(kIdOk);
    QVERIFY(!details->IsOpen());
    f.Click(kDetailsButtonId);
    QCOMPARE(DetailRows(f), std::vector<std::string>{"bad.wav|失败"});

    // The next run takes the last one's details away.
    fs::remove(source.path() / "bad.wav");
    f.Click(kIdOk);
    QVERIFY(f.dialog.Details() == nullptr);
    QVERIFY(!f.dialog.Window().IsControlEnabled(kDetailsButtonId));
    WaitForRunEnd(f);
    QVERIFY(f.dialog.Details() == nullptr);
}

// On Linux the settings live in the user's configuration folder, which
// XDG_CONFIG_HOME names; names that are not UTF-8 survive.
void MainDialogTest::qtSettingsInConfigFolder() {
    TempFolder config;
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path().string()));
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", before); });
    const std::map<std::string, std::string> values{{"source", "/录音/\xff\xfe"}, {"mono", "true"}};
    SaveQtSettings(values);
    QVERIFY(fs::exists(config.path() / "Corvane2Wav" / "Corvane2Wav.conf"));
    QCOMPARE(LoadQtSettings(), values);
}

void MainDialogTest::shortenMiddle_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("shortened");
    QTest::newRow("fits") << "call.wav" << 8 << "call.wav";
    QTest::newRow("ascii") << "0123456789.wav" << 10 << "0123….wav";
    QTest::newRow("wide characters count two") << "录音录音录音录音.wav" << 12 << "录音…音.wav";
    QTest::newRow("never splits a character") << "录音录音录音.wav" << 11 << "录音….wav";
}

// Long names lose their middle, never their ends.
void MainDialogTest::shortenMiddle() {
    QFETCH(QString, text);
    QFETCH(int, columns);
    QFETCH(QString, shortened);
    QCOMPARE(QString::fromStdString(ShortenMiddle(text.toStdString(), static_cast<std::size_t>(columns))),
             shortened);
    // In the status line a long name keeps the count in view.
    const std::string status = ConvertingStatus(std::string(200, 'x') + ".wav", 12, 300);
    QVERIFY(status.ends_with("x.wav（12/300）"));
    QVERIFY(status.find("…") != std::string::npos);
}

// A name that is not UTF-8 shows its bytes as the command line does.
void MainDialogTest::nameNotUtf8() {
    QCOMPARE(ConvertingStatus(fs::path("\xb2\xe2\xca\xd4.wav"), 1, 2), Converting("\\xb2\\xe2\\xca\\xd4.wav", 1, 2));
    QCOMPARE(DisplayName(fs::path("通话 01.wav")), std::string("通话 01.wav"));
}

// Every reason the engine gives has a text of its own in Chinese.
void MainDialogTest::everyReasonHasChineseText() {
    using corvane::convert::FailureReason;
    std::set<std::string> texts;
    for (int value = 0; value <= static_cast<int>(FailureReason::Internal); ++value) {
        const std::string text = ReasonText(static_cast<FailureReason>(value));
        QVERIFY2(QString::fromStdString(text).contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))),
                 qPrintable(QString::number(value)));
        QVERIFY2(texts.insert(text).second, qPrintable(QString::number(value) + " shares its text"));
    }
}

void MainDialogTest::incompleteInMinutes_data() {
    QTest::addColumn<qulonglong>("held");
    QTest::addColumn<qulonglong>("stated");
    QTest::addColumn<qulonglong>("frames");
    QTest::addColumn<QString>("text");
    QTest::newRow("half") << 53000ull << 106000ull << 8000ull * 53 << "录音不完整：只有 0:53（应为 1:46）";
    QTest::newRow("an hour") << 1ull << 3ull << 8000ull * 1200 << "录音不完整：只有 20:00（应为 60:00）";
    QTest::newRow("rounded") << 2ull << 3ull << 8000ull * 9 + 4000 << "录音不完整：只有 0:10（应为 0:14）";
}

// Incomplete recordings in minutes and seconds, never bytes.
void MainDialogTest::incompleteInMinutes() {
    QFETCH(qulonglong, held);
    QFETCH(qulonglong, stated);
    QFETCH(qulonglong, frames);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(IncompleteText({held, stated}, frames, 8000)), text);
}

void MainDialogTest::endStatusTexts_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::newRow("done") << 0 << "转换完成：已转换 590 个录音，用时 3 分 12 秒";
    QTest::newRow("failures") << 1 << "转换结束：已转换 586 个，5 个失败，5 个不完整，用时 1 小时 0 分 5 秒";
    QTest::newRow("stopped") << 2 << "转换已停止：已转换 74 个，共 601 个，用时 12 秒";
    QTest::newRow("nothing") << 3 << "源目录中没有找到可以转换的录音";
    QTest::newRow("unreadable") << 4 << "无法读取源目录";
}

// The end status names what was done and the time it took.
void MainDialogTest::endStatusTexts() {
    QFETCH(int, row);
    QFETCH(QString, text);
    const RunSummary summaries[] = {
        {true, false, 590, 590, 0, 0, 0, 192},
        {true, false, 601, 586, 5, 5, 0, 3605},
        {true, true, 601, 74, 0, 0, 0, 12},
        {true, false, 0, 0, 0, 0, 0, 0},
        {false, false, 0, 0, 0, 0, 0, 0},
    };
    QCOMPARE(QString::fromStdString(EndStatus(summaries[row])), text);
    QCOMPARE(QString::fromStdString(RemainingText(30)), QStringLiteral("约剩不到 1 分钟"));
    QCOMPARE(QString::fromStdString(RemainingText(3 * 3600 + 95)), QStringLiteral("约剩 3 小时 2 分钟"));
}

// The details window grows with its window, the reason column taking the
// room; a click on a header sorts by its column.
void MainDialogTest::detailsWindowGrowsAndSorts() {
    TempFolder source;
    TempFolder target;
    for (const char* name : {"b.wav", "a.wav", "c.wav"}) std::ofstream(source.path() / name) << "not a recording";
    QtDriver f;
    f.Type(kSourceEditId, source.path().string());
    f.Type(kTargetEditId, target.path().string());
    f.Click(kIdOk);
    WaitForRunEnd(f);
    auto* details = static_cast<QtDialogWindow*>(f.dialog.Details());
    QVERIFY(details != nullptr);
    auto* table = qobject_cast<QTableWidget*>(details->Control(kDetailsListId));
    QWidget* close = details->Control(kIdOk);
    const QSize before = details->Widget()->size();
    const QRect tableBefore = table->geometry();
    const int reasonBefore = table->columnWidth(2);
    const QPoint closeBefore = close->pos();
    details->Widget()->resize(before + QSize(200, 100));
    QCoreApplication::processEvents();
    QCOMPARE(table->geometry().size(), tableBefore.size() + QSize(200, 100));
    QCOMPARE(close->pos(), closeBefore + QPoint(200, 100));
    QVERIFY(table->columnWidth(2) > reasonBefore);

    QTest::mouseClick(table->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(table->horizontalHeader()->sectionViewportPosition(0) + 5, 5));
    QStringList paths;
    for (int row = 0; row < table->rowCount(); ++row) paths << table->item(row, 0)->text();
    QVERIFY(paths == QStringList({"a.wav", "b.wav", "c.wav"}) || paths == QStringList({"c.wav", "b.wav", "a.wav"}));
}

QTEST_MAIN(MainDialogTest)
#include "tst_main_dialog.moc"

