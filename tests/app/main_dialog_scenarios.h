// The main dialog's scenarios, written once against the dialog layer: what
// a user does (clicks, types, keys, drops) and what the dialog must show
// and write. Each backend's tests run them on its own windows through a
// driver (MainDialogDriver) and report what a scenario found wrong (Checks)
// through their own test framework.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/data_exchange.h"
#include "app/main_dialog.h"
#include "app/resources.h"
#include "dialog_scenarios.h"
#include "fixtures.h"
#include "recording_platform.h"

namespace corvane::app::test {

// ---------------------------------------------------------------------------
// What a scenario found wrong, in words; the backend's framework reports it.

template <typename T>
std::string Describe(const T& value) {
    std::string text;
    if constexpr (std::is_same_v<T, std::string>) {
        text.append("\"").append(value).append("\"");
    } else if constexpr (std::is_same_v<T, bool>) {
        text = value ? "true" : "false";
    } else if constexpr (std::is_enum_v<T>) {
        text = std::to_string(static_cast<long long>(value));
    } else if constexpr (std::is_arithmetic_v<T>) {
        text = std::to_string(value);
    } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
        text = Describe(Utf8FromPath(value));
    } else if constexpr (requires { value.first; value.second; }) {
        text.append("(").append(Describe(value.first)).append(", ").append(Describe(value.second)).append(")");
    } else if constexpr (requires { value.question; value.yes; value.no; }) {
        text.append("{").append(Describe(value.question)).append(": ").append(Describe(value.yes));
        text.append(" / ").append(Describe(value.no)).append("}");
    } else if constexpr (requires { value.done; value.total; value.state; }) {
        text.append("{").append(Describe(value.done)).append("/").append(Describe(value.total));
        text.append(", ").append(Describe(value.state)).append("}");
    } else {
        text = "{";
        for (const auto& element : value) text.append(text.size() > 1 ? ", " : "").append(Describe(element));
        text.append("}");
    }
    return text;
}

class Checks {
public:
    template <typename Actual, typename Expected>
    void Equal(const Actual& actual, const Expected& expected, const std::string& what) {
        if (actual == expected) return;
        failures_.push_back(what + ": " + Describe(actual) + ", expected " + Describe(expected));
    }
    void True(bool condition, const std::string& what) {
        if (!condition) failures_.push_back(what);
    }
    bool Passed() const { return failures_.empty(); }
    std::string Report() const {
        std::string text;
        for (const std::string& failure : failures_) text += failure + "\n";
        return text;
    }

private:
    std::vector<std::string> failures_;
};

// ---------------------------------------------------------------------------
// A backend's driver: its test platform and the main dialog on it, created
// and shown, and the user's hands on its windows.

// The details window ("转换详情") as it shows: its title and its rows of
// path, status and reason.
struct DetailsView {
    std::string title;
    std::vector<std::array<std::string, 3>> rows;
};

template <typename D>
concept MainDialogDriver = requires(D driver, int id, const std::string& text, const std::filesystem::path& path) {
    requires std::derived_from<std::remove_cvref_t<decltype(driver.platform)>, RecordingPlatform>;
    requires std::same_as<std::remove_cvref_t<decltype(driver.dialog)>, MainDialog>;
    driver.platform.main->progress; // every position the bar was set to
    driver.Click(id);               // the mouse on a button
    driver.Type(id, text);          // an edit's text replaced by what is typed
    driver.PressEnter(id);          // Enter in the control `id`
    driver.PressEscape();           // Escape on the focused control
    driver.CloseBox();              // the close box in the title bar
    { driver.FocusedControl() } -> std::same_as<int>;
    driver.Drop(id, path);          // a file or folder from the file manager
    { driver.ShownEnabled(id) } -> std::same_as<bool>; // as the window system shows it
    { driver.ToolTip(id) } -> std::same_as<std::string>;
    { driver.DetailsShown() } -> std::same_as<DetailsView>; // the open details window
    // Work the worker posts to the UI thread runs before work it then sends
    // (Qt's queue keeps the order; Win32 delivers sent messages first).
    { D::kPostedRunsBeforeSent } -> std::convertible_to<bool>;
};

// What every driver starts from: its platform (which remembers `remembered`
// as the settings of the last start) and the main dialog on it, created and
// shown without a modal loop of its own.
template <typename Platform>
struct DriverBase {
    Platform platform;
    MainDialog dialog;

    explicit DriverBase(std::map<std::string, std::string> remembered = {},
                        std::function<bool(convert::OutputFormat)> formatAvailable = convert::OutputFormatAvailable)
        : dialog(platform, std::move(formatAvailable)) {
        platform.remembered = std::move(remembered);
        dialog.Create();
        dialog.Window().Show();
    }
    std::string Text(int id) { return dialog.Window().ControlText(id); }
};

// ---------------------------------------------------------------------------
// The recordings, the outputs and the texts of a run.

inline const std::string kStopCaptionText = "停止"; // the caption while a run goes on
inline const std::string kStartCaptionText = "开始";
inline const std::string kUnreadable = "无法读取源目录";
// End statuses as they read but for the time the run took, which
// CaptionAndStatusTexts and StatusNow leave out.
inline std::string DoneStatus(std::size_t converted) {
    return "转换完成：已转换 " + std::to_string(converted) + " 个录音";
}
inline std::string StoppedStatus(std::size_t converted, std::size_t total) {
    return "转换已停止：已转换 " + std::to_string(converted) + " 个，共 " + std::to_string(total) + " 个";
}
// A status without its "，用时 …" (the time a run took, "用时 12 秒").
inline std::string Untimed(const std::string& status) {
    const std::size_t at = status.rfind("，用时 ");
    if (at == std::string::npos || !status.ends_with(" 秒")) return status;
    return status.substr(0, at);
}

