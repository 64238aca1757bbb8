#include "cli/options.h"

#include "convert/output_naming.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <set>

namespace corvane::cli {

namespace {

// What CLI11 made of the arguments, by option.
struct Parsed {
    std::set<OptionId> flags;
    std::map<OptionId, std::string> values; // the last value given
    std::map<OptionId, std::vector<std::string>> lists; // every value of a repeatable option, in order
    // Positional words in the order given, with those that followed "--".
    std::vector<std::string> operands;
};

// Picks the long names out of a comma-separated list: "-r,--mirror" gives {"--mirror"}. The views
// point into the text of `names` and last no longer than it does.
std::vector<std::string_view> LongNames(std::string_view names) {
    std::vector<std::string_view> longs;
    while (!names.empty()) {
        const auto comma = names.find(',');
        const std::string_view name = names.substr(0, comma);
        if (name.starts_with("--")) longs.push_back(name);
        // Without the npos test, npos + 1 would wrap to 0 after the last name and the loop would
        // start again on the same text without end.
        names = comma == std::string_view::npos ? std::string_view{} : names.substr(comma + 1);
    }
    return longs;
}

// "--mono=no", also "--mono=", gives a value to a flag.
std::optional<std::string> FlagWithValue(std::span<const OptionRow> table, std::span<const std::string_view> args) {
    // Works on the raw words and returns the message for the first flag that was given a value.
    for (const std::string_view arg : args) {
        // What follows "--" is an operand, so "--mono=no" may be a file name there.
        if (arg == "--") break;
        const auto equals = arg.find('=');
        if (!arg.starts_with("--") || equals == std::string_view::npos) continue;
        const std::string_view name = arg.substr(0, equals);
        for (const OptionRow& row : table) {
            const auto longs = LongNames(row.names);
            // An empty value name marks a flag. "--jobs=4" matches a row that has a value name and
            // passes.
            if (row.valueName.empty() && std::find(longs.begin(), longs.end(), name) != longs.end()) {
                return "option " + std::string(name) + " takes no value ('" + std::string(arg) + "')";
            }
        }
    }
    return std::nullopt;
}

// An extra argument CLI11 could not place: an unknown option, or what is left
// of a bundle of short flags ("-rxm" leaves "-xm").
std::string UnknownOption(const std::string& extra, std::span<const std::string_view> args) {
    // Only the name is reported: "--foo=1" gives '--foo'.
    if (extra.starts_with("--")) return "unknown option '" + extra.substr(0, extra.find('=')) + "'";
    if (extra.size() >= 2 && extra[0] == '-') {
        std::string message = "unknown option '-";
        message += extra[1];
        // For the extra "-xm" the tail is "xm". The word "-rxm" ends with it and is longer than
        // "-xm", so the message becomes "unknown option '-x' in '-rxm'". If the user typed "-xm"
        // itself, no longer word is found and the message names '-x' alone.
        const std::string_view tail = std::string_view(extra).substr(1);
        const auto bundle = std::find_if(args.begin(), args.end(), [&](std::string_view arg) {
            return arg.starts_with('-') && !arg.starts_with("--") && arg.size() > tail.size() + 1 &&
                   arg.ends_with(tail);
        });
        if (bundle == args.end()) return message + "'";
        message += "' in '";
        message += *bundle;
        return message + "'";
    }
    return "unknown option '" + extra + "'";
}

std::variant<Parsed, std::string> Parse(std::span<const OptionRow> table, std::span<const std::string_view> args) {
    if (auto error = FlagWithValue(table, args)) return *error;

    CLI::App app;
    app.set_help_flag();
    app.allow_extras();
    std::vector<std::pair<OptionId, CLI::Option*>> bound;
    std::set<OptionId> repeatable;
    for (const OptionRow& row : table) {
        CLI::Option* option = nullptr;
        if (row.valueName.empty()) {
            option = app.add_flag(std::string(row.names))->disable_flag_override();
        } else {
            option = app.add_option(std::string(row.names))
                         ->multi_option_policy(row.repeatable ? CLI::MultiOptionPolicy::TakeAll
                                                              : CLI::MultiOptionPolicy::TakeLast);
        }
        bound.emplace_back(row.id, option);
        if (row.repeatable) repeatable.insert(row.id);
    }
    Parsed parsed;
    app.add_option("operands", parsed.operands);

    std::vector<std::string> reversed(args.rbegin(), args.rend()); // CLI11 takes them last first
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
        // "--jobs: 1 required ... missing": an option without its value.
        const std::string what = e.what();
        if (what.starts_with("-")) return "option " + what.substr(0, what.find(':')) + " needs a value";
        return what;
    } catch (const CLI::ParseError& e) {
        return std::string(e.what());
    }
    for (const auto& [id, option] : bound) {
        if (option->count() == 0) continue;
        if (option->get_expected_min() == 0) {
            parsed.flags.insert(id);
        } else if (repeatable.contains(id)) {
            const auto& results = option->results();
            parsed.lists[id].assign(results.begin(), results.end());
        } else {
            parsed.values[id] = option->results().back();
        }
    }
    // Help and version win over anything else on the line.
    if (parsed.flags.contains(OptionId::Help) || parsed.flags.contains(OptionId::Version)) return parsed;
    for (const std::string& extra : app.remaining()) {
        if (extra != "--") return UnknownOption(extra, args); // with extras allowed, CLI11 keeps the "--" too
    }
    // CLI11 takes "-5" (also the rest of "-m5") for an operand; before "--"
    // only "-" itself is one.
    const auto dashes = std::find(args.begin(), args.end(), "--");
    for (const std::string& operand : parsed.operands) {
        if (!operand.starts_with("-") || operand == "-") continue;
        if (std::find(dashes, args.end(), operand) == args.end()) return UnknownOption(operand, args);
    }
    return parsed;
}

// Names of encodings, formats and codecs are taken in any case ("-f FLAC").
std::string Lowered(std::string_view name) {
    std::string lowered(name);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

std::optional<std::string> ToEncoding(std::string_view given, convert::OutputEncoding& encoding) {
    const std::string name = Lowered(given);
    if (name == "pcm") {
        encoding = convert::OutputEncoding::Pcm16;
    } else if (name == "alaw") {
        encoding = convert::OutputEncoding::ALaw;
    } else if (name == "ulaw" || name == "mulaw") {
        encoding = convert::OutputEncoding::MuLaw;
    } else {
        return "unknown encoding '" + std::string(given) + "' (pcm, alaw or ulaw)";
    }
    return std::nullopt;
}

std::optional<std::string> ToFormat(std::string_view given, convert::OutputFormat& format) {
    const std::string name = Lowered(given);
    struct Name {
        std::string_view name;
        convert::OutputFormat format;
    };
    static constexpr Name kNames[] = {{"wav", convert::OutputFormat::Wav},
                                      {"flac", convert::OutputFormat::Flac},
                                      {"opus", convert::OutputFormat::Opus},
                                      {"mp3", convert::OutputFormat::Mp3}};
    const auto it = std::find_if(std::begin(kNames), std::end(kNames), [&](const Name& n) { return n.name == name; });
    if (it == std::end(kNames)) return "unknown format '" + std::string(given) + "' (wav, flac, opus or mp3)";
    if (!convert::OutputFormatAvailable(it->format)) {
        return "--format " + std::string(name) + " is not available: this build writes WAV only (no libsndfile)";
    }
    format = it->format;
    return std::nullopt;
}

// -a needs libsndfile to read the other encodings.
std::optional<std::string> AllEncodings(const Parsed& parsed, bool& allEncodings) {
    allEncodings = parsed.flags.contains(OptionId::AllEncodings);
    if (allEncodings && !convert::OtherEncodingsAvailable()) {
        return std::string("--all-encodings is not available: this build reads G.729A and G.723.1 recordings only "
                           "(no libsndfile to decode other encodings)");
    }
    return std::nullopt;
}

// "agent,customer": the names of the split outputs' channels, in order.
std::optional<std::string> ToChannelNames(std::string_view text, convert::ConversionSettings& settings) {
    if (!settings.splitChannels) {
        return std::string("--channel-names names the outputs of --split-channels, which is not given");
    }
    std::vector<std::string> names;
    for (std::size_t from = 0;;) {
        const auto comma = text.find(',', from);
        names.emplace_back(text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    if (auto problem = convert::OutputNaming::ChannelNamesProblem(names)) {
        return "--channel-names " + std::string(text) + ": " + *problem;
    }
    settings.channelNames = {names[0], names[1]};
    return std::nullopt;
}

std::optional<std::string> ToJobs(std::string_view text, unsigned& jobs) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be one number in range: "4x" stops before the end, an empty text and
    // "-1" do not parse as unsigned, a number too big for the type sets an error, and 0 and 1025
    // fall outside the limits.
    if (error != std::errc{} || end != text.data() + text.size() || value == 0 || value > 1024) {
        return "--jobs needs a number from 1 to 1024, not '" + std::string(text) + "'";
    }
    jobs = value;
    return std::nullopt;
}

// --min-age: whole seconds, up to a hundred years.
std::optional<std::string> ToSeconds(std::string_view text, unsigned long long& seconds) {
    constexpr unsigned long long kMost = 100ull * 366 * 24 * 3600;
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value > kMost) {
        return "--min-age needs a number of seconds (0 or more), not '" + std::string(text) + "'";
    }
    seconds = value;
    return std::nullopt;
}

// The codec of `decode`: "g729a" and "g7231", and the spellings people use
// for them ("g729", "G729A", "g723", "g723.1"), in any case.
std::optional<Codec> ToCodec(std::string_view given) {
    const std::string name = Lowered(given);
    if (name == "g729a" || name == "g729") return Codec::G729A;
    if (name == "g7231" || name == "g723" || name == "g723.1") return Codec::G7231;
    return std::nullopt;
}

// --rate: a rate from 8000 to 48000, in a build that resamples.
std::optional<std::string> ToRate(std::string_view text, std::uint32_t& rate) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < convert::kLowestOutputRate ||
        value > convert::kHighestOutputRate) {
        return "--rate needs a number of samples per second from 8000 to 48000, not '" + std::string(text) + "'";
    }
    if (!convert::ResamplingAvailable()) {
        return std::string("--rate is not available: this build cannot resample (no libsoxr)");
    }
    rate = value;
    return std::nullopt;
}

