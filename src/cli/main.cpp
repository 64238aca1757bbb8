#include <cstdio>
#include <string_view>
#include <vector>

#include "cli/decode_command.h"

namespace {

constexpr const char* kHelp =
    "Usage: corvane2wav [options] SOURCE TARGET\n"
    "       corvane2wav decode --codec g729a|g7231 INPUT OUTPUT.wav\n"
    "\n"
    "Converts call recordings (RIFF/WAVE with G.729A or G.723.1 speech) into\n"
    "standard WAV files.\n"
    "\n"
    "  -h, --help       show this help\n"
    "      --version    show the version\n";

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "decode") {
        return corvane::cli::RunDecode(std::span<const std::string_view>(args).subspan(1));
    }
    if (!args.empty() && args[0] == "--version") {
        std::printf("corvane2wav " CORVANE_VERSION "\n");
        return 0;
    }
    std::fputs(kHelp, stdout);
    return args.empty() || args[0] == "-h" || args[0] == "--help" ? 0 : 2;
}