// Recordings by path (UTF-8, "/" between folders) below a folder, with their
// sizes in blocks.
using Tree = std::map<std::string, int>;

inline void WriteTree(const std::filesystem::path& root, const Tree& tree) {
    for (const auto& [relative, blocks] : tree) {
        testing::WriteFile(root / PathFromUtf8(relative),
                           testing::BuildRecording(testing::kG729, 1, static_cast<std::size_t>(blocks),
                                                   static_cast<std::uint32_t>(blocks)));
    }
}

// All regular files below `root`, by relative path (UTF-8, "/" between
// folders), with their sizes.
inline std::map<std::string, std::uintmax_t> FileSizesBelow(const std::filesystem::path& root) {
    std::map<std::string, std::uintmax_t> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[Utf8FromPath(std::filesystem::relative(entry.path(), root).generic_u8string())] = entry.file_size();
        }
    }
    return files;
}

// The caption and status texts of a run: the caption "停止", the files in
// the order named, numbered of the `total` found, the end status and the
// caption "开始".
inline std::vector<TextEvent> RunTexts(const std::vector<std::string>& names, std::size_t total,
                                       const std::string& end) {
    std::vector<TextEvent> expected{{kIdOk, kStopCaptionText}};
    for (std::size_t i = 0; i < names.size(); ++i) expected.emplace_back(kStatusId, Converting(names[i], i + 1, total));
    expected.emplace_back(kStatusId, end);
    expected.emplace_back(kIdOk, kStartCaptionText);
    return expected;
}

// The files a run named on its status line.
inline std::vector<std::string> NamedFiles(const std::vector<TextEvent>& texts) {
    std::vector<std::string> names;
    for (const auto& [id, text] : texts) {
        if (id == kStatusId && !NameIn(text).empty()) names.push_back(NameIn(text));
    }
    return names;
}

template <MainDialogDriver D>
std::vector<TextEvent> CaptionAndStatusTexts(const D& f) {
    std::vector<TextEvent> texts = f.platform.TextsOf({kIdOk, kStatusId});
    for (auto& [id, text] : texts) text = Untimed(text);
    return texts;
}

template <MainDialogDriver D>
std::string StatusNow(D& f) {
    return Untimed(f.dialog.Window().ControlText(kStatusId));
}

template <MainDialogDriver D>
void WaitForRunEnd(D& f) {
    f.dialog.Window().WaitUntil([&f] { return !f.dialog.IsRunning(); });
}

// Whether a text holds a Chinese character (U+4E00 to U+9FFF: the UTF-8 lead
// bytes E4 to E9).
inline bool HasChinese(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0xE4 && byte <= 0xE9;
    });
}