std::optional<std::string> ToChannel(std::string_view text, unsigned& channel) {
    if (text != "1" && text != "2") return "--channel needs 1 or 2, not '" + std::string(text) + "'";
    channel = text == "1" ? 1u : 2u;
    return std::nullopt;
}

// --shard's value, when given.
std::optional<std::string> ShardOption(const Parsed& parsed, std::optional<ShardChoice>& shard) {
    const auto it = parsed.values.find(OptionId::Shard);
    if (it == parsed.values.end()) return std::nullopt;
    auto choice = ParseShard(it->second);
    if (auto* error = std::get_if<std::string>(&choice)) return *error;
    shard = std::get<ShardChoice>(choice);
    return std::nullopt;
}

// Returns nothing only when there are exactly two operands, so callers may then read [0] and [1].
// `first` and `second` are just the names to show: one operand "a" gives "missing TARGET (after
// SOURCE 'a')". Of several surplus operands, the first is named.
std::optional<std::string> TwoOperands(const std::vector<std::string>& operands, const char* first,
                                       const char* second) {
    if (operands.empty()) return "missing " + std::string(first) + " and " + second;
    if (operands.size() == 1) return "missing " + std::string(second) + " (after " + first + " '" + operands[0] + "')";
    if (operands.size() > 2) {
        return "unexpected argument '" + operands[2] + "' after " + first + " and " + second;
    }
    return std::nullopt;
}

