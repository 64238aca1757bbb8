#include <array>

#include "platform/file.h"

namespace corvane::platform {

Status CopyToNewFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    auto source = InputFile::Open(from);
    if (!source) return source.Error();
    auto copy = OutputFile::CreateNew(to);
    if (!copy) return copy.Error();
    try {
        std::array<std::uint8_t, 64 * 1024> buffer{};
        for (;;) {
            const std::size_t got = source->Read(buffer);
            if (got == 0) break;
            copy->Write(std::span(buffer).first(got));
        }
        copy->Sync();
        copy->Close();
    } catch (const FileError& e) {
        if (copy->IsOpen()) {
            copy->RemoveAndClose();
        } else {
            (void)RemoveFile(to); // the close failed
        }
        return SystemFailure(e.Code());
    }
    return {};
}

} // namespace corvane::platform
