// The main dialog against real Qt windows and the real conversion engine.
#include <QApplication>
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
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/main_dialog.h"
#include "app/data_exchange.h"
#include "app/folder_picker.h"
#include "app/status_texts.h"
#include "dialog_scenarios.h"
#include "fixtures.h"
#include "test_platform.h"

using namespace corvane::app;
using namespace corvane::app::test;
namespace fs = std::filesystem;
using corvane::convert::OutputEncoding;
using namespace corvane::testing::fixtures;

Q_DECLARE_METATYPE(corvane::app::FolderPickerStyle)
Q_DECLARE_METATYPE(corvane::convert::OutputEncoding)

namespace {

const std::string kStarting = "停止"; // the caption while a run goes on
const std::string kIdle = "开始";
const std::string kDone = "转换完成";
const std::string kStopped = "转换已停止";
const std::string kUnreadable = "无法读取源目录";



// The main dialog, shown without a modal loop of its own.
struct Fixture {
    TestPlatform platform;
    MainDialog dialog{platform};

    Fixture() {
        dialog.Create();
        dialog.Window().Show();
    }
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
    void WaitForRunEnd() {
        dialog.Window().WaitUntil([this] { return !dialog.IsRunning(); });
    }
    std::string Text(int id) { return dialog.Window().ControlText(id); }
    // Caption and status texts, in the order they were set.
    std::vector<TextEvent> RunTexts() const { return platform.TextsOf({kIdOk, kStatusId}); }
};

// Recordings by path below the source folder, with their sizes in blocks.
using Tree = std::map<std::string, int>;

void WriteTree(const fs::path& root, const Tree& tree) {
    for (const auto& [relative, blocks] : tree) {
        WriteFile(root / relative, BuildRecording(kG729, 1, static_cast<std::size_t>(blocks),
                                                  static_cast<std::uint32_t>(blocks)));
    }
}

// All regular files below `root`, by relative path, with their sizes.
std::map<std::string, std::uintmax_t> FileSizesBelow(const fs::path& root) {
    std::map<std::string, std::uintmax_t> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).generic_string()] = entry.file_size();
    }
    return files;
}

// A run's texts: the caption "停止", the files in walk order, numbered of the
// `total` found, the end status and the caption "开始".
void CheckRunTexts(const std::vector<TextEvent>& texts, const std::vector<std::string>& names, std::size_t total,
                   const std::string& end) {
    std::vector<TextEvent> expected{{kIdOk, kStarting}};
    for (std::size_t i = 0; i < names.size(); ++i) {
        expected.emplace_back(kStatusId, Converting(names[i], i + 1, total));
    }
    expected.emplace_back(kStatusId, end);
    expected.emplace_back(kIdOk, kIdle);
    QCOMPARE(texts, expected);
}

// The rows of the open details window as "path|status", sorted; each has a
// reason, in Chinese.
QStringList DetailRows(MainDialog& dialog) {
    QStringList rows;
    if (dialog.Details() == nullptr || !dialog.Details()->IsOpen()) return rows;
    auto* details = static_cast<QtDialogWindow*>(dialog.Details());
    auto* table = qobject_cast<QTableWidget*>(details->Control(kDetailsListId));
    if (details->Widget()->windowTitle() != QStringLiteral("转换详情") || table == nullptr) return {"wrong window"};
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString reason = table->item(row, 2)->text();
        if (reason.isEmpty() || !reason.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")))) {
            return {"no Chinese reason: " + reason};
        }
        rows << table->item(row, 0)->text() + "|" + table->item(row, 1)->text();
    }
    rows.sort();
    return rows;
}