// The rows of the open details window as "path|status" ("/" between
// folders), sorted; each must have a reason, in Chinese.
template <MainDialogDriver D>
std::vector<std::string> DetailRows(D& f) {
    std::vector<std::string> rows;
    if (f.dialog.Details() == nullptr || !f.dialog.Details()->IsOpen()) return rows;
    const DetailsView view = f.DetailsShown();
    if (view.title != "转换详情") return {"wrong window: " + view.title};
    for (const auto& [path, status, reason] : view.rows) {
        if (!HasChinese(reason)) return {"no Chinese reason: " + reason};
        std::string shown = path;
        std::replace(shown.begin(), shown.end(), '\\', '/');
        rows.push_back(shown + "|" + status);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// ---------------------------------------------------------------------------
// The scenarios.

// The window as it starts: members exchanged to the controls once (a fresh
// radio group has no button checked until the exchange selects the first
// one), the focus on the source edit.
template <MainDialogDriver D>
void StartsAsInitialised(D& f, Checks& c) {
    DialogWindow& w = f.dialog.Window();
    c.Equal(w.ControlText(kSourceEditId), std::string(), "source");
    c.Equal(w.ControlText(kTargetEditId), std::string(), "target");
    c.True(!w.IsChecked(kMirrorCheckId), "mirror unchecked");
    c.True(!w.IsChecked(kMonoCheckId), "mono unchecked");
    c.Equal(w.RadioIndex(kPcmRadioId), 0, "encoding");
    c.Equal(w.ControlText(kIdOk), kStartCaptionText, "caption");
    c.Equal(w.ControlText(kStatusId), std::string(), "status");
    c.Equal(f.FocusedControl(), int{kSourceEditId}, "focus");
}

struct ExchangeCase {
    const char* name;
    bool mirror;
    bool mono;
    int radio; // -1: none checked
    convert::OutputEncoding encoding;
};

inline const std::vector<ExchangeCase> kExchangeCases{
    {"Defaults", false, false, 0, convert::OutputEncoding::Pcm16},
    {"MirrorULaw", true, false, 2, convert::OutputEncoding::MuLaw},
    {"MonoALaw", false, true, 1, convert::OutputEncoding::ALaw},
    {"NoRadioCheckedIsPcm", true, true, -1, convert::OutputEncoding::Pcm16},
};

// The controls reach the members at the click on Start, and only then; a
// source that cannot be listed ends the run at once, saying so, and leaves
// the controls as they were.
template <MainDialogDriver D>
void ExchangeFromControls(D& f, Checks& c, const ExchangeCase& e) {
    DialogWindow& window = f.dialog.Window();
    const std::string source = "/nonexistent/录音 源";
    const std::string target = "/nonexistent/目标/";
    f.Type(kSourceEditId, source);
    f.Type(kTargetEditId, target);
    window.SetChecked(kMirrorCheckId, e.mirror);
    window.SetChecked(kMonoCheckId, e.mono);
    window.SetRadioIndex(kPcmRadioId, e.radio);
    window.SetControlText(kStatusId, "earlier text");

    c.True(f.dialog.Settings().sourceFolder.empty(), "no source before the click");
    c.Equal(f.dialog.Settings().encoding, convert::OutputEncoding::Pcm16, "no encoding before the click");

    f.Click(kIdOk);
    const DialogSettings& settings = f.dialog.Settings();
    c.Equal(Utf8FromPath(settings.sourceFolder), source, "source");
    c.Equal(Utf8FromPath(settings.targetFolder), target, "target");
    c.Equal(settings.mirrorSubfolders, e.mirror, "mirror");
    c.Equal(settings.monoOutput, e.mono, "mono");
    c.Equal(settings.encoding, e.encoding, "encoding");
    // Outputs always keep their recordings' times; the dialog has no update mode.
    c.True(settings.keepTime, "keeps the times");
    c.True(!settings.update, "no update mode");

    WaitForRunEnd(f);
    c.Equal(CaptionAndStatusTexts(f),
            std::vector<TextEvent>{
                {kStatusId, "earlier text"}, {kIdOk, kStopCaptionText}, {kStatusId, kUnreadable}, {kIdOk, kStartCaptionText}},
            "texts");
    c.Equal(window.ControlText(kSourceEditId), source, "source edit");
    c.Equal(window.RadioIndex(kPcmRadioId), e.radio, "radio");
}

struct RunCase {
    const char* name;
    bool mirror;
    int radioId; // the button clicked
    int formatTag;
    int bytesPerSample;
    const char* subOutput; // where 子/b.wav lands
};

inline const std::vector<RunCase> kRunCases{
    {"PcmFlat", false, kPcmRadioId, 1, 2, "b.wav"},
    {"ALawMirrored", true, kALawRadioId, 6, 1, "子/b.wav"},
    {"MuLawFlat", false, kMuLawRadioId, 7, 1, "b.wav"},
};

// Typed folders (Chinese in the path), a click on the options, and Enter in
// an edit: the worker converts the tree, names each file, moves the bar as
// each file ends, ends with "转换完成" and the caption "开始".
template <MainDialogDriver D>
void EnterConvertsTheTree(D& f, Checks& c, const RunCase& r) {
    testing::TempFolder root;
    const std::filesystem::path source = root.path() / PathFromUtf8("录音 源");
    const std::filesystem::path target = root.path() / PathFromUtf8("目标");
    WriteTree(source, {{"a.wav", 3}, {"子/b.wav", 2}});
    std::ofstream(source / "notes.txt") << "not a recording";

    f.Type(kSourceEditId, Utf8FromPath(source));
    f.Type(kTargetEditId, Utf8FromPath(target));
    if (r.mirror) f.Click(kMirrorCheckId);
    f.Click(r.radioId);
    f.PressEnter(kTargetEditId);
    c.True(f.dialog.IsRunning(), "running after Enter");
    WaitForRunEnd(f);

    c.Equal(CaptionAndStatusTexts(f), RunTexts({"a.wav", "b.wav"}, 2, DoneStatus(2)), "texts");
    const std::string status = f.dialog.Window().ControlText(kStatusId);
    c.True(status.ends_with(" 秒") && status.find("，用时 ") != std::string::npos, "the time taken: " + status);
    using Progress = std::remove_cvref_t<decltype(f.platform.main->progress.front())>;
    c.Equal(f.platform.main->progress,
            std::vector<Progress>{{0, 2, ProgressState::Normal}, {1, 2, ProgressState::Normal},
                                  {2, 2, ProgressState::Normal}},
            "progress");
    c.Equal(f.dialog.Window().ControlText(kIdOk), kStartCaptionText, "caption");
    c.Equal(StatusNow(f), DoneStatus(2), "status");
    c.Equal(FileSizesBelow(target),
            std::map<std::string, std::uintmax_t>{{"a.wav", ExpectedOutputSize(3, r.bytesPerSample)},
                                                  {r.subOutput, ExpectedOutputSize(2, r.bytesPerSample)}},
            "outputs");
    c.Equal(int{testing::Get16(testing::ReadFile(target / "a.wav"), 20)}, r.formatTag, "format of a.wav");
    c.Equal(int{testing::Get16(testing::ReadFile(target / PathFromUtf8(r.subOutput)), 20)}, r.formatTag,
            "format of b.wav");
    c.True(f.dialog.Window().IsOpen(), "open after the run");
}

// A click on Stop while the worker waits to show its first file: that file
// is finished with its own run's settings (16-bit PCM), nothing else is
// converted, the bar holds where the stop left it, and a second click during
// the stop starts nothing. The options are locked meanwhile: a click on
// A-law changes nothing.
template <MainDialogDriver D>
void StopFinishesTheCurrentFile(D& f, Checks& c) {
    testing::TempFolder source;
    testing::TempFolder target;
    const Tree tree{{"a.wav", 2}, {"b.wav", 3}, {"c.wav", 4}};
    WriteTree(source.path(), tree);

    f.Type(kSourceEditId, Utf8FromPath(source.path()));
    f.Type(kTargetEditId, Utf8FromPath(target.path()));
    std::string first;
    bool runningAfterSecondClick = false;
    f.platform.onText = [&](int id, const std::string& text) {
        if (id != kStatusId || !first.empty()) return;
        first = NameIn(text);
        f.Click(kALawRadioId);
        f.Click(kIdOk);
        f.Click(kIdOk);
        runningAfterSecondClick = f.dialog.IsRunning();
    };
    f.Click(kIdOk);
    WaitForRunEnd(f);

    c.Equal(first, std::string("a.wav"), "first file");
    c.True(runningAfterSecondClick, "still stopping after the second click");
    c.Equal(CaptionAndStatusTexts(f), RunTexts({first}, tree.size(), StoppedStatus(1, tree.size())), "texts");
    using Progress = std::remove_cvref_t<decltype(f.platform.main->progress.front())>;
    c.True(!f.platform.main->progress.empty(), "the bar moved");
    if (!f.platform.main->progress.empty()) {
        c.Equal(f.platform.main->progress.back(), Progress{1, 3, ProgressState::Paused}, "the bar at the stop");
    }
    c.Equal(FileSizesBelow(target.path()),
            std::map<std::string, std::uintmax_t>{{"a.wav", ExpectedOutputSize(tree.at("a.wav"), 2)}}, "outputs");
    if (std::filesystem::exists(target.path() / "a.wav")) {
        c.Equal(int{testing::Get16(testing::ReadFile(target.path() / "a.wav"), 20)}, 1, "its own run's encoding");
    }
    c.Equal(f.dialog.Window().RadioIndex(kPcmRadioId), 0, "the click during the run is ignored");
    c.Equal(f.dialog.Settings().encoding, convert::OutputEncoding::Pcm16, "the next run's encoding");
    c.Equal(f.dialog.Window().ControlText(kIdOk), kStartCaptionText, "caption");
}

enum class ExitWay { Button, Escape, CloseBox };

struct ExitCase {
    const char* name;
    ExitWay way;
    bool duringRun;
};

inline const std::vector<ExitCase> kExitCases{
    {"ButtonRunning", ExitWay::Button, true},  {"EscapeRunning", ExitWay::Escape, true},
    {"CloseRunning", ExitWay::CloseBox, true}, {"ButtonIdle", ExitWay::Button, false},
    {"EscapeIdle", ExitWay::Escape, false},    {"CloseIdle", ExitWay::CloseBox, false},
};

// The Exit button, Escape and the close box end the dialog with IDCANCEL;
// during a run they ask first, and the window stays until the files under
// way are written whole.
template <MainDialogDriver D>
void ExitEndsTheDialog(D& f, Checks& c, const ExitCase& e) {
    testing::TempFolder source;
    testing::TempFolder target;
    const Tree tree{{"a.wav", 2}, {"b.wav", 3}, {"c.wav", 4}};
    WriteTree(source.path(), tree);

    const auto exit = [&f, way = e.way] {
        if (way == ExitWay::Button) {
            f.Click(kIdCancel);
        } else if (way == ExitWay::Escape) {
            f.PressEscape();
        } else {
            f.CloseBox();
        }
    };
    std::string first;
    bool openAfterExit = false;
    if (e.duringRun) {
        f.Type(kSourceEditId, Utf8FromPath(source.path()));
        f.Type(kTargetEditId, Utf8FromPath(target.path()));
        f.platform.afterText = [&](int id, const std::string& text) {
            if (id != kStatusId || !first.empty()) return;
            first = NameIn(text);
            // On the worker, once its first file is shown: queue Exit, then
            // wait for a call queued behind it.
            f.dialog.Window().PostToUi(exit);
            f.dialog.Window().SendToUi([&] { openAfterExit = f.dialog.Window().IsOpen(); });
        };
        f.Click(kIdOk);
    } else {
        exit();
    }
    f.dialog.Window().WaitUntil([&] { return !f.dialog.Window().IsOpen(); });

    c.Equal(f.dialog.Window().Result(), int{kIdCancel}, "result");
    c.True(!f.dialog.IsRunning(), "no worker left");
    const std::vector<TextEvent> texts = CaptionAndStatusTexts(f);
    if (!e.duringRun) {
        c.Equal(texts, std::vector<TextEvent>{}, "texts");
        c.Equal(f.platform.questions.size(), std::size_t{0}, "no question when idle");
        return;
    }
    c.Equal(f.platform.questions, std::vector<Question>{{kExitQuestion, kStopAndExit, kGoOn}}, "asked first");
    c.True(openAfterExit, "the window stays until the worker has ended");
    // Files started before the exit came are written whole, and a run that
    // had started every file by then is done.
    const std::vector<std::string> named = NamedFiles(texts);
    c.True(!named.empty(), "a file named");
    if (named.empty()) return;
    c.Equal(named.front(), first, "first file");
    const std::string stopped = StoppedStatus(named.size(), tree.size());
    const std::string end = named.size() == tree.size() && texts.size() >= 2 ? texts[texts.size() - 2].second : stopped;
    c.True(end == stopped || end == DoneStatus(tree.size()), "end status " + end);
    c.Equal(texts, RunTexts(named, tree.size(), end), "texts");
    std::map<std::string, std::uintmax_t> written;
    for (const std::string& name : named) written[name] = ExpectedOutputSize(tree.at(name), 2);
    c.Equal(FileSizesBelow(target.path()), written, "outputs");
    if (D::kPostedRunsBeforeSent) {
        // Exit has asked for the stop before the worker went on with its
        // first file: that file alone.
        c.Equal(texts, RunTexts({first}, tree.size(), StoppedStatus(1, tree.size())), "texts of a stop at the first file");
        c.Equal(FileSizesBelow(target.path()),
                std::map<std::string, std::uintmax_t>{{first, ExpectedOutputSize(tree.at(first), 2)}},
                "the first file alone");
    }
}

struct EmptyFoldersCase {
    const char* name;
    const char* source;
    const char* target;
    const char* status;
};

inline const std::vector<EmptyFoldersCase> kEmptyFoldersCases{
    {"BothEmpty", "", "", "请选择源目录"},
    {"SourceEmpty", "", "/tmp", "请选择源目录"},
    {"TargetEmpty", "/tmp", "", "请选择目标目录"},
};

// Enter in an edit is a click on the default button; an empty folder field
// starts nothing and says which folder to choose.
template <MainDialogDriver D>
void EmptyFoldersRefused(D& f, Checks& c, const EmptyFoldersCase& e) {
    f.Type(kSourceEditId, e.source);
    f.Type(kTargetEditId, e.target);
    f.PressEnter(kTargetEditId);

    c.Equal(f.dialog.Window().ControlText(kStatusId), std::string(e.status), "status");
    c.True(!f.dialog.IsRunning(), "no run");
    c.Equal(CaptionAndStatusTexts(f), std::vector<TextEvent>{{kStatusId, e.status}}, "texts");
    c.Equal(Utf8FromPath(f.dialog.Settings().targetFolder), std::string(e.target), "target");
    c.True(f.dialog.Window().IsOpen(), "open");
}

struct PickerCase {
    const char* name;
    std::optional<ReportedOsVersion> os; // none: the system reports no version
    int button;
    std::optional<std::string> answer; // none: cancelled
    FolderPickerStyle style;
    int edit;
    const char* title; // the legacy picker's, when checked
};

inline const std::vector<PickerCase> kPickerCases{
    {"NoVersionSource", std::nullopt, kBrowseSourceId, "/calls", FolderPickerStyle::Modern, kSourceEditId, ""},
    {"Nt6Target", ReportedOsVersion{2, 6, 0}, kBrowseTargetId, "/out", FolderPickerStyle::Modern, kTargetEditId, ""},
    {"Nt6Cancelled", ReportedOsVersion{2, 6, 0}, kBrowseSourceId, std::nullopt, FolderPickerStyle::Modern,
     kSourceEditId, ""},
    {"Nt62Source", ReportedOsVersion{2, 6, 2}, kBrowseSourceId, "C:\\录音", FolderPickerStyle::Modern, kSourceEditId,
     ""},
    {"Nt61Cancelled", ReportedOsVersion{2, 6, 1}, kBrowseTargetId, std::nullopt, FolderPickerStyle::Modern,
     kTargetEditId, ""},
    {"Nt5Target", ReportedOsVersion{2, 5, 0}, kBrowseTargetId, "/out", FolderPickerStyle::Legacy, kTargetEditId,
     "请选择转换后保存目标"},
    {"Nt51Target", ReportedOsVersion{2, 5, 1}, kBrowseTargetId, "D:\\out", FolderPickerStyle::Legacy, kTargetEditId,
     "请选择转换后保存目标"},
    {"Nt10Source", ReportedOsVersion{2, 10, 0}, kBrowseSourceId, "/calls", FolderPickerStyle::Legacy, kSourceEditId,
     "请选择录音所在的源目录"},
    {"NotNtMajor6", ReportedOsVersion{1, 6, 0}, kBrowseTargetId, std::nullopt, FolderPickerStyle::Legacy,
     kTargetEditId, "请选择转换后保存目标"},
};

// The "..." buttons show the picker the reported system version asks for,
// and a pick replaces the edit's text, not the member, and leaves the other
// edit alone.
template <MainDialogDriver D>
void FolderPickers(D& f, Checks& c, const PickerCase& p) {
    f.platform.osVersion = p.os;
    f.platform.pickAnswer = p.answer;
    f.Type(p.edit, "typed");
    f.Click(p.button);

    c.Equal(f.platform.picks.size(), std::size_t{1}, "pickers shown");
    if (f.platform.picks.size() != 1) return;
    c.Equal(f.platform.picks[0].style, p.style, "style");
    c.Equal(f.platform.picks[0].start, std::string("typed"), "opens at the field's folder");
    if (*p.title != '\0') c.Equal(f.platform.picks[0].title, std::string(p.title), "title");
    c.Equal(f.dialog.Window().ControlText(p.edit), p.answer.value_or("typed"), "edit");
    c.Equal(f.dialog.Window().ControlText(p.edit == kSourceEditId ? kTargetEditId : kSourceEditId), std::string(),
            "the other edit");
    c.True(f.dialog.Settings().sourceFolder.empty() && f.dialog.Settings().targetFolder.empty(),
           "the members untouched");
}

// Mono and split channels exclude each other; the encodings are WAV's only.
template <MainDialogDriver D>
void OptionsExcludeEachOther(D& f, Checks& c) {
    DialogWindow& w = f.dialog.Window();
    c.True(w.IsControlEnabled(kSplitCheckId) && w.IsControlEnabled(kMonoCheckId), "both enabled");
    f.Click(kMonoCheckId);
    c.True(!w.IsControlEnabled(kSplitCheckId), "mono disables split");
    f.Click(kMonoCheckId);
    f.Click(kSplitCheckId);
    c.True(!w.IsControlEnabled(kMonoCheckId), "split disables mono");
    c.True(w.IsControlEnabled(kALawRadioId), "A-law with WAV");
    f.Click(kOpusRadioId);
    for (const int id : {kPcmRadioId, kALawRadioId, kMuLawRadioId}) {
        c.True(!w.IsControlEnabled(id), "encoding disabled with Opus: " + std::to_string(id));
    }
    f.Click(kWavRadioId);
    c.True(w.IsControlEnabled(kALawRadioId), "A-law with WAV again");
}

// Formats the build cannot write (here: all but WAV) are shown disabled,
// with a tooltip that says why; a remembered one falls back to WAV.
template <MainDialogDriver D>
void FormatsTheBuildCannotWrite(D& f, Checks& c) {
    c.True(f.ShownEnabled(kWavRadioId), "WAV enabled");
    c.Equal(f.ToolTip(kWavRadioId), std::string(), "WAV's tooltip");
    for (const auto& [id, name] :
         {std::pair{kFlacRadioId, "FLAC"}, std::pair{kOpusRadioId, "Opus"}, std::pair{kMp3RadioId, "MP3"}}) {
        c.True(!f.ShownEnabled(id), std::string(name) + " disabled");
        const std::string tip = f.ToolTip(id);
        c.True(tip.find(name) != std::string::npos && tip.find("libsndfile") != std::string::npos,
               std::string(name) + "'s tooltip: " + tip);
    }
    c.Equal(f.dialog.Window().RadioIndex(kWavRadioId), 0, "format");
}

inline bool OnlyWav(convert::OutputFormat format) { return format == convert::OutputFormat::Wav; }
inline const std::map<std::string, std::string> kRememberedOpus{{"format", "opus"}};

struct DropCase {
    const char* name;
    int edit;
    bool dropFile; // a file in the folder, not the folder
};

inline const std::vector<DropCase> kDropCases{
    {"FolderOnSource", kSourceEditId, false},
    {"FileOnTarget", kTargetEditId, true},
};

// A folder dropped from the file manager fills the field; a file, its folder.
template <MainDialogDriver D>
void DropFillsTheField(D& f, Checks& c, const DropCase& d) {
    testing::TempFolder root;
    const std::filesystem::path folder = root.path() / PathFromUtf8("来电 2026");
    WriteTree(folder, {{"a.wav", 1}});
    f.Drop(d.edit, d.dropFile ? folder / "a.wav" : folder);
    c.Equal(PathFromUtf8(f.dialog.Window().ControlText(d.edit)), folder, "field");
}

using Names = std::vector<std::string>;

struct EndStatusCase {
    const char* name;
    Names recordings;
    Names damaged; // named like recordings, but not one
    Names pcm;     // sound files of another format
    bool mirror;
    const char* target; // relative to the source; empty: a folder of its own
    int runs;
    const char* status; // of the last run
    Names cut;          // recordings that end before their data size
    Names details;      // "path|status" rows of the details window, sorted
};

inline const std::vector<EndStatusCase> kEndStatusCases{
    {"AllConverted", {"a.wav", "sub/b.wav"}, {}, {}, false, "", 1, "转换完成：已转换 2 个录音", {}, {}},
    {"OthersPassedOver", {"a.wav"}, {}, {"pcm.wav", "sub/p.wav"}, false, "", 1, "转换完成：已转换 1 个录音", {}, {}},
    {"EmptySource", {}, {}, {}, false, "", 1, "源目录中没有找到可以转换的录音", {}, {}},
    {"OnlyPcm", {}, {}, {"pcm.wav", "sub/p.wav"}, false, "", 1,
     "源目录中没有找到可以转换的录音（2 个 WAV 文件已是 PCM 或其他编码）", {}, {}},
    {"OneDamaged", {"a.wav", "c.wav"}, {"b.wav"}, {}, true, "", 1, "转换结束：已转换 2 个，1 个失败", {},
     {"b.wav|失败"}},
    {"EveryFileDamaged", {}, {"a.wav", "sub/b.wav", "sub/c.wav"}, {}, true, "", 1, "转换结束：已转换 0 个，3 个失败",
     {}, {"a.wav|失败", "sub/b.wav|失败", "sub/c.wav|失败"}},
    {"SameNameFlat", {"a/call.wav", "b/call.wav", "c/call.wav"}, {}, {}, false, "", 1,
     "转换结束：已转换 1 个，2 个失败", {}, {"a/call.wav|失败", "b/call.wav|失败"}},
    {"SameNameMirrored", {"a/call.wav", "b/call.wav"}, {}, {}, true, "", 1, "转换完成：已转换 2 个录音", {}, {}},
    {"TargetInsideSourceFlatRunAgain", {"a.wav", "sub/b.wav"}, {}, {}, false, "out", 2, "转换完成：已转换 2 个录音",
     {}, {}},
    {"OneCutShort", {"a.wav"}, {}, {}, false, "", 1, "转换完成：已转换 2 个，1 个不完整", {"sub/b.wav"},
     {"sub/b.wav|不完整"}},
    {"DamagedAndCutShort", {}, {"b.wav"}, {}, false, "", 1, "转换结束：已转换 2 个，1 个失败，2 个不完整",
     {"a.wav", "sub/c.wav"}, {"a.wav|不完整", "b.wav|失败", "sub/c.wav|不完整"}},
};

// A sound WAV file that is no recording (16-bit PCM): passed over.
inline void WritePcmWav(const std::filesystem::path& path) {
    testing::WriteFile(path, testing::BuildRiff({{"fmt ", testing::FormatPayload(1, 1, 2, 16)}, {"data", {1, 2, 3, 4}}}));
}

// Each run ends with a status that says what happened; the details window
// opens by itself when a file failed or came out incomplete, one row for
// each, with a reason in Chinese.
template <MainDialogDriver D>
void EndStatus(D& f, Checks& c, const EndStatusCase& e) {
    testing::TempFolder source;
    testing::TempFolder own;
    for (const std::string& name : e.recordings) WriteTree(source.path(), {{name, 2}});
    for (const std::string& name : e.cut) {
        // A copy still under way: the last block is not there yet.
        const std::filesystem::path path = source.path() / PathFromUtf8(name);
        WriteTree(source.path(), {{name, 3}});
        std::filesystem::resize_file(path, std::filesystem::file_size(path) - 100);
    }
    for (const std::string& name : e.damaged) {
        const std::filesystem::path path = source.path() / PathFromUtf8(name);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "not a recording";
    }
    for (const std::string& name : e.pcm) WritePcmWav(source.path() / PathFromUtf8(name));
    const std::string target = e.target;
    const std::filesystem::path targetFolder = target.empty() ? own.path() : source.path() / PathFromUtf8(target);

    f.Type(kSourceEditId, Utf8FromPath(source.path()));
    f.Type(kTargetEditId, Utf8FromPath(targetFolder));
    f.dialog.Window().SetChecked(kMirrorCheckId, e.mirror);
    for (int run = 0; run < e.runs; ++run) {
        f.Click(kIdOk);
        WaitForRunEnd(f);
    }
    c.Equal(StatusNow(f), std::string(e.status), "status");
    c.Equal(f.dialog.Window().ControlText(kIdOk), kStartCaptionText, "caption");
    c.Equal(DetailRows(f), e.details, "details");
    c.Equal(f.dialog.Window().IsControlEnabled(kDetailsButtonId), !e.details.empty(), "details button");
    if (!target.empty()) {
        // Nothing of the target was walked: no output of an output.
        for (const auto& [path, size] : FileSizesBelow(targetFolder)) {
            c.True(path.find("out/") == std::string::npos, "an output of an output: " + path);
        }
    }
}

// Folders and options come back at the next start as they were left, a
// folder that is gone included; Exit keeps them. The folder that is gone is
// said so when the run starts, as before.
template <typename Platform>
void SettingsRemembered(Checks& c) {
    Platform platform;
    platform.remembered = {{"source", "/no/such/folder"}, {"target", "/tmp/目标"}, {"mirror", "true"},
                           {"mono", "false"},             {"encoding", "mulaw"},  {"format", "flac"},
                           {"split", "true"},             {"update", "true"},     {"future", "kept aside"}};
    {
        MainDialog dialog(platform, [](auto) { return true; });
        dialog.Create();
        DialogWindow& w = dialog.Window();
        c.Equal(w.ControlText(kSourceEditId), std::string("/no/such/folder"), "source");
        c.Equal(w.ControlText(kTargetEditId), std::string("/tmp/目标"), "target");
        c.True(w.IsChecked(kMirrorCheckId), "mirror");
        c.Equal(w.RadioIndex(kPcmRadioId), 2, "encoding");
        c.Equal(w.RadioIndex(kWavRadioId), 1, "format");
        c.True(w.IsChecked(kSplitCheckId), "split");
        c.True(w.IsChecked(kUpdateCheckId), "update");
        c.True(!w.IsControlEnabled(kMonoCheckId), "mono disabled: split channels is on");
        w.SetChecked(kUpdateCheckId, false);
        w.SetRadioIndex(kWavRadioId, 3);
        dialog.OnExit();
    }
    c.Equal(platform.remembered.at("update"), std::string("false"), "update kept");
    c.Equal(platform.remembered.at("format"), std::string("mp3"), "format kept");
    c.Equal(platform.remembered.at("source"), std::string("/no/such/folder"), "source kept");

    MainDialog again(platform);
    again.Create();
    again.OnStartStop();
    again.Window().WaitUntil([&] { return !again.IsRunning(); });
    c.Equal(again.Window().ControlText(kStatusId), kUnreadable, "status");
}

// While a run goes on, the folders, their "..." buttons and every option
// are disabled, Start/Stop, Exit and About are not; afterwards the options
// come back as their rules say (mono still excludes split channels).
template <MainDialogDriver D>
void LockedDuringRun(D& f, Checks& c) {
    testing::TempFolder source;
    testing::TempFolder target;
    WriteTree(source.path(), {{"a.wav", 2}, {"b.wav", 2}});
    f.Type(kSourceEditId, Utf8FromPath(source.path()));
    f.Type(kTargetEditId, Utf8FromPath(target.path()));
    f.Click(kMonoCheckId);
    const std::vector<int> locked{kSourceEditId, kBrowseSourceId, kTargetEditId, kBrowseTargetId,
                                  kMirrorCheckId, kMonoCheckId,    kPcmRadioId,   kALawRadioId,
                                  kMuLawRadioId,  kWavRadioId,     kSplitCheckId, kUpdateCheckId,
                                  kAllEncodingsCheckId, kOpenTargetId, kDetailsButtonId};
    std::vector<int> enabledDuringRun;
    std::vector<int> disabledCommands;
    bool seen = false;
    f.platform.onText = [&](int id, const std::string& text) {
        if (id != kStatusId || NameIn(text).empty() || seen) return;
        seen = true;
        for (const int control : locked) {
            if (f.ShownEnabled(control)) enabledDuringRun.push_back(control);
        }
        for (const int control : {int{kIdOk}, int{kIdCancel}, kAboutButtonId}) {
            if (!f.ShownEnabled(control)) disabledCommands.push_back(control);
        }
    };
    f.Click(kIdOk);
    WaitForRunEnd(f);
    c.True(seen, "a file was named");
    c.Equal(enabledDuringRun, std::vector<int>{}, "enabled during the run");
    c.Equal(disabledCommands, std::vector<int>{}, "commands disabled during the run");
    for (const int control : {kSourceEditId, kBrowseTargetId, kMirrorCheckId, kMonoCheckId, kWavRadioId,
                              kALawRadioId, kOpenTargetId}) {
        c.True(f.ShownEnabled(control), "enabled again: " + std::to_string(control));
    }
    c.True(!f.ShownEnabled(kSplitCheckId), "split channels still off with mono");
}

// Exit during a run, answered "继续转换": the run goes on to its end and the
// window stays.
template <MainDialogDriver D>
void ExitDeclinedGoesOn(D& f, Checks& c) {
    testing::TempFolder source;
    testing::TempFolder target;
    const Tree tree{{"a.wav", 2}, {"b.wav", 2}, {"c.wav", 2}};
    WriteTree(source.path(), tree);
    f.Type(kSourceEditId, Utf8FromPath(source.path()));
    f.Type(kTargetEditId, Utf8FromPath(target.path()));
    f.platform.answer = false;
    bool asked = false;
    f.platform.afterText = [&](int id, const std::string& text) {
        if (id != kStatusId || NameIn(text).empty() || asked) return;
        asked = true;
        f.dialog.Window().SendToUi([&] { f.Click(kIdCancel); });
    };
    f.Click(kIdOk);
    WaitForRunEnd(f);
    c.Equal(f.platform.questions.size(), std::size_t{1}, "asked once");
    c.True(f.dialog.Window().IsOpen(), "still open");
    c.Equal(StatusNow(f), DoneStatus(tree.size()), "the run went on");
    c.Equal(FileSizesBelow(target.path()).size(), tree.size(), "every file converted");
}

// "打开目标文件夹" is enabled whenever the folder in the target field exists
// and opens that folder.
template <MainDialogDriver D>
void OpenTargetFolder(D& f, Checks& c) {
    testing::TempFolder target;
    c.True(!f.ShownEnabled(kOpenTargetId), "disabled with no target");
    f.Type(kTargetEditId, Utf8FromPath(target.path() / "not yet"));
    c.True(!f.ShownEnabled(kOpenTargetId), "disabled while the folder is missing");
    f.Type(kTargetEditId, Utf8FromPath(target.path()));
    c.True(f.ShownEnabled(kOpenTargetId), "enabled once it exists");
    f.Click(kOpenTargetId);
    c.Equal(f.platform.openedFolders, std::vector<std::string>{Utf8FromPath(target.path())}, "opened");
}

// The other encodings' check box is -a: it reaches the run's settings and is
// remembered.
template <MainDialogDriver D>
void OtherEncodingsOption(D& f, Checks& c) {
    if (!f.ShownEnabled(kAllEncodingsCheckId)) {
        c.True(!f.ToolTip(kAllEncodingsCheckId).empty(), "says why it is off");
        return;
    }
    f.Type(kSourceEditId, "/nonexistent/源");
    f.Type(kTargetEditId, "/nonexistent/目标");
    f.Click(kAllEncodingsCheckId);
    f.Click(kIdOk);
    WaitForRunEnd(f);
    c.True(f.dialog.Settings().allEncodings, "in the run's settings");
    c.Equal(f.platform.remembered.at("allEncodings"), std::string("true"), "remembered");
}

// "检查…" takes the inventory of the source folder on the worker thread,
// locking the options as a run does, says what it found on the status line
// and opens the inventory window; nothing is written.
template <MainDialogDriver D>
void InventoryBeforeConverting(D& f, Checks& c) {
    testing::TempFolder source;
    testing::TempFolder target;
    WriteTree(source.path(), {{"a.wav", 2}, {"sub/b.wav", 3}});
    std::ofstream(source.path() / "bad.wav") << "not a recording";
    f.Type(kSourceEditId, Utf8FromPath(source.path()));
    f.Type(kTargetEditId, Utf8FromPath(target.path()));
    f.Click(kInventoryButtonId);
    c.True(f.dialog.IsRunning(), "checking");
    WaitForRunEnd(f);
    c.Equal(StatusNow(f), std::string("检查完成：2 个录音"), "status");
    c.True(f.dialog.Inventory() != nullptr && f.dialog.Inventory()->IsOpen(), "the inventory window is open");
    c.Equal(FileSizesBelow(target.path()).size(), std::size_t{0}, "nothing written");
    c.True(f.ShownEnabled(kMonoCheckId), "options enabled again");
}

} // namespace corvane::app::test
