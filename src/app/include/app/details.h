// The details of a run: one row per file that failed or converted only in
// part, as the details window ("转换详情") lists them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/dialog_window.h"
#include "batch/engine.h"
#include "convert/result.h"

namespace corvane::app {

struct DetailRow {
    std::string path;   // below the source folder, as the status line shows names
    std::string status; // "失败" or "不完整"
    std::string reason; // in Chinese, with the system's error text where there is one
    friend bool operator==(const DetailRow&, const DetailRow&) = default;
};

// The row of a candidate whose result is final; nothing when it converted
// whole, was passed over or was left for a stop.
std::optional<DetailRow> DetailOf(const std::filesystem::path& sourceFolder, const batch::Candidate& candidate,
                                  const batch::JobResult& result);
// The row of a sub-folder that cannot be listed.
DetailRow UnlistedFolderRow(const std::filesystem::path& sourceFolder, const std::filesystem::path& folder,
                            const std::string& message);

ListRows AsListRows(const std::vector<DetailRow>& rows);

// The rows as the saved file holds them: a UTF-8 byte-order mark, then
// RowsAsText.
std::string DetailsFileText(const ListRows& rows);
convert::Status SaveDetails(const std::filesystem::path& file, const ListRows& rows);

} // namespace corvane::app