// A sound WAV file that is no recording (16-bit PCM): passed over.
void WritePcmWav(const fs::path& path) {
    WriteFile(path, BuildRiff({{"fmt ", FormatPayload(1, 1, 2, 16)}, {"data", {1, 2, 3, 4}}}));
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
    void initialExchange();
    void exchangeFromControls_data();
    void exchangeFromControls();
    void runConvertsTree_data();
    void runConvertsTree();
    void stopDuringRun();
    void exitDuringRun_data();
    void exitDuringRun();
    void emptyFoldersRefused_data();
    void emptyFoldersRefused();
    void folderPickers_data();
    void folderPickers();
    void aboutBox_data();
    void aboutBox();
    void windowIcon();
    void endStatus_data();
    void endStatus();
    void aboutLinkWithoutBrowser();
    void qtSpeaksChinese();
    void detailsSavedAndReopened();
    void settingsRemembered();
    void qtSettingsInConfigFolder();
    void optionsExcludeEachOther();
    void formatsTheBuildCannotWrite();
    void dropFillsFolderField_data();
    void dropFillsFolderField();
    void shortenMiddle_data();
    void shortenMiddle();
    void nameNotUtf8();
    void everyReasonHasChineseText();
};

void MainDialogTest::initialExchange() {
    Fixture f;
    // Members to controls once, at initialisation: a fresh radio group has
    // no button checked until the exchange selects the first one.
    QCOMPARE(f.Text(kSourceEditId), std::string());
    QCOMPARE(f.Text(kTargetEditId), std::string());
    QVERIFY(!f.dialog.Window().IsChecked(kMirrorCheckId));
    QVERIFY(!f.dialog.Window().IsChecked(kMonoCheckId));
    QCOMPARE(f.dialog.Window().RadioIndex(kPcmRadioId), 0);
    QCOMPARE(f.Text(kIdOk), kIdle);
    QCOMPARE(f.Text(kStatusId), std::string());
    QCOMPARE(f.Qt().Widget()->focusWidget(), f.Control(kSourceEditId));
}

void MainDialogTest::exchangeFromControls_data() {
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<bool>("mono");
    QTest::addColumn<int>("radio");
    QTest::addColumn<OutputEncoding>("encoding");
    QTest::newRow("defaults") << false << false << 0 << OutputEncoding::Pcm16;
    QTest::newRow("mirror, u-law") << true << false << 2 << OutputEncoding::MuLaw;
    QTest::newRow("mono, a-law") << false << true << 1 << OutputEncoding::ALaw;
    QTest::newRow("no radio checked: PCM") << true << true << -1 << OutputEncoding::Pcm16;
}

void MainDialogTest::exchangeFromControls() {
    QFETCH(bool, mirror);
    QFETCH(bool, mono);
    QFETCH(int, radio);
    QFETCH(OutputEncoding, encoding);

    Fixture f;
    DialogWindow& window = f.dialog.Window();
    const std::string source = "/nonexistent/录音 源";
    const std::string target = "/nonexistent/目标/";
    f.Type(kSourceEditId, source);
    f.Type(kTargetEditId, target);
    window.SetChecked(kMirrorCheckId, mirror);
    window.SetChecked(kMonoCheckId, mono);
    window.SetRadioIndex(kPcmRadioId, radio);
    window.SetControlText(kStatusId, "earlier text");

    // Nothing reaches the members before the click.
    QVERIFY(f.dialog.Settings().sourceFolder.empty());
    QCOMPARE(f.dialog.Settings().encoding, OutputEncoding::Pcm16);

    f.Click(kIdOk);
    const auto& settings = f.dialog.Settings();
    QCOMPARE(Utf8FromPath(settings.sourceFolder), source);
    QCOMPARE(Utf8FromPath(settings.targetFolder), target);
    QCOMPARE(settings.mirrorSubfolders, mirror);
    QCOMPARE(settings.monoOutput, mono);
    QCOMPARE(settings.encoding, encoding);
    // Outputs always keep their recordings' times; the dialog has no update mode.
    QVERIFY(settings.keepTime);
    QVERIFY(!settings.update);

    // The source cannot be listed: the run ends at once, saying so, and the
    // caption comes back.
    f.WaitForRunEnd();
    QCOMPARE(f.RunTexts(), (std::vector<TextEvent>{
                               {kStatusId, "earlier text"}, {kIdOk, kStarting}, {kStatusId, kUnreadable}, {kIdOk, kIdle}}));
    // The controls are left as they were.
    QCOMPARE(f.Text(kSourceEditId), source);
    QCOMPARE(window.RadioIndex(kPcmRadioId), radio);
}

