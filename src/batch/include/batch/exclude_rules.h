// The files a run passes over because the user excluded them (--exclude,
// --exclude-from): globs and paths, matched against each file's path below
// SOURCE.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane::batch {

// Each rule is a glob (batch/path_glob.h) or a path, as rsync and git
// users write them:
// - without a '/' it matches a file's or folder's name at any depth
//   ("*.part.wav", "tmp");
// - with a '/' it matches the path below SOURCE from its start
//   ("2025/bad/**", "/x.wav" is SOURCE's own x.wav);
// - a '/' at its end matches folders only ("incoming/");
// - a path that starts with SOURCE, as given or made absolute, stands for
//   the path below it, so the paths of a report can be excluded as they
//   are ("/archive/2025/bad/x.wav" with SOURCE /archive).
// A file is excluded when its path, or the path of a folder it lies in,
// matches a rule; a rule also matches a path equal to it byte for byte
// (a name with '[' or '*' in it). On Windows '\' separates folders like
// '/' and letters match in either case, as the file system takes them.
class ExcludeRules {
public:
    // `source` is SOURCE as the run is given it.
    explicit ExcludeRules(const std::filesystem::path& source = {});

    void Add(std::string_view rule);
    // One rule a line; a UTF-8 byte-order mark before the first line, a CR
    // before a line's end, empty lines and lines that begin with '#' are
    // no rules. False when the lines cannot be read to their end.
    bool AddLines(std::istream& lines);

    bool Empty() const { return literals_.empty() && globs_.empty(); }

    // Whether the file (or, with `folder`, the folder) at `relative`, a
    // path below SOURCE, is excluded.
    bool Excludes(const std::filesystem::path& relative, bool folder = false) const;
    // The same for a path below SOURCE with its folders separated by '/'.
    bool ExcludesText(std::string_view relative, bool folder = false) const;

private:
    // How a rule matches: from the start of the path or one name at any
    // depth, and files too or only folders.
    enum Scope : std::uint8_t { kPath = 1, kPathFolder = 2, kName = 4, kNameFolder = 8 };

    struct Glob {
        std::string glob;
        std::uint8_t scope;
    };
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    bool Matches(std::string_view text, bool name, bool folder) const;

    std::string source_;         // SOURCE as given, '/'-separated, without a trailing '/'
    std::string sourceAbsolute_; // the same made absolute
    // Rules taken byte for byte, with the scopes they were given in (a
    // glob is one too).
    std::unordered_map<std::string, std::uint8_t, TextHash, std::equal_to<>> literals_;
    std::vector<Glob> globs_;
};

} // namespace corvane::batch