std::variant<CommandLine, UsageError> ParseConvert(std::span<const std::string_view> args) {
    auto result = Parse(kConvertOptions, args);
    if (auto* error = std::get_if<std::string>(&result)) return UsageError{std::move(*error)};
    Parsed& parsed = std::get<Parsed>(result);
    CommandLine line;
    if (parsed.flags.contains(OptionId::Help)) {
        line.action = Action::ConvertHelp;
        return line;
    }
    if (parsed.flags.contains(OptionId::Version)) {
        line.action = Action::Version;
        return line;
    }
    ConvertOptions& options = line.convert;
    options.settings.mirrorSubfolders = parsed.flags.contains(OptionId::Mirror);
    options.settings.monoOutput = parsed.flags.contains(OptionId::Mono);
    options.settings.splitChannels = parsed.flags.contains(OptionId::SplitChannels);
    if (options.settings.monoOutput && options.settings.splitChannels) {
        return UsageError{"--mono and --split-channels cannot be used together (one mixes the two channels into "
                          "one file, the other writes each to a file of its own)"};
    }
    if (const auto it = parsed.values.find(OptionId::ChannelNames); it != parsed.values.end()) {
        if (auto error = ToChannelNames(it->second, options.settings)) return UsageError{*error};
    }
    options.settings.carryMetadata = !parsed.flags.contains(OptionId::NoMetadata);
    if (auto error = AllEncodings(parsed, options.settings.allEncodings)) return UsageError{*error};
    options.settings.update = parsed.flags.contains(OptionId::Update);
    options.settings.keepTime = !parsed.flags.contains(OptionId::NoKeepTime);
    if (options.settings.update && !options.settings.keepTime) {
        return UsageError{"--update and --no-keep-time cannot be used together (update runs recognise outputs by "
                          "the modification time they keep from their recording)"};
    }
    options.quiet = parsed.flags.contains(OptionId::Quiet);
    options.verbose = parsed.flags.contains(OptionId::Verbose);
    options.json = parsed.flags.contains(OptionId::Json);
    if (const auto it = parsed.values.find(OptionId::Encoding); it != parsed.values.end()) {
        if (auto error = ToEncoding(it->second, options.settings.encoding)) return UsageError{*error};
        options.encodingGiven = true;
    }
    if (const auto it = parsed.values.find(OptionId::Format); it != parsed.values.end()) {
        if (auto error = ToFormat(it->second, options.settings.format)) return UsageError{*error};
        options.formatGiven = true;
        if (options.settings.format != convert::OutputFormat::Wav && parsed.values.contains(OptionId::Encoding)) {
            return UsageError{"--encoding applies to WAV output only, not to --format " + it->second};
        }
    }
    if (const auto it = parsed.values.find(OptionId::Jobs); it != parsed.values.end()) {
        if (auto error = ToJobs(it->second, options.jobs)) return UsageError{*error};
    }
    if (const auto it = parsed.values.find(OptionId::FilesFrom); it != parsed.values.end()) {
        options.filesFrom = it->second;
    }
    if (const auto it = parsed.values.find(OptionId::Rate); it != parsed.values.end()) {
        if (auto error = ToRate(it->second, options.settings.outputRate)) return UsageError{*error};
    }
    if (const auto it = parsed.values.find(OptionId::Channel); it != parsed.values.end()) {
        if (auto error = ToChannel(it->second, options.settings.channel)) return UsageError{*error};
        if (options.settings.monoOutput || options.settings.splitChannels) {
            return UsageError{std::string("--channel cannot be used with ") +
                              (options.settings.monoOutput ? "--mono" : "--split-channels") +
                              " (it writes one channel of the recording as it is)"};
        }
    }
    if (const auto it = parsed.values.find(OptionId::Manifest); it != parsed.values.end()) {
        options.manifest = it->second;
    }
    if (const auto it = parsed.lists.find(OptionId::Exclude); it != parsed.lists.end()) {
        options.excludes = it->second;
        if (std::find(options.excludes.begin(), options.excludes.end(), "") != options.excludes.end()) {
            return UsageError{"--exclude needs a glob, not ''"};
        }
    }
    if (const auto it = parsed.lists.find(OptionId::ExcludeFrom); it != parsed.lists.end()) {
        options.excludeFrom = it->second;
        const bool stdinTwice = std::count(options.excludeFrom.begin(), options.excludeFrom.end(), "-") +
                                    (options.filesFrom == "-" ? 1 : 0) > 1;
        if (stdinTwice) return UsageError{"standard input (\"-\") can be read for one list only"};
    }
    if (const auto it = parsed.values.find(OptionId::MinAge); it != parsed.values.end()) {
        if (auto error = ToSeconds(it->second, options.minAgeSeconds)) return UsageError{*error};
    }
    options.settings.dryRun = parsed.flags.contains(OptionId::DryRun);
    if (options.settings.dryRun && options.manifest) {
        return UsageError{"--dry-run and --manifest cannot be used together (a dry run writes nothing, and a manifest "
                          "records what was written)"};
    }
    if (auto error = ShardOption(parsed, options.shard)) return UsageError{*error};
    if (auto error = TwoOperands(parsed.operands, "SOURCE", "TARGET")) return UsageError{*error};
    options.source = parsed.operands[0];
    options.target = parsed.operands[1];
    return line;
}