void MainDialogTest::runConvertsTree_data() {
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<int>("radio");
    QTest::addColumn<int>("formatTag");
    QTest::addColumn<int>("bytesPerSample");
    QTest::addColumn<QString>("subOutput"); // where sub/b.wav lands
    QTest::newRow("pcm, flat") << false << 0 << 1 << 2 << "b.wav";
    QTest::newRow("a-law, mirrored") << true << 1 << 6 << 1 << "sub/b.wav";
    QTest::newRow("u-law, flat") << false << 2 << 7 << 1 << "b.wav";
}

void MainDialogTest::runConvertsTree() {
    QFETCH(bool, mirror);
    QFETCH(int, radio);
    QFETCH(int, formatTag);
    QFETCH(int, bytesPerSample);
    QFETCH(QString, subOutput);

    TempFolder source;
    TempFolder target;
    WriteTree(source.path(), {{"a.wav", 3}, {"sub/b.wav", 2}});
    std::ofstream(source.path() / "notes.txt") << "not a recording";

    Fixture f;
    f.Type(kSourceEditId, source.path().string());
    f.Type(kTargetEditId, target.path().string());
    f.dialog.Window().SetChecked(kMirrorCheckId, mirror);
    f.dialog.Window().SetRadioIndex(kPcmRadioId, radio);
    f.Click(kIdOk);
    QVERIFY(f.dialog.IsRunning());
    f.WaitForRunEnd();

    CheckRunTexts(f.RunTexts(), {"a.wav", "b.wav"}, 2, kDone);
    // The bar moves as each file ends, and ends full.
    using Progress = QtRecordingWindow::ProgressEvent;
    QCOMPARE(f.platform.main->progress,
             (std::vector<Progress>{{0, 2, ProgressState::Normal}, {1, 2, ProgressState::Normal},
                                    {2, 2, ProgressState::Normal}}));
    QCOMPARE(f.Text(kIdOk), kIdle);
    QCOMPARE(f.Text(kStatusId), kDone);
    const std::string sub = subOutput.toStdString();
    QCOMPARE(FileSizesBelow(target.path()), (std::map<std::string, std::uintmax_t>{
                                            {"a.wav", ExpectedOutputSize(3, bytesPerSample)},
                                            {sub, ExpectedOutputSize(2, bytesPerSample)}}));
    QCOMPARE(int{Get16(ReadFile(target.path() / "a.wav"), 20)}, formatTag);
    QCOMPARE(int{Get16(ReadFile(target.path() / sub), 20)}, formatTag);
}

