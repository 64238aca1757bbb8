#include "convert/output_path_kind.h"

#include <string>
#include <system_error>

#include "platform/path.h"

namespace corvane::convert {

namespace {

const char* KindText(std::filesystem::file_type type) {
    switch (type) {
    case std::filesystem::file_type::directory:
        return "a folder";
    case std::filesystem::file_type::character:
        return "a character device";
    case std::filesystem::file_type::block:
        return "a block device";
    case std::filesystem::file_type::fifo:
        return "a FIFO";
    case std::filesystem::file_type::socket:
        return "a socket";
    default:
        return "of another kind";
    }
}

} // namespace

std::optional<Failure> NotARegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return NotARegularFile(path, std::filesystem::status(path, error).type());
}

std::optional<Failure> NotARegularFile(const std::filesystem::path& path, std::filesystem::file_type type) {
    if (type == std::filesystem::file_type::regular || type == std::filesystem::file_type::not_found ||
        type == std::filesystem::file_type::none) {
        return std::nullopt;
    }
    return Failure{0, platform::PathToUtf8(path) + " is not a regular file: " + KindText(type),
                   FailureReason::OutputPlace};
}

} // namespace corvane::convert