// A command's options read from `table`: `help` when help was asked,
// otherwise `action` with what `fill` takes from the options (or the bad
// usage it finds). Bad usage names `help`.
using FillCommand = std::function<std::optional<std::string>(const Parsed& parsed, CommandLine& line)>;
// `fill` runs only when help was not asked, so it may insist on operands and required options.
// When it fails, the partly filled line is dropped and just its message goes out, with `help`
// attached so that main can point to the right help text.
std::variant<CommandLine, UsageError> ParseCommand(std::span<const OptionRow> table, std::span<const std::string_view> args,
                                                   Action action, Action help, const FillCommand& fill) {
    auto result = Parse(table, args);
    if (auto* error = std::get_if<std::string>(&result)) return UsageError{std::move(*error), help};
    const Parsed& parsed = std::get<Parsed>(result);
    CommandLine line;
    line.action = parsed.flags.contains(OptionId::Help) ? help : action;
    if (line.action == help) return line;
    if (auto error = fill(parsed, line)) return UsageError{std::move(*error), help};
    return line;
}

std::variant<CommandLine, UsageError> ParseDecode(std::span<const std::string_view> args) {
    return ParseCommand(kDecodeOptions, args, Action::Decode, Action::DecodeHelp,
                        [](const Parsed& parsed, CommandLine& line) -> std::optional<std::string> {
                            const auto codec = parsed.values.find(OptionId::Codec);
                            if (codec == parsed.values.end()) return "missing --codec g729a|g7231";
                            const auto known = ToCodec(codec->second);
                            if (!known) return "unknown codec '" + codec->second + "' (g729a or g7231)";
                            line.decode.codec = *known;
                            if (auto error = TwoOperands(parsed.operands, "INPUT", "OUTPUT")) return error;
                            line.decode.input = parsed.operands[0];
                            line.decode.output = parsed.operands[1];
                            return std::nullopt;
                        });
}