void MainDialogTest::stopDuringRun() {
    TempFolder source;
    TempFolder target;
    const Tree tree{{"a.wav", 2}, {"b.wav", 3}, {"c.wav", 4}};
    WriteTree(source.path(), tree);

    Fixture f;
    f.Type(kSourceEditId, source.path().string());
    f.Type(kTargetEditId, target.path().string());
    std::string first;
    bool runningAfterSecondClick = false;
    f.platform.onText = [&](int id, const std::string& text) {
        if (id != kStatusId || !first.empty()) return;
        first = NameIn(text);
        // While the worker waits to show its first file: switch to A-law and
        // click Stop, then click again while the stop is pending.
        f.dialog.Window().SetRadioIndex(kPcmRadioId, 1);
        f.Click(kIdOk);
        f.Click(kIdOk);
        runningAfterSecondClick = f.dialog.IsRunning();
    };
    f.Click(kIdOk);
    f.WaitForRunEnd();

    QVERIFY(!first.empty());
    QVERIFY(runningAfterSecondClick);
    // The file being converted is finished, with its own run's settings
    // (16-bit PCM); nothing else is converted and no second run started.
    QCOMPARE(first, std::string("a.wav"));
    CheckRunTexts(f.RunTexts(), {first}, tree.size(), kStopped);
    // The bar holds where the stop left it.
    QCOMPARE(f.platform.main->progress.back(), (QtRecordingWindow::ProgressEvent{1, 3, ProgressState::Paused}));
    QCOMPARE(FileSizesBelow(target.path()),
             (std::map<std::string, std::uintmax_t>{{first, ExpectedOutputSize(tree.at(first), 2)}}));
    QCOMPARE(int{Get16(ReadFile(target.path() / first), 20)}, 1);
    QCOMPARE(f.dialog.Settings().encoding, OutputEncoding::ALaw);
    QCOMPARE(f.Text(kIdOk), kIdle);
}

void MainDialogTest::exitDuringRun_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("duringRun");
    QTest::newRow("exit button, running") << "button" << true;
    QTest::newRow("escape, running") << "escape" << true;
    QTest::newRow("close box, running") << "close" << true;
    QTest::newRow("escape, idle") << "escape" << false;
    QTest::newRow("close box, idle") << "close" << false;
}

void MainDialogTest::exitDuringRun() {
    QFETCH(QString, how);
    QFETCH(bool, duringRun);

    TempFolder source;
    TempFolder target;
    const Tree tree{{"a.wav", 2}, {"b.wav", 3}, {"c.wav", 4}};
    WriteTree(source.path(), tree);

    Fixture f;
    const auto exit = [&f, how] {
        if (how == "button") {
            f.Click(kIdCancel);
        } else if (how == "escape") {
            QTest::keyClick(f.Qt().Widget()->focusWidget(), Qt::Key_Escape);
        } else {
            f.Qt().Widget()->close();
        }
    };
    std::string first;
    bool openAfterExit = false;
    if (duringRun) {
        f.Type(kSourceEditId, source.path().string());
        f.Type(kTargetEditId, target.path().string());
        f.platform.afterText = [&](int id, const std::string& text) {
            if (id != kStatusId || !first.empty()) return;
            first = NameIn(text);
            // On the worker, once its first file is shown: queue Exit, then
            // wait for a call queued behind it, so that Exit has asked for
            // the stop before the worker goes on with that file.
            f.dialog.Window().PostToUi(exit);
            f.dialog.Window().SendToUi([&] { openAfterExit = f.dialog.Window().IsOpen(); });
        };
        f.Click(kIdOk);
    } else {
        exit();
    }
    f.dialog.Window().WaitUntil([&] { return !f.dialog.Window().IsOpen(); });

    QCOMPARE(f.dialog.Window().Result(), kIdCancel);
    QVERIFY(!f.dialog.IsRunning());
    if (duringRun) {
        QVERIFY(openAfterExit); // the window stays until the worker has ended
        CheckRunTexts(f.RunTexts(), {first}, tree.size(), kStopped);
        QCOMPARE(FileSizesBelow(target.path()),
                 (std::map<std::string, std::uintmax_t>{{first, ExpectedOutputSize(tree.at(first), 2)}}));
    } else {
        QVERIFY(f.RunTexts().empty());
    }
}

void MainDialogTest::emptyFoldersRefused_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("status");
    QTest::newRow("both empty") << "" << "" << "请选择源目录";
    QTest::newRow("source empty") << "" << "/tmp" << "请选择源目录";
    QTest::newRow("target empty") << "/tmp" << "" << "请选择目标目录";
}

