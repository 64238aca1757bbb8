#include "batch/exclude_rules.h"
#include "batch/path_glob.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace corvane::batch {
namespace {

TEST(PathGlob, MatchesAsRsyncAndGitUsersWriteThem) {
    struct Case {
        const char* glob;
        const char* path;
        bool matches;
    };
    const Case cases[] = {
        {"*.wav", "call.wav", true},
        {"*.wav", "call.WAV", false},
        {"*.wav", "a/call.wav", false}, // '*' stays within one name
        {"call-????.wav", "call-0001.wav", true},
        {"call-????.wav", "call-001.wav", false},
        {"?", "/", false},
        {"a?b", "a/b", false},
        {"[abc]x", "bx", true},
        {"[abc]x", "dx", false},
        {"[a-c]x", "cx", true},
        {"[!a-c]x", "dx", true},
        {"[^a-c]x", "ax", false},
        {"[]]x", "]x", true},        // ']' first is one of the set
        {"[a-]x", "-x", true},       // '-' last is itself
        {"a[/]b", "a/b", false},     // no set matches '/'
        {"[ab", "[ab", true},        // an unclosed '[' is itself
        {"\\*.wav", "*.wav", true},  // a backslash takes the next byte as it is
        {"\\*.wav", "x.wav", false},
        {"**/x.wav", "x.wav", true}, // no folder at all
        {"**/x.wav", "a/b/x.wav", true},
        {"a/**", "a/b/c.wav", true},
        {"a/**", "a", false}, // what lies below a, not a itself
        {"a/**/b", "a/b", true},
        {"a/**/b", "a/x/y/b", true},
        {"a/**/b", "a/x/y/c", false},
        {"**", "a/b/c", true},
        {"a**b", "axxb", true},  // not a whole part: a '*'
        {"a**b", "ax/xb", false},
        {"2025/*/bad-*.wav", "2025/agent-1/bad-0001.wav", true},
        {"2025/*/bad-*.wav", "2025/agent-1/sub/bad-0001.wav", false},
        {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false}, // no runaway backtracking
        {"caf\xC3\xA9*", "caf\xC3\xA9.wav", true},
        {"\xFF?.wav", "\xFF\xFE.wav", true}, // bytes, UTF-8 or not
    };
    for (const Case& c : cases) EXPECT_EQ(GlobMatches(c.glob, c.path), c.matches) << c.glob << " ~ " << c.path;
    EXPECT_TRUE(GlobMatches("*.WAV", "call.wav", true)) << "folded case";
    EXPECT_TRUE(GlobMatches("[A-C]x", "bx", true)) << "folded case in a set";
    EXPECT_FALSE(GlobMatches("*.WAV", "call.wav", false));
}

TEST(ExcludeRules, ExcludeFilesByNameByPathAndByTheirFolders) {
    struct Case {
        std::vector<const char*> rules;
        const char* path; // below SOURCE
        bool excluded;
    };
    const Case cases[] = {
        {{"bad.wav"}, "bad.wav", true},
        {{"bad.wav"}, "2025/x/bad.wav", true},              // a name at any depth
        {{"*.part.wav"}, "2025/x/call.part.wav", true},
        {{"x/bad.wav"}, "2025/x/bad.wav", false},           // with a '/', from SOURCE
        {{"2025/x/bad.wav"}, "2025/x/bad.wav", true},
        {{"/bad.wav"}, "bad.wav", true},                    // a leading '/' is SOURCE
        {{"/bad.wav"}, "sub/bad.wav", false},
        {{"./2025/x/bad.wav"}, "2025/x/bad.wav", true},
        {{"tmp"}, "2025/tmp/call.wav", true},               // a folder takes what is in it
        {{"tmp/"}, "2025/tmp/call.wav", true},
        {{"tmp/"}, "2025/tmp", false},                      // a file named tmp is no folder
        {{"call.wav/"}, "call.wav", false},
        {{"2025/**"}, "2025/a/b/c.wav", true},
        {{"2025/**"}, "2026/a.wav", false},
        {{"**/incoming/**"}, "2025/incoming/x.wav", true},
        {{"[x].wav"}, "[x].wav", true},                     // a name with glob bytes, as it is
        {{"[x].wav"}, "x.wav", true},                       // and as the glob it also is
        {{"/archive/2025/bad.wav"}, "2025/bad.wav", true},  // a report's path with SOURCE /archive
        {{"/archive/"}, "2025/bad.wav", false},             // SOURCE itself is no rule
        {{"/archived/2025/bad.wav"}, "2025/bad.wav", false},
        {{"archive/2025/bad.wav"}, "2025/bad.wav", false},
        {{"a.wav", "b.wav"}, "b.wav", true},
        {{}, "a.wav", false},
    };
    for (const Case& c : cases) {
        ExcludeRules rules("/archive");
        std::string shown;
        for (const char* rule : c.rules) {
            rules.Add(rule);
            shown += std::string(rule) + " ";
        }
        EXPECT_EQ(rules.ExcludesText(c.path), c.excluded) << shown << "~ " << c.path;
    }
    ExcludeRules relative("archive/");
    relative.Add("archive/2025/bad.wav");
    EXPECT_TRUE(relative.ExcludesText("2025/bad.wav")) << "SOURCE as it was given";
    ExcludeRules folders("/archive");
    folders.Add("tmp/");
    EXPECT_TRUE(folders.ExcludesText("2025/tmp", true)) << "a folder";
}

// A list as scripts write it: a byte-order mark, CR line ends, comments
// and empty lines.
TEST(ExcludeRules, ListsToleratePlatformLineEndsAndAByteOrderMark) {
    ExcludeRules rules("/archive");
    std::istringstream list("\xEF\xBB\xBF/archive/2025/bad.wav\r\n\r\n# last night's damaged files\r\n*.tmp.wav\r\n"
                            "2026/broken one.wav");
    ASSERT_TRUE(rules.AddLines(list));
    for (const char* path : {"2025/bad.wav", "x/y.tmp.wav", "2026/broken one.wav"}) {
        EXPECT_TRUE(rules.ExcludesText(path)) << path;
    }
    for (const char* path : {"2025/good.wav", "# last night's damaged files", "2025/bad.wav\r"}) {
        EXPECT_FALSE(rules.ExcludesText(path)) << path;
    }
}

} // namespace
} // namespace corvane::batch
