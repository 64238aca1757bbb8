// The command line's options: one table per command, parsed with CLI11, and
// the help texts made from the same tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/shard_choice.h"
#include "convert/settings.h"

namespace corvane::cli {

enum class OptionId : std::uint8_t {
    Mirror, Mono, SplitChannels, Encoding, Format, AllEncodings, Update, NoKeepTime, Jobs, FilesFrom, Quiet, Verbose,
    Json, Help, Version, Codec, Manifest, Exclude, ExcludeFrom, MinAge, DryRun, Rate, Channel, Levels, ChannelNames,
    NoMetadata, Shard, NulSeparated
};

struct OptionRow {
    OptionId id;
    std::string_view names;     // CLI11 form: "-r,--mirror", "--json"
    std::string_view valueName; // empty for a flag, which takes no value
    std::string_view help;      // lines after the first are indented under it
    bool repeatable = false;    // every value given counts, not only the last
};

// Rows that the convert and scan commands share.
inline constexpr OptionRow kVerboseRow{OptionId::Verbose, "-v,--verbose", "", "print every file as it is done"};
inline constexpr OptionRow kJsonRow{OptionId::Json, "--json", "",
                                    "one JSON object per file and a summary on standard\noutput, nothing else there"};
inline constexpr OptionRow kHelpRow{OptionId::Help, "-h,--help", "", "show this help"};
inline constexpr OptionRow kShardRow{
    OptionId::Shard, "--shard", "K/N",
    "take only shard K of N (1 <= K <= N): files whose\noutputs may be one file are in one shard, so N runs\ntogether do one run's work; auto/N takes K from\nSLURM_ARRAY_TASK_ID, JOB_COMPLETION_INDEX + 1 or\nPARALLEL_SEQ"};
inline constexpr OptionRow kShardMirrorRow{OptionId::Mirror, "-r,--mirror", "",
                                           "with --shard: the shards of a run with --mirror"};
inline constexpr OptionRow kAllEncodingsRow{
    OptionId::AllEncodings, "-a,--all-encodings", "",
    "take WAV files in other encodings (A-law, u-law, GSM,\nADPCM, PCM, float; any rate, one or two channels)\nfor recordings too, instead of passing them over"};

inline constexpr std::array kConvertOptions{
    OptionRow{OptionId::Mirror, "-r,--mirror", "", "recreate SOURCE's sub-folders under TARGET"},
    OptionRow{OptionId::Mono, "-m,--mono", "", "mix two-channel recordings down to one channel"},
    OptionRow{OptionId::SplitChannels, "--split-channels", "",
               "write each channel of a two-channel recording to\na file of its own: NAME-1.wav and NAME-2.wav"},
    OptionRow{OptionId::ChannelNames, "--channel-names", "NAMES",
               "with --split-channels: two names, e.g.\nagent,customer, for NAME-agent.wav and\nNAME-customer.wav in place of -1 and -2"},
    OptionRow{OptionId::Encoding, "-e,--encoding", "ENC", "pcm (16-bit, default), alaw or ulaw (WAV only)"},
    OptionRow{OptionId::Format, "-f,--format", "FMT",
               "wav (default), flac (lossless), opus or mp3 (small,\nfor speech); the output's extension becomes\n.flac, .opus or .mp3"},
    kAllEncodingsRow,
    OptionRow{OptionId::Rate, "--rate", "HZ",
               "resample every output to HZ samples per second,\n8000 to 48000 (libsoxr, very high quality)"},
    OptionRow{OptionId::Channel, "--channel", "N",
               "write only channel N (1 or 2) of two-channel\nrecordings, as a one-channel output"},
    OptionRow{OptionId::Update, "-u,--update", "",
               "convert only recordings whose outputs are missing or\nnot exactly what this run would write (another\ntime, size or encoding); the others are up to date"},
    OptionRow{OptionId::NoMetadata, "--no-metadata", "",
               "leave the recording's LIST/INFO and bext texts out\nof the outputs (by default they are carried)"},
    OptionRow{OptionId::NoKeepTime, "--no-keep-time", "",
               "give outputs the time they were written (by default\nan output gets its recording's modification time)"},
    OptionRow{OptionId::Jobs, "-j,--jobs", "N", "files converted at once, 1 to 1024\n(default: the number of cores)"},
    OptionRow{OptionId::FilesFrom, "--files-from", "LIST",
               "convert only the paths listed in LIST, one per line,\nrelative to SOURCE or absolute inside it (\"-\" reads\nstandard input)"},
    OptionRow{OptionId::Exclude, "--exclude", "GLOB",
               "pass over the files (and folders) whose path below\nSOURCE matches GLOB (*, ?, [a-z], ** across folders;\nwithout a /, the name at any depth); repeatable",
               true},
    OptionRow{OptionId::ExcludeFrom, "--exclude-from", "LIST",
               "pass over the paths and globs listed in LIST, one per\nline (paths as the reports write them; \"-\" reads\nstandard input)",
               true},
    OptionRow{OptionId::MinAge, "--min-age", "SECONDS",
               "pass over files modified less than SECONDS before the\nrun started, as not settled (default 0)"},
    OptionRow{OptionId::DryRun, "-n,--dry-run", "",
               "write nothing: list what a run would convert, pass\nover, find up to date and replace"},
    OptionRow{OptionId::Quiet, "-q,--quiet", "", "print nothing but failures"},
    kVerboseRow,
    kJsonRow,
    OptionRow{OptionId::Manifest, "--manifest", "FILE",
               "write to FILE one JSON line per recording converted\nor up to date: sizes, times and SHA-256 of the\nrecording and its outputs (checked by 'verify')"},
    kShardRow,
    kHelpRow,
    OptionRow{OptionId::Version, "--version", "", "show the version"},
};

inline constexpr std::array kVerifyOptions{
    OptionRow{OptionId::Jobs, "-j,--jobs", "N", "files read at once, 1 to 1024\n(default: the number of cores)"},
    OptionRow{OptionId::Verbose, "-v,--verbose", "", "list every recording (by default only those that\nare not as recorded)"},
    OptionRow{OptionId::Json, "--json", "", "one JSON object per recording and a summary on\nstandard output, nothing else there"},
    kHelpRow,
};

inline constexpr std::array kScanOptions{
    kAllEncodingsRow,
    OptionRow{OptionId::FilesFrom, "--files-from", "LIST",
               "scan only the paths listed in LIST, one per line,\nrelative to SOURCE or absolute inside it (\"-\" reads\nstandard input)"},
    OptionRow{OptionId::Verbose, "-v,--verbose", "", "list every file (by default only those that are\nnot whole)"},
    OptionRow{OptionId::Levels, "--levels", "",
               "decode every recording (writing nothing) and give\neach channel's levels, silent sides and clipping"},
    OptionRow{OptionId::Jobs, "-j,--jobs", "N", "with --levels: files decoded at once, 1 to 1024\n(default: the number of cores)"},
    kJsonRow,
    kShardRow,
    kShardMirrorRow,
    kHelpRow,
};

inline constexpr std::array kListOptions{
    OptionRow{OptionId::NulSeparated, "-0,--null", "", "end each path with a NUL byte, not a newline"},
    OptionRow{OptionId::Exclude, "--exclude", "GLOB", "pass over what a run with --exclude GLOB passes over", true},
    OptionRow{OptionId::ExcludeFrom, "--exclude-from", "LIST",
               "pass over what a run with --exclude-from LIST\npasses over", true},
    kShardRow,
    kShardMirrorRow,
    kHelpRow,
};

inline constexpr std::array kDecodeOptions{
    OptionRow{OptionId::Codec, "--codec", "CODEC", "g729a (10-byte frames) or g7231 (20-byte slots)"},
    kHelpRow,
};

struct ConvertOptions {
    convert::ConversionSettings settings;
    unsigned jobs = 0; // 0: the number of cores
    std::optional<std::string> filesFrom;
    std::vector<std::string> excludes;     // --exclude, in the order given
    std::vector<std::string> excludeFrom;  // --exclude-from lists
    unsigned long long minAgeSeconds = 0;  // --min-age
    bool formatGiven = false;              // -f was given (else a single output's extension may say it)
    bool encodingGiven = false;            // -e was given
    bool quiet = false;
    bool verbose = false;
    bool json = false;
    std::optional<std::string> manifest; // --manifest FILE
    std::optional<ShardChoice> shard;
    std::string source;
    std::string target;
};

struct VerifyOptions {
    unsigned jobs = 0; // 0: the number of cores
    bool verbose = false;
    bool json = false;
    std::vector<std::string> manifests;
};

struct ScanOptions {
    bool allEncodings = false; // -a: WAV files in other encodings are recordings too
    bool levels = false;       // --levels: every recording decoded for its levels
    unsigned jobs = 0;         // with --levels; 0: the number of cores
    std::optional<std::string> filesFrom;
    bool verbose = false;
    bool json = false;
    std::optional<ShardChoice> shard;
    bool mirror = false; // the shards of a mirrored run
    std::string source;
};

struct ListOptions {
    bool nulSeparated = false;
    std::vector<std::string> excludes;    // --exclude
    std::vector<std::string> excludeFrom; // --exclude-from
    std::optional<ShardChoice> shard;
    bool mirror = false;
    std::string source;
    std::optional<std::string> target; // passed over when inside SOURCE, as a run does
};

enum class Codec : std::uint8_t { G729A, G7231 };

struct DecodeOptions {
    Codec codec = Codec::G729A;
    std::string input;
    std::string output;
};

enum class Action : std::uint8_t {
    Convert, Decode, Scan, ConvertHelp, DecodeHelp, ScanHelp, Version, Verify, VerifyHelp, List, ListHelp
};

struct CommandLine {
    Action action = Action::Convert;
    ConvertOptions convert;
    DecodeOptions decode;
    ScanOptions scan;
    VerifyOptions verify;
    ListOptions list;
};

// Bad usage: what is wrong, and which help names the right usage.
struct UsageError {
    std::string message;
    Action help = Action::ConvertHelp;
};

// Parses the arguments after the program's name. `decode` as the first
// argument selects the decode command, `scan` the scan command.
std::variant<CommandLine, UsageError> ParseCommandLine(std::span<const std::string_view> args);

std::string ConvertUsage();
std::string DecodeUsage();
std::string ScanUsage();
std::string VerifyUsage();
std::string ListUsage();

} // namespace corvane::cli