void MainDialogTest::emptyFoldersRefused() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, status);

    Fixture f;
    f.Type(kSourceEditId, source.toStdString());
    f.Type(kTargetEditId, target.toStdString());
    // Enter in an edit is a click on the default button.
    QTest::keyClick(f.Control(kTargetEditId), Qt::Key_Return);

    QCOMPARE(f.Text(kStatusId), status.toStdString());
    QVERIFY(!f.dialog.IsRunning());
    QCOMPARE(f.RunTexts(), (std::vector<TextEvent>{{kStatusId, status.toStdString()}}));
    QCOMPARE(Utf8FromPath(f.dialog.Settings().targetFolder), target.toStdString());
    QVERIFY(f.dialog.Window().IsOpen());
}

void MainDialogTest::folderPickers_data() {
    QTest::addColumn<int>("platformId"); // -1: the system reports no version
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("answer"); // empty: cancelled
    QTest::addColumn<FolderPickerStyle>("style");
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("title"); // legacy picker only

    const auto modern = FolderPickerStyle::Modern;
    const auto legacy = FolderPickerStyle::Legacy;
    QTest::newRow("no version report, source") << -1 << 0 << 1003 << "/calls" << modern << 1000 << "";
    QTest::newRow("NT 6, target") << 2 << 6 << 1004 << "/out" << modern << 1001 << "";
    QTest::newRow("NT 6, cancelled") << 2 << 6 << 1003 << "" << modern << 1000 << "";
    QTest::newRow("NT 5, target") << 2 << 5 << 1004 << "/out" << legacy << 1001 << "请选择转换后保存目标";
    QTest::newRow("NT 10, source") << 2 << 10 << 1003 << "/calls" << legacy << 1000 << "请选择录音所在的源目录";
    QTest::newRow("not NT, major 6") << 1 << 6 << 1004 << "" << legacy << 1001 << "请选择转换后保存目标";
}

void MainDialogTest::folderPickers() {
    QFETCH(int, platformId);
    QFETCH(int, major);
    QFETCH(int, button);
    QFETCH(QString, answer);
    QFETCH(FolderPickerStyle, style);
    QFETCH(int, edit);
    QFETCH(QString, title);

    Fixture f;
    if (platformId >= 0) {
        f.platform.osVersion = ReportedOsVersion{static_cast<unsigned>(platformId), static_cast<unsigned>(major), 0};
    }
    if (!answer.isEmpty()) f.platform.pickAnswer = answer.toStdString();
    f.Type(edit, "typed");
    f.Click(button);

    QCOMPARE(f.platform.picks.size(), 1u);
    QCOMPARE(f.platform.picks[0].style, style);
    if (style == FolderPickerStyle::Legacy) QCOMPARE(QString::fromStdString(f.platform.picks[0].title), title);
    QCOMPARE(QString::fromStdString(f.Text(edit)), answer.isEmpty() ? QString("typed") : answer);
    // The other edit is untouched, and the pick goes to the edit, not the member.
    QCOMPARE(f.Text(edit == kSourceEditId ? kTargetEditId : kSourceEditId), std::string());
    QVERIFY(f.dialog.Settings().sourceFolder.empty() && f.dialog.Settings().targetFolder.empty());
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

    Fixture f;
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
    Fixture f;
    const QList<QSize> sizes = f.Qt().Widget()->windowIcon().availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(32, 32)));
    QVERIFY(sizes.contains(QSize(256, 256)));
}

