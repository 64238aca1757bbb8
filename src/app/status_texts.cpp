#include "app/status_texts.h"

namespace corvane::app {

std::string ConvertingStatus(const std::filesystem::path& fileName) { return "正在转：" + fileName.string(); }

std::string EndStatus(const RunSummary& summary) {
    if (!summary.sourceListed) return "无法读取源目录";
    const std::string failures = std::to_string(summary.failed) + " 个文件失败";
    if (summary.stopped) return summary.failed == 0 ? "转换已停止" : "转换已停止：" + failures;
    if (summary.failed != 0) return "转换结束：" + failures;
    return "转换完成";
}

} // namespace corvane::app
