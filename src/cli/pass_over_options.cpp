#include "cli/pass_over_options.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iostream>
#include <utility>

#include "platform/file.h"
#include "platform/path.h"

namespace corvane::cli {

std::variant<batch::PassOver, std::string> PassOverOf(const ConvertOptions& options,
                                                      const std::filesystem::path& source,
                                                      std::filesystem::file_time_type runStart) {
    batch::ExcludeRules rules(source);
    for (const std::string& rule : options.excludes) rules.Add(rule);
    for (const std::string& list : options.excludeFrom) {
        bool read = false;
        int error = 0;
        if (list == "-") {
            read = rules.AddLines(std::cin);
            error = EIO;
        } else {
            std::ifstream file(platform::Utf8ToPath(list));
            error = errno;
            read = file && rules.AddLines(file);
            if (file && !read) error = EIO;
        }
        if (!read) {
            return "cannot read the exclude list '" + list + "': " + platform::ErrorText(error != 0 ? error : EIO);
        }
    }
    return batch::PassOver(source, std::move(rules), std::chrono::seconds(options.minAgeSeconds), runStart);
}

} // namespace corvane::cli