std::variant<CommandLine, UsageError> ParseScan(std::span<const std::string_view> args) {
    return ParseCommand(kScanOptions, args, Action::Scan, Action::ScanHelp,
                        [](const Parsed& parsed, CommandLine& line) -> std::optional<std::string> {
                            ScanOptions& options = line.scan;
                            options.verbose = parsed.flags.contains(OptionId::Verbose);
                            options.json = parsed.flags.contains(OptionId::Json);
                            options.levels = parsed.flags.contains(OptionId::Levels);
                            if (const auto it = parsed.values.find(OptionId::Jobs); it != parsed.values.end()) {
                                if (auto error = ToJobs(it->second, options.jobs)) return error;
                            }
                            if (auto error = AllEncodings(parsed, options.allEncodings)) return error;
                            if (const auto it = parsed.values.find(OptionId::FilesFrom); it != parsed.values.end()) {
                                options.filesFrom = it->second;
                            }
                            if (auto error = ShardOption(parsed, options.shard)) return error;
                            options.mirror = parsed.flags.contains(OptionId::Mirror);
                            if (parsed.operands.empty()) return "missing SOURCE";
                            if (parsed.operands.size() > 1) {
                                return "unexpected argument '" + parsed.operands[1] + "' after SOURCE";
                            }
                            options.source = parsed.operands[0];
                            return std::nullopt;
                        });
}

std::variant<CommandLine, UsageError> ParseList(std::span<const std::string_view> args) {
    return ParseCommand(kListOptions, args, Action::List, Action::ListHelp,
                        [](const Parsed& parsed, CommandLine& line) -> std::optional<std::string> {
                            ListOptions& options = line.list;
                            options.nulSeparated = parsed.flags.contains(OptionId::NulSeparated);
                            options.mirror = parsed.flags.contains(OptionId::Mirror);
                            if (const auto it = parsed.lists.find(OptionId::Exclude); it != parsed.lists.end()) {
                                options.excludes = it->second;
                            }
                            if (const auto it = parsed.lists.find(OptionId::ExcludeFrom); it != parsed.lists.end()) {
                                options.excludeFrom = it->second;
                            }
                            if (auto error = ShardOption(parsed, options.shard)) return error;
                            if (parsed.operands.empty()) return "missing SOURCE";
                            if (parsed.operands.size() > 2) {
                                return "unexpected argument '" + parsed.operands[2] + "' after SOURCE and TARGET";
                            }
                            options.source = parsed.operands[0];
                            if (parsed.operands.size() == 2) options.target = parsed.operands[1];
                            return std::nullopt;
                        });
}

