#include "batch/exclude_rules.h"

#include <istream>
#include <system_error>

#include "batch/path_glob.h"
#include "platform/path.h"

namespace corvane::batch {

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr bool kFoldCase = true;
#else
constexpr bool kFoldCase = false;
#endif

// A path's text with '/' between its folders, as the rules are written.
std::string SlashText(const fs::path& path) {
    std::string text = platform::PathToUtf8(path);
    if constexpr (fs::path::preferred_separator == '\\') {
        for (char& c : text) {
            if (c == '\\') c = '/';
        }
    }
    return text;
}

std::string Folded(std::string text) {
    if constexpr (kFoldCase) {
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool IsGlob(std::string_view text) { return text.find_first_of("*?[\\") != std::string_view::npos; }

std::string WithoutTrailingSlashes(std::string text) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

} // namespace

ExcludeRules::ExcludeRules(const fs::path& source) {
    if (source.empty()) return;
    source_ = Folded(WithoutTrailingSlashes(SlashText(source.lexically_normal())));
    std::error_code error;
    const fs::path absolute = fs::absolute(source, error);
    if (!error) sourceAbsolute_ = Folded(WithoutTrailingSlashes(SlashText(absolute.lexically_normal())));
}

void ExcludeRules::Add(std::string_view given) {
    std::string rule(given);
    if constexpr (kFoldCase) {
        for (char& c : rule) {
            if (c == '\\') c = '/';
        }
    }
    rule = Folded(std::move(rule));
    bool anchored = false;
    // A path inside SOURCE, as a report names it.
    for (const std::string* prefix : {&source_, &sourceAbsolute_}) {
        if (prefix->empty() || *prefix == ".") continue;
        const bool root = prefix->back() == '/';
        if (rule.size() > prefix->size() && rule.starts_with(*prefix) && (root || rule[prefix->size()] == '/')) {
            rule.erase(0, prefix->size());
            anchored = true;
            break;
        }
    }
    while (rule.starts_with("./")) {
        rule.erase(0, 2);
        anchored = true;
    }
    while (rule.starts_with('/')) {
        rule.erase(0, 1);
        anchored = true;
    }
    const bool folderOnly = rule.ends_with('/');
    while (rule.ends_with('/')) rule.pop_back();
    if (rule.empty()) return;
    if (rule.find('/') != std::string::npos) anchored = true;
    const std::uint8_t scope = anchored ? (folderOnly ? kPathFolder : kPath) : (folderOnly ? kNameFolder : kName);
    literals_[rule] |= scope;
    if (IsGlob(rule)) globs_.push_back({std::move(rule), scope});
}

bool ExcludeRules::AddLines(std::istream& lines) {
    std::string line;
    for (bool first = true; std::getline(lines, line); first = false) {
        if (first && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.starts_with('#')) continue;
        Add(line);
    }
    return !lines.bad();
}

bool ExcludeRules::Matches(std::string_view text, bool name, bool folder) const {
    const std::uint8_t wanted = name ? (folder ? kName | kNameFolder : kName)
                                     : (folder ? kPath | kPathFolder : kPath);
    if (const auto it = literals_.find(text); it != literals_.end() && (it->second & wanted) != 0) return true;
    for (const Glob& glob : globs_) {
        if ((glob.scope & wanted) != 0 && GlobMatches(glob.glob, text, kFoldCase)) return true;
    }
    return false;
}

bool ExcludeRules::Excludes(const fs::path& relative, bool folder) const {
    if (Empty()) return false;
    return ExcludesText(SlashText(relative), folder);
}

bool ExcludeRules::ExcludesText(std::string_view given, bool folder) const {
    if (Empty()) return false;
    const std::string path = Folded(std::string(given));
    // The path of each folder on the way, then the file's own.
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        const bool last = slash == std::string::npos;
        const bool isFolder = !last || folder;
        const std::string_view name = std::string_view(path).substr(start, last ? std::string::npos : slash - start);
        const std::string_view upTo = std::string_view(path).substr(0, last ? std::string::npos : slash);
        if (Matches(name, true, isFolder) || Matches(upTo, false, isFolder)) return true;
        if (last) return false;
        start = slash + 1;
    }
}

} // namespace corvane::batch
