#include "app/status_texts.h"

#include <cstdint>
#include <vector>

#include "platform/path.h"

namespace corvane::app {

namespace {

// The length of the well-formed UTF-8 sequence at `at`, by the Unicode
// Standard's table of well-formed byte sequences; 0 when there is none.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
    // The second byte has its own range because some leads narrow it: 0xE0 and 0xF0 would
    // otherwise admit overlong forms, 0xED surrogates, and 0xF4 values above U+10FFFF.
    struct Row {
        unsigned char leadFirst, leadLast;
        std::size_t length;
        unsigned char secondLow, secondHigh;
    };
    static constexpr Row kRows[] = {
        {0x00, 0x7F, 1, 0, 0},       {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
        {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF},
        {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
    };
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    for (const Row& row : kRows) {
        if (byteAt(0) < row.leadFirst || byteAt(0) > row.leadLast) continue;
        if (row.length == 1) return 1;
        // The remaining length is tested first, so byteAt(1) is not read past the end: a text
        // ending in E4 B8 has two bytes left where three are needed, and gives 0.
        if (text.size() - at < row.length || byteAt(1) < row.secondLow || byteAt(1) > row.secondHigh) return 0;
        for (std::size_t i = 2; i < row.length; ++i) {
            if ((byteAt(i) & 0xC0) != 0x80) return 0;
        }
        return row.length;
    }
    // Reached for bytes that can start no sequence: 0x80 to 0xC1 and 0xF5 to 0xFF.
    return 0;
}

// The code point of a well-formed sequence.
char32_t CodePointOf(std::string_view sequence) {
    // Indexed by the sequence's length, 1 to 4; the mask drops the lead byte's length bits. E4 B8
    // AD: 0xE4 & 0x0F is 4, then 0x138, then 0x4E2D.
    static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t value = static_cast<unsigned char>(sequence[0]) & kLeadMask[sequence.size()];
    for (const char c : sequence.substr(1)) value = (value << 6) | (static_cast<unsigned char>(c) & 0x3Fu);
    return value;
}

// Two columns for the wide characters of East Asian scripts.
std::size_t ColumnsOf(char32_t c) {
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

constexpr std::string_view kEllipsis = "…";
// Budgeted as two columns, although ColumnsOf would give this character one: East Asian fonts
// often draw it wide.
constexpr std::size_t kEllipsisColumns = 2;

} // namespace

// A backslash is doubled where it cannot separate folders, so that a name
// holding "\\xNN" reads apart from an escaped byte.
#ifdef _WIN32
constexpr bool kDoubleBackslash = false;
#else
constexpr bool kDoubleBackslash = true;
#endif

std::string DisplayName(const std::filesystem::path& name) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Writes the highest digit first: value 0x0A with two digits gives "0" and then "a".
    const auto escape = [](std::string& out, const char* prefix, unsigned value, int digits) {
        out += prefix;
        while (digits-- > 0) out += kHex[(value >> (4 * digits)) & 0xF];
    };
    const std::string text = platform::PathToUtf8(name);
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = SequenceLength(text, at);
        const char32_t c = length == 0 ? 0 : CodePointOf(std::string_view(text).substr(at, length));
        if (length == 0 || c < 0x20 || c == 0x7F) {
            escape(out, "\\x", static_cast<unsigned char>(text[at]), 2);
            // Only the one bad byte is passed over, so a good character right behind it survives:
            // E4 41 becomes "\xe4A".
            at += 1;
        } else if (c >= 0x80 && c <= 0x9F) {
            escape(out, "\\u", c, 4);
            at += length;
        } else {
            out += (c == '\\' && kDoubleBackslash) ? std::string("\\\\") : text.substr(at, length);
            at += length;
        }
    }
    return out;
}

// Text that fits comes back unchanged. Ten narrow letters "abcdefghij" in 8 columns leave room for
// 6 beside the ellipsis, and give "abc…hij".
std::string ShortenMiddle(std::string_view text, std::size_t columns) {
    // One character, or one malformed byte counted as a single column. Cuts fall only between
    // pieces, so no character is split.
    struct Piece {
        std::size_t at;
        std::size_t length;
        std::size_t columns;
    };
    std::vector<Piece> pieces;
    std::size_t total = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t sequence = SequenceLength(text, at);
        const std::size_t length = sequence == 0 ? 1 : sequence;
        pieces.push_back({at, length, sequence == 0 ? 1 : ColumnsOf(CodePointOf(text.substr(at, length)))});
        total += pieces.back().columns;
        at += length;
    }
    if (total <= columns) return std::string(text);
    // The test keeps the unsigned subtraction from wrapping. With two columns or fewer there is no
    // room, and the result is the ellipsis alone.
    const std::size_t room = columns > kEllipsisColumns ? columns - kEllipsisColumns : 0;
    // The start takes at most half the room, the end what the start leaves.
    std::size_t headColumns = 0;
    std::size_t headEnd = 0;
    // An odd room favours the end, where the file extension is: 7 columns split into 3 and 4. A
    // wide character that would pass the half is left out, and its columns go to the end too.
    while (headEnd < pieces.size() && headColumns + pieces[headEnd].columns <= room / 2) {
        headColumns += pieces[headEnd++].columns;
    }
    std::size_t tailColumns = 0;
    std::size_t tailFirst = pieces.size();
    // Stopping at headEnd keeps the two parts from overlapping. The subtraction cannot wrap, as
    // headColumns is at most half of room.
    while (tailFirst > headEnd && tailColumns + pieces[tailFirst - 1].columns <= room - headColumns) {
        tailColumns += pieces[--tailFirst].columns;
    }
    const std::size_t headBytes = headEnd == 0 ? 0 : pieces[headEnd - 1].at + pieces[headEnd - 1].length;
    const std::size_t tailAt = tailFirst == pieces.size() ? text.size() : pieces[tailFirst].at;
    std::string out(text.substr(0, headBytes));
    out += kEllipsis;
    out += text.substr(tailAt);
    return out;
}