void MainDialogTest::endStatus_data() {
    QTest::addColumn<QStringList>("recordings");
    QTest::addColumn<QStringList>("damaged"); // named like recordings, but not one
    QTest::addColumn<QStringList>("pcm");     // sound files of another format
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<QString>("target");      // relative to the source; empty: a folder of its own
    QTest::addColumn<int>("runs");
    QTest::addColumn<QString>("status");      // of the last run
    QTest::addColumn<QStringList>("cut");     // recordings that end before their data size
    QTest::addColumn<QStringList>("details"); // "path|status" rows of the details window, sorted

    const QStringList none;
    QTest::newRow("all converted") << QStringList{"a.wav", "sub/b.wav"} << none << none << false << "" << 1
                                   << "转换完成" << none << none;
    QTest::newRow("others passed over") << QStringList{"a.wav"} << none << QStringList{"pcm.wav", "sub/p.wav"}
                                        << false << "" << 1 << "转换完成" << none << none;
    QTest::newRow("empty source") << none << none << none << false << "" << 1 << "转换完成" << none << none;
    QTest::newRow("one damaged") << QStringList{"a.wav", "c.wav"} << QStringList{"b.wav"} << none << true << ""
                                 << 1 << "转换结束：1 个文件失败" << none << QStringList{"b.wav|失败"};
    QTest::newRow("every file damaged") << none << QStringList{"a.wav", "sub/b.wav", "sub/c.wav"} << none << true
                                        << "" << 1 << "转换结束：3 个文件失败" << none
                                        << QStringList{"a.wav|失败", "sub/b.wav|失败", "sub/c.wav|失败"};
    QTest::newRow("same name, flat") << QStringList{"a/call.wav", "b/call.wav", "c/call.wav"} << none << none
                                     << false << "" << 1 << "转换结束：2 个文件失败" << none
                                     << QStringList{"a/call.wav|失败", "b/call.wav|失败"};
    QTest::newRow("same name, mirrored") << QStringList{"a/call.wav", "b/call.wav"} << none << none << true << ""
                                         << 1 << "转换完成" << none << none;
    QTest::newRow("target inside source, flat, run again") << QStringList{"a.wav", "sub/b.wav"} << none << none
                                                           << false << "out" << 2 << "转换完成" << none << none;
    QTest::newRow("one cut short") << QStringList{"a.wav"} << none << none << false << "" << 1
                                   << "转换完成：1 个文件不完整" << QStringList{"sub/b.wav"}
                                   << QStringList{"sub/b.wav|不完整"};
    QTest::newRow("damaged and cut short") << none << QStringList{"b.wav"} << none << false << "" << 1
                                           << "转换结束：1 个文件失败，2 个文件不完整"
                                           << QStringList{"a.wav", "sub/c.wav"}
                                           << QStringList{"a.wav|不完整", "b.wav|失败", "sub/c.wav|不完整"};
}

// Each run ends with a status that says what happened.
void MainDialogTest::endStatus() {
    QFETCH(QStringList, recordings);
    QFETCH(QStringList, damaged);
    QFETCH(QStringList, pcm);
    QFETCH(bool, mirror);
    QFETCH(QString, target);
    QFETCH(int, runs);
    QFETCH(QString, status);
    QFETCH(QStringList, cut);
    QFETCH(QStringList, details);

    TempFolder source;
    TempFolder own;
    for (const QString& name : recordings) WriteTree(source.path(), {{name.toStdString(), 2}});
    for (const QString& name : cut) {
        // A copy still under way: the last block is not there yet.
        const fs::path path = source.path() / name.toStdString();
        WriteTree(source.path(), {{name.toStdString(), 3}});
        fs::resize_file(path, fs::file_size(path) - 100);
    }
    for (const QString& name : damaged) {
        fs::create_directories((source.path() / name.toStdString()).parent_path());
        std::ofstream(source.path() / name.toStdString()) << "not a recording";
    }
    for (const QString& name : pcm) WritePcmWav(source.path() / name.toStdString());
    const fs::path targetFolder = target.isEmpty() ? own.path() : source.path() / target.toStdString();

    Fixture f;
    f.Type(kSourceEditId, source.path().string());
    f.Type(kTargetEditId, targetFolder.string());
    f.dialog.Window().SetChecked(kMirrorCheckId, mirror);
    for (int run = 0; run < runs; ++run) {
        f.Click(kIdOk);
        f.WaitForRunEnd();
    }
    QCOMPARE(QString::fromStdString(f.Text(kStatusId)), status);
    QCOMPARE(f.Text(kIdOk), kIdle);
    // The details window opens by itself when a file failed or came out
    // incomplete, one row for each, with a reason in Chinese.
    QCOMPARE(DetailRows(f.dialog), details);
    QCOMPARE(f.dialog.Window().IsControlEnabled(kDetailsButtonId), !details.isEmpty());
    if (!target.isEmpty()) {
        // Nothing of the target was walked: no output of an output.
        for (const auto& [path, size] : FileSizesBelow(targetFolder)) {
            QVERIFY2(path.find("out/") == std::string::npos, path.c_str());
        }
    }
}

