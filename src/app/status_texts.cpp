#include "app/status_texts.h"

namespace corvane::app {

std::string ConvertingStatus(const std::filesystem::path& fileName) { return "正在转：" + fileName.string(); }

std::string EndStatus(const RunSummary& summary) {
    if (!summary.sourceListed) return "无法读取源目录";
    std::string counts;
    if (summary.failed != 0) counts = std::to_string(summary.failed) + " 个文件失败";
    if (summary.incomplete != 0) {
        counts += (counts.empty() ? "" : "，") + std::to_string(summary.incomplete) + " 个文件不完整";
    }
    const std::string tail = counts.empty() ? "" : "：" + counts;
    if (summary.stopped) return "转换已停止" + tail;
    if (summary.failed != 0) return "转换结束" + tail;
    return "转换完成" + tail;
}

} // namespace corvane::app