// The name is escaped before it is shortened, so that the escapes count towards its width. The
// limit covers the name only; the words and the counter come on top of it.
std::string ConvertingStatus(const std::filesystem::path& fileName, std::size_t number, std::size_t total) {
    return "正在转：" + ShortenMiddle(DisplayName(fileName), kStatusNameColumns) + "（" + std::to_string(number) + "/" +
           std::to_string(total) + "）";
}

std::string ReasonText(convert::FailureReason reason) {
    using R = convert::FailureReason;
    // No default: a reason without its text does not build. Each is short
    // enough for the details window's column; the engine's own words go to
    // the row's tooltip and to the saved file.
    switch (reason) {
    case R::None: return "转换失败";
    case R::SourceUnreadable: return "无法读取录音文件";
    case R::NotARecording: return "不是录音文件，或录音文件已损坏";
    case R::UnsupportedChannels: return "只能转换单声道或双声道录音";
    case R::OutputTooLarge: return "输出超过 WAV 文件 4 GB 的上限";
    case R::WouldReplaceRecording: return "输出会覆盖一个录音文件";
    case R::LeftToAnother: return "输出文件已留给另一个同名录音";
    case R::SameOutput: return "与另一个录音同名：请勾选“创建相同目标”以保留两个文件";
    case R::SourceChanged: return "转换时录音文件被删除、替换或变短";
    case R::OutputFolder: return "无法创建目标文件夹";
    case R::OutputCreate: return "无法创建输出文件";
    case R::OutputWrite: return "无法写入输出文件（磁盘可能已满）";
    case R::OutputPlace: return "无法保存输出文件";
    case R::Encoder: return "编码器出错";
    case R::FormatUnavailable: return "此版本不支持该输出格式";
    case R::OutOfMemory: return "内存不足";
    case R::FolderUnlisted: return "无法读取文件夹";
    case R::ListUnreadable: return "无法读取文件列表";
    case R::Internal: return "程序内部错误";
    }
    return "转换失败";
}

std::string FailureText(const convert::ConvertReport& report) { return ReasonText(report.failureReason); }

std::string MinutesSeconds(std::uint64_t seconds) {
    const std::uint64_t minutes = seconds / 60;
    const std::uint64_t rest = seconds % 60;
    return std::to_string(minutes) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

std::string IncompleteText(const convert::CutShort& cut, std::uint64_t frames, std::uint32_t rate) {
    if (rate == 0 || cut.heldBytes == 0) return "录音不完整";
    // The audio held and the audio the header states, at the same bytes per
    // second.
    const auto held = static_cast<double>(frames) / rate;
    const double stated = held * static_cast<double>(cut.statedBytes) / static_cast<double>(cut.heldBytes);
    return "录音不完整：只有 " + MinutesSeconds(static_cast<std::uint64_t>(held + 0.5)) + "（应为 " +
           MinutesSeconds(static_cast<std::uint64_t>(stated + 0.5)) + "）";
}

std::string DurationText(std::uint64_t seconds) {
    const std::uint64_t hours = seconds / 3600;
    const std::uint64_t minutes = seconds / 60 % 60;
    const std::uint64_t rest = seconds % 60;
    std::string text;
    if (hours != 0) text += std::to_string(hours) + " 小时 ";
    if (hours != 0 || minutes != 0) text += std::to_string(minutes) + " 分 ";
    return text + std::to_string(rest) + " 秒";
}

std::string EndStatus(const RunSummary& summary) {
    if (!summary.sourceListed) return "无法读取源目录";
    const std::string took = "，用时 " + DurationText(summary.seconds);
    const auto count = [](std::size_t n, const char* what) { return std::to_string(n) + " 个" + what; };
    if (!summary.stopped && summary.converted == 0 && summary.failed == 0 && summary.incomplete == 0) {
        if (summary.passedOver == 0) return "源目录中没有找到可以转换的录音";
        return "源目录中没有找到可以转换的录音（" + count(summary.passedOver, " WAV 文件") + "已是 PCM 或其他编码）";
    }
    std::string counts = "已转换 " + count(summary.converted, "");
    if (summary.failed != 0) counts += "，" + count(summary.failed, "失败");
    if (summary.incomplete != 0) counts += "，" + count(summary.incomplete, "不完整");
    if (summary.stopped) return "转换已停止：" + counts + "，共 " + count(summary.total, "") + took;
    if (summary.failed != 0) return "转换结束：" + counts + took;
    if (summary.incomplete == 0) counts += "录音";
    return "转换完成：" + counts + took;
}

std::string RemainingText(std::uint64_t seconds) {
    if (seconds < 60) return "约剩不到 1 分钟";
    const std::uint64_t minutes = (seconds + 30) / 60;
    if (minutes < 60) return "约剩 " + std::to_string(minutes) + " 分钟";
    return "约剩 " + std::to_string(minutes / 60) + " 小时 " + std::to_string(minutes % 60) + " 分钟";
}

} // namespace corvane::app