// Where no browser can be launched, the link tells the address instead.
void MainDialogTest::aboutLinkWithoutBrowser() {
    Fixture f;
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

// "保存…" writes the rows as UTF-8 text with a byte-order mark; the window
// opens again from the details button until the next run starts.
void MainDialogTest::detailsSavedAndReopened() {
    TempFolder source;
    TempFolder target;
    WriteTree(source.path(), {{"a.wav", 2}});
    std::ofstream(source.path() / "bad.wav") << "not a recording";
    const fs::path saved = target.path() / "详情.txt";

    Fixture f;
    f.Type(kSourceEditId, source.path().string());
    f.Type(kTargetEditId, (target.path() / "out").string());
    f.Click(kIdOk);
    f.WaitForRunEnd();
    QCOMPARE(DetailRows(f.dialog), QStringList{"bad.wav|失败"});

    f.platform.saveAnswer = saved.string();
    auto* details = static_cast<QtDialogWindow*>(f.dialog.Details());
    QTest::mouseClick(details->Control(kSaveDetailsId), Qt::LeftButton);
    QCOMPARE(f.platform.suggestedSaveNames, std::vector<std::string>{"转换详情.txt"});
    const std::vector<std::uint8_t> bytes = ReadFile(saved);
    const std::string text(bytes.begin(), bytes.end());
    const std::string reason = ReasonText(corvane::convert::FailureReason::NotARecording);
    QVERIFY2(text.starts_with("\xEF\xBB\xBF" "bad.wav\t失败\t" + reason + "："), text.c_str());
    QVERIFY(text.ends_with("\r\n"));
    QCOMPARE(std::count(text.begin(), text.end(), '\n'), 1);

    details->EndDialog(kIdOk);
    QVERIFY(!details->IsOpen());
    f.Click(kDetailsButtonId);
    QCOMPARE(DetailRows(f.dialog), QStringList{"bad.wav|失败"});

    // The next run takes the last one's details away.
    fs::remove(source.path() / "bad.wav");
    f.Click(kIdOk);
    QVERIFY(f.dialog.Details() == nullptr);
    QVERIFY(!f.dialog.Window().IsControlEnabled(kDetailsButtonId));
    f.WaitForRunEnd();
    QVERIFY(f.dialog.Details() == nullptr);
}

// Folders and options come back at the next start as they were left, a
// folder that is gone included; Start and Exit keep them.
void MainDialogTest::settingsRemembered() {
    TestPlatform platform;
    platform.remembered = {{"source", "/no/such/folder"}, {"target", "/tmp/目标"}, {"mirror", "true"},
                           {"mono", "false"},             {"encoding", "mulaw"},  {"format", "flac"},
                           {"split", "true"},             {"update", "true"},     {"future", "kept aside"}};
    {
        MainDialog dialog(platform, [](auto) { return true; });
        dialog.Create();
        DialogWindow& w = dialog.Window();
        QCOMPARE(w.ControlText(kSourceEditId), std::string("/no/such/folder"));
        QCOMPARE(w.ControlText(kTargetEditId), std::string("/tmp/目标"));
        QVERIFY(w.IsChecked(kMirrorCheckId));
        QCOMPARE(w.RadioIndex(kPcmRadioId), 2);
        QCOMPARE(w.RadioIndex(kWavRadioId), 1);
        QVERIFY(w.IsChecked(kSplitCheckId));
        QVERIFY(w.IsChecked(kUpdateCheckId));
        QVERIFY(!w.IsControlEnabled(kMonoCheckId)); // split channels is on
        w.SetChecked(kUpdateCheckId, false);
        w.SetRadioIndex(kWavRadioId, 3);
        dialog.OnExit();
    }
    QCOMPARE(platform.remembered.at("update"), std::string("false"));
    QCOMPARE(platform.remembered.at("format"), std::string("mp3"));
    QCOMPARE(platform.remembered.at("source"), std::string("/no/such/folder"));

    // The folder that is gone is said so when the run starts, as before.
    MainDialog again(platform);
    again.Create();
    again.OnStartStop();
    again.Window().WaitUntil([&] { return !again.IsRunning(); });
    QCOMPARE(again.Window().ControlText(kStatusId), kUnreadable);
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

// Mono and split channels exclude each other; the encodings are WAV's only.
void MainDialogTest::optionsExcludeEachOther() {
    Fixture f;
    DialogWindow& w = f.dialog.Window();
    QVERIFY(w.IsControlEnabled(kSplitCheckId) && w.IsControlEnabled(kMonoCheckId));
    f.Click(kMonoCheckId);
    QVERIFY(!w.IsControlEnabled(kSplitCheckId));
    f.Click(kMonoCheckId);
    f.Click(kSplitCheckId);
    QVERIFY(!w.IsControlEnabled(kMonoCheckId));
    QVERIFY(w.IsControlEnabled(kALawRadioId));
    f.Click(kOpusRadioId);
    for (const int id : {kPcmRadioId, kALawRadioId, kMuLawRadioId}) QVERIFY(!w.IsControlEnabled(id));
    f.Click(kWavRadioId);
    QVERIFY(w.IsControlEnabled(kALawRadioId));
}

// A build without libsndfile shows the formats it cannot write disabled,
// with a tooltip that says why, and falls back to WAV.
void MainDialogTest::formatsTheBuildCannotWrite() {
    TestPlatform platform;
    platform.remembered = {{"format", "opus"}};
    MainDialog dialog(platform, [](corvane::convert::OutputFormat format) {
        return format == corvane::convert::OutputFormat::Wav;
    });
    dialog.Create();
    auto& qt = platform.main->Inner();
    QVERIFY(qt.Control(kWavRadioId)->isEnabled());
    QVERIFY(qt.Control(kWavRadioId)->toolTip().isEmpty());
    for (const auto& [id, name] : {std::pair{kFlacRadioId, "FLAC"}, {kOpusRadioId, "Opus"}, {kMp3RadioId, "MP3"}}) {
        QVERIFY(!qt.Control(id)->isEnabled());
        const QString tip = qt.Control(id)->toolTip();
        QVERIFY2(tip.contains(QLatin1String(name)) && tip.contains(QLatin1String("libsndfile")), qPrintable(tip));
    }
    QCOMPARE(dialog.Window().RadioIndex(kWavRadioId), 0);
}

void MainDialogTest::dropFillsFolderField_data() {
    QTest::addColumn<int>("edit");
    QTest::addColumn<bool>("dropFile");
    QTest::newRow("folder on source") << int{kSourceEditId} << false;
    QTest::newRow("file on target") << int{kTargetEditId} << true;
}

// A folder dropped from the file manager fills the field; a file, its folder.
void MainDialogTest::dropFillsFolderField() {
    QFETCH(int, edit);
    QFETCH(bool, dropFile);
    TempFolder root;
    const fs::path folder = root.path() / "来电 2026";
    WriteTree(folder, {{"a.wav", 1}});
    Fixture f;
    QWidget* field = f.Control(edit);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((dropFile ? folder / "a.wav" : folder).string()))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &drop);
    QCOMPARE(f.Text(edit), folder.string());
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

QTEST_MAIN(MainDialogTest)
#include "tst_main_dialog.moc"
