// The levels of a recording's channels in a --json report line (convert
// and scan --levels give the same fields):
//   "levels":[{"channel":1,"peak_dbfs":-3.2,"rms_dbfs":-24.81,
//              "clipped_samples":0,"speech_share":0.4132},...],
//   "silent_channel":[2],"clipping":false
#pragma once

#include "cli/report_text.h"
#include "convert/report.h"

namespace corvane::cli {

void AddLevelFields(JsonObject& line, const convert::RecordingLevels& levels);

} // namespace corvane::cli