std::variant<CommandLine, UsageError> ParseVerify(std::span<const std::string_view> args) {
    return ParseCommand(kVerifyOptions, args, Action::Verify, Action::VerifyHelp,
                        [](const Parsed& parsed, CommandLine& line) -> std::optional<std::string> {
                            VerifyOptions& options = line.verify;
                            options.verbose = parsed.flags.contains(OptionId::Verbose);
                            options.json = parsed.flags.contains(OptionId::Json);
                            if (const auto it = parsed.values.find(OptionId::Jobs); it != parsed.values.end()) {
                                if (auto error = ToJobs(it->second, options.jobs)) return error;
                            }
                            if (parsed.operands.empty()) return "missing MANIFEST";
                            options.manifests.assign(parsed.operands.begin(), parsed.operands.end());
                            return std::nullopt;
                        });
}

// "  -r, --mirror             recreate ...", long-only options aligned with
// the long names of the others.
std::string OptionLines(std::span<const OptionRow> table) {
    // The column where the help text starts, also used to indent its further lines.
    constexpr std::size_t kHelpColumn = 27;
    std::string out;
    for (const OptionRow& row : table) {
        std::string left = "  ";
        // A short name has to stand first in its row to be shown. It takes four characters with
        // its comma and space, the same as the blanks in the other branch.
        if (!row.names.starts_with("--")) {
            left += std::string(row.names.substr(0, row.names.find(','))) + ", ";
        } else {
            left += "    ";
        }
        const auto longs = LongNames(row.names);
        // Only the first long name is shown. Each row must have one, since front() on an empty
        // vector is undefined.
        left += std::string(longs.front());
        if (!row.valueName.empty()) left += " " + std::string(row.valueName);
        // "  -r, --mirror" has 14 characters and is padded to 27. A left part of 30 grows to 31,
        // so at least one space stays before the help text.
        left.resize(std::max(left.size() + 1, kHelpColumn), ' ');
        std::string_view help = row.help;
        // Help text "a\nb" gives two lines, the second indented by blanks alone. A row with an
        // empty help text prints nothing, not even its names.
        for (bool first = true; !help.empty(); first = false) {
            const auto newline = help.find('\n');
            out += (first ? left : std::string(kHelpColumn, ' ')) + std::string(help.substr(0, newline)) + "\n";
            help = newline == std::string_view::npos ? std::string_view{} : help.substr(newline + 1);
        }
    }
    return out;
}

} // namespace

std::variant<CommandLine, UsageError> ParseCommandLine(std::span<const std::string_view> args) {
    if (!args.empty() && args[0] == "decode") return ParseDecode(args.subspan(1));
    if (!args.empty() && args[0] == "scan") return ParseScan(args.subspan(1));
    if (!args.empty() && args[0] == "verify") return ParseVerify(args.subspan(1));
    if (!args.empty() && args[0] == "list") return ParseList(args.subspan(1));
    return ParseConvert(args);
}

std::string ConvertUsage() {
    return "Usage: corvane2wav [options] SOURCE TARGET\n"
           "       corvane2wav decode --codec g729a|g7231 INPUT OUTPUT.wav\n"
           "       corvane2wav scan [options] SOURCE\n"
           "       corvane2wav verify [options] MANIFEST...\n"
           "       corvane2wav watch [options] SOURCE TARGET\n"
           "       corvane2wav list [options] SOURCE [TARGET]\n"
           "\n"
           "Converts call recordings (RIFF/WAVE with G.729A or G.723.1 speech, one or two\n"
           "channels; with -a also WAV files in other encodings) into standard WAV files.\n"
           "SOURCE is a folder, walked with all its sub-folders, or one recording. TARGET\n"
           "is the output folder (created when missing; not SOURCE itself) or, for a\n"
           "single recording, the output file, whose extension (.wav, .flac, .opus,\n"
           ".mp3) chooses the format when -f is not given. Every file whose extension\n"
           "contains \"wav\" is a candidate; outputs keep the source's name (with\n"
           "--format flac, opus or mp3, its extension becomes .flac, .opus or .mp3).\n"
           "\n"
           "Options (short flags may be bundled: -rm; values may be attached: -j2, -ealaw):\n" +
           OptionLines(kConvertOptions) +
           "\n"
           "Exit status:\n"
           "  0  every candidate converted or up to date (files that are not recordings,\n"
           "     excluded or not settled are passed over)\n"
           "  1  a file was not done (reading or writing failed, a recording changed, two\n"
           "     recordings clash over one output), a folder could not be listed, the run\n"
           "     was stopped or the report could not be written\n"
           "  2  bad usage, SOURCE unreadable, SOURCE and TARGET the same folder\n"
           "  3  every failure is a damaged recording: it fails the same way on every run\n"
           "     until the file changes\n"
           "A dry run (-n) ends with the status the run would have. The first Ctrl-C (or\n"
           "SIGTERM) lets the files under way finish and starts no new one; a second one\n"
           "aborts.\n"
           "See 'corvane2wav decode --help' for the decode command,\n"
           "'corvane2wav scan --help' for the inventory of an archive and\n"
           "'corvane2wav verify --help' for checking a run's manifest and\n"
           "'corvane2wav list --help' for the files a run takes.\n";
}

