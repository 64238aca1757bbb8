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
    std::string reason; // in Chinese, one short sentence
    std::string detail; // the engine's own text, with the system's error text where there is one
    friend bool operator==(const DetailRow&, const DetailRow&) = default;
};

// The row of a candidate whose result is final; nothing when it converted
// whole, was passed over or was left for a stop.
std::optional<DetailRow> DetailOf(const std::filesystem::path& sourceFolder, const batch::Candidate& candidate,
                                  const batch::JobResult& result);
// The row of a sub-folder that cannot be listed.
DetailRow UnlistedFolderRow(const std::filesystem::path& sourceFolder, const std::filesystem::path& folder,
                            const std::string& message);

// The rows of the details list: path, status and reason, and the detail as
// the row's tooltip (the cell past the list's columns).
ListRows AsListRows(const std::vector<DetailRow>& rows);

// What the saved file says about its run above the rows.
struct DetailsHeading {
    std::string when; // "2027-01-04 17:58"
    std::filesystem::path sourceFolder;
    std::filesystem::path targetFolder;
    std::string endStatus;
};

// The saved file's name, with the day: "转换详情-2027-01-04.txt".
std::string DetailsFileName(const std::string& day);

// The rows as the saved file holds them: a UTF-8 byte-order mark, the
// heading's lines, a header row ("文件", "状态", "原因", "详细信息"), then the
// rows, all as RowsAsText.
std::string DetailsFileText(const DetailsHeading& heading, const ListRows& rows);
convert::Status SaveDetails(const std::filesystem::path& file, const DetailsHeading& heading, const ListRows& rows);

} // namespace corvane::app