std::string ListUsage() {
    return "Usage: corvane2wav list [options] SOURCE [TARGET]\n"
           "\n"
           "Prints the files a run over the folder SOURCE takes, exactly as it takes them\n"
           "(the same walk, its rules and its order), one path relative to SOURCE a line:\n"
           "a list for --files-from, to split or to hand to many tasks. With TARGET, a\n"
           "TARGET inside SOURCE is passed over, as a run into it does. Only folders are\n"
           "read.\n"
           "\n"
           "Options:\n" +
           OptionLines(kListOptions) +
           "\n"
           "Exit status: 0 listed, 1 a folder could not be listed, the listing was\n"
           "stopped or could not be written, 2 bad usage or SOURCE unreadable.\n";
}

std::string VerifyUsage() {
    return "Usage: corvane2wav verify [options] MANIFEST...\n"
           "\n"
           "Reads again every recording and output that the manifests (written by a run\n"
           "with --manifest) name, and tells for each recording whether it and its\n"
           "outputs are as the run recorded them: ok, changed (source, output or both)\n"
           "or missing (source or output). Sizes and SHA-256 are compared; for\n"
           "recordings the run found up to date, sizes and modification times. Each file\n"
           "is read once, several at a time; nothing is written.\n"
           "\n"
           "Options:\n" +
           OptionLines(kVerifyOptions) +
           "\n"
           "Exit status: 0 everything as recorded, 1 at least one recording or output\n"
           "changed or missing, or the check was stopped, 2 bad usage or a manifest that\n"
           "cannot be read.\n";
}

// The codec names are written out here and compared in ParseDecode; a new codec has to be added in
// both places.
std::string DecodeUsage() {
    return "Usage: corvane2wav decode --codec g729a|g7231 INPUT OUTPUT.wav\n"
           "\n"
           "Decodes a headerless stream of packed frames (10-byte G.729A frames or 20-byte\n"
           "G.723.1 slots) into a 16-bit mono 8000 Hz WAV file. A trailing part of a frame\n"
           "is ignored. OUTPUT must not be INPUT.\n"
           "\n"
           "Options:\n" +
           OptionLines(kDecodeOptions) +
           "\n"
           "Exit status: 0 decoded, 1 the output could not be written, 2 bad usage or INPUT\n"
           "unreadable.\n";
}

// The three exit statuses described at the end are those RunScan returns, so a change there has to
// be carried over to this text.
std::string ScanUsage() {
    return "Usage: corvane2wav scan [options] SOURCE\n"
           "\n"
           "Lists what a run over SOURCE would find, and writes nothing: the files a run\n"
           "takes (the same walk, in the same order), each one's codec, channels,\n"
           "duration and state (whole, incomplete, never-completed, damaged or\n"
           "not-a-recording), and a summary: hours per codec and channel count, files\n"
           "per state, the largest, oldest and newest recordings and the size of the\n"
           "outputs in each format (WAV exact, FLAC, Opus and MP3 estimated from\n"
           "measured bytes per second). Each file is opened once and only its header is\n"
           "read.\n"
           "\n"
           "Options:\n" +
           OptionLines(kScanOptions) +
           "\n"
           "Exit status: 0 scanned, 1 the scan was stopped, a folder could not be listed\n"
           "or the report could not be written, 2 bad usage or SOURCE unreadable.\n";
}

} // namespace corvane::cli
