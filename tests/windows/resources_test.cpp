// The Windows programs carry their resources: the application manifest that
// the system starts them with, the icon in every size, the version record.
// Read from the built .exe files as the system reads them.
#define UNICODE  // RT_MANIFEST and the other resource types as wide names
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/resources.h"
#include "windows_programs.h"  // kPrograms, kIconSizes, kVersion: written by CMake

// Failure messages name the program.
void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

namespace {

std::wstring Wide(std::string_view text) {
    if (text.empty()) return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                             static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                          wide.data(), length);
    return wide;
}

std::wstring PathOf(const Program& program) {
    return std::filesystem::absolute(program.path).make_preferred().wstring();
}

struct ModuleCloser {
    void operator()(HMODULE module) const { ::FreeLibrary(module); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleCloser>;

Module LoadAsData(const Program& program) {
    return Module(::LoadLibraryExW(PathOf(program).c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

// The bytes of resource (type, id), empty when there is none.
std::string_view ResourceBytes(HMODULE module, const wchar_t* type, int id) {
    HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return {};
    HGLOBAL loaded = ::LoadResource(module, found);
    if (loaded == nullptr) return {};
    return {static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(module, found)};
}

std::uint16_t Read16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::string NameOf(const testing::TestParamInfo<Program>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

class Resources : public testing::TestWithParam<Program> {
  protected:
    void SetUp() override {
        module_ = LoadAsData(GetParam());
        ASSERT_NE(module_, nullptr) << "cannot open " << GetParam().path << " as data, error " << ::GetLastError();
    }
    HMODULE module() const { return module_.get(); }

  private:
    Module module_;
};

// What each program's manifest must and must not say. The dialog names no
// supported system versions: the folder picker is chosen by the version the
// system reports, which such a program sees as 6.
TEST_P(Resources, ManifestIsTheOneTheSystemStartsTheProgramWith) {
    const std::string_view manifest = ResourceBytes(module(), RT_MANIFEST, 1);
    ASSERT_FALSE(manifest.empty()) << "no RT_MANIFEST 1";
    const std::string text(manifest);

    struct Clause {
        const char* text;
        bool gui;  // wanted in the dialog's manifest
        bool cli;  // wanted in the command line's manifest
    };
    constexpr Clause kClauses[] = {
        {R"(level="asInvoker")", true, true},
        {R"(uiAccess="false")", true, true},
        {R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")", true, false},
        {R"(publicKeyToken="6595b64144ccf1df")", true, false},
        {">PerMonitorV2,PerMonitor</dpiAwareness>", true, false},
        {">true/pm</dpiAware>", true, false},
        {">true</longPathAware>", false, true},
        {"<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>", false, true},  // Windows 10 and 11
        {"supportedOS", false, true},
        {"activeCodePage", false, false},
    };
    // Without its comments, the layout collapsed so that the table need not
    // follow line breaks.
    std::string bare = text;
    for (std::size_t open = bare.find("<!--"); open != std::string::npos; open = bare.find("<!--", open)) {
        const std::size_t close = bare.find("-->", open);
        ASSERT_NE(close, std::string::npos) << "a comment without its end";
        bare.erase(open, close + 3 - open);
    }
    std::string flat;
    for (char c : bare) {
        if (c == '\n' || c == '\r') c = ' ';
        if (c == ' ' && !flat.empty() && flat.back() == ' ') continue;
        flat += c;
    }
    for (const Clause& clause : kClauses) {
        const bool wanted = GetParam().gui ? clause.gui : clause.cli;
        EXPECT_EQ(flat.find(clause.text) != std::string::npos, wanted)
            << (wanted ? "missing: " : "must not be there: ") << clause.text;
    }

    // The system parses it when the program starts (a malformed manifest
    // keeps the program from starting at all); an activation context from the
    // resource is that parse.
    const std::wstring path = PathOf(GetParam());
    ACTCTXW context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = path.c_str();
    context.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE handle = ::CreateActCtxW(&context);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << "the manifest does not parse, error " << ::GetLastError();
    if (handle != INVALID_HANDLE_VALUE) ::ReleaseActCtx(handle);
}

// The icon group lists every size once, and each image decodes to a picture
// of its size the right way up: the tile's top is a lighter blue than its
// bottom, the corners are transparent.
TEST_P(Resources, IconHoldsEverySizeTheRightWayUp) {
    const std::string_view group = ResourceBytes(module(), RT_GROUP_ICON, corvane::app::kAppIconId);
    ASSERT_GE(group.size(), 6U) << "no RT_GROUP_ICON " << corvane::app::kAppIconId;
    const std::size_t count = Read16(group, 4);
    ASSERT_EQ(group.size(), 6 + 14 * count);

    std::vector<int> sizes;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view entry = group.substr(6 + 14 * i, 14);
        const int width = static_cast<unsigned char>(entry[0]) == 0 ? 256 : static_cast<unsigned char>(entry[0]);
        const int height = static_cast<unsigned char>(entry[1]) == 0 ? 256 : static_cast<unsigned char>(entry[1]);
        SCOPED_TRACE(testing::Message() << width << " by " << height);
        EXPECT_EQ(width, height);
        EXPECT_EQ(Read16(entry, 6), 32) << "bits per pixel";
        sizes.push_back(width);

        std::string_view image = ResourceBytes(module(), RT_ICON, Read16(entry, 12));
        ASSERT_FALSE(image.empty());
        HICON icon = ::CreateIconFromResourceEx(
            reinterpret_cast<PBYTE>(const_cast<char*>(image.data())), static_cast<DWORD>(image.size()), TRUE,
            0x00030000, width, width, LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr) << "the image does not decode";
        ICONINFO info{};
        ASSERT_TRUE(::GetIconInfo(icon, &info));
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = width;
        format.bmiHeader.biHeight = -width;  // top row first
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(width));
        HDC screen = ::GetDC(nullptr);
        const int rows = ::GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(width), pixels.data(), &format,
                                     DIB_RGB_COLORS);
        ::ReleaseDC(nullptr, screen);
        BITMAP bitmap{};
        ::GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
        ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
        ::DestroyIcon(icon);
        EXPECT_EQ(bitmap.bmWidth, width);
        EXPECT_EQ(bitmap.bmHeight, width);
        ASSERT_EQ(rows, width);

        const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; };
        const auto alpha = [](std::uint32_t p) { return p >> 24; };
        const auto blue = [](std::uint32_t p) { return p & 0xFF; };
        EXPECT_EQ(alpha(at(0, 0)), 0U) << "corner";
        EXPECT_EQ(alpha(at(width - 1, width - 1)), 0U) << "corner";
        // Down the middle of the tile, between the wave's bars: a tenth of the
        // way from the top, and a tenth from the bottom.
        const int x = width * 84 / 256;
        const std::uint32_t top = at(x, width * 26 / 256);
        const std::uint32_t bottom = at(x, width * 230 / 256);
        EXPECT_EQ(alpha(top), 255U);
        EXPECT_EQ(alpha(bottom), 255U);
        EXPECT_GT(blue(top), blue(bottom) + 40) << "the picture is upside down";
    }
    EXPECT_EQ(sizes, std::vector<int>(std::begin(kIconSizes), std::end(kIconSizes)));
}

// The version record: Chinese (PRC) with the Unicode code page, the
// project's version as numbers and as text, the program's file name, its
// description in Chinese.
TEST_P(Resources, VersionRecordNamesTheProgramAndItsVersion) {
    EXPECT_NE(::FindResourceExW(module(), RT_VERSION, MAKEINTRESOURCEW(1),
                                MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED)),
              nullptr)
        << "no Chinese (PRC) RT_VERSION 1";

    const std::wstring path = PathOf(GetParam());
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0U) << "no version record";
    std::vector<char> record(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, record.data()));

    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(record.data(), L"\\", &value, &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    const unsigned numbers[4] = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                                 HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
    std::string dotted = std::to_string(numbers[0]);
    for (int i = 1; i < 4; ++i) dotted += '.' + std::to_string(numbers[i]);
    EXPECT_EQ(dotted, kVersion);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    ASSERT_TRUE(::VerQueryValueW(record.data(), L"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4U);
    EXPECT_EQ(static_cast<const WORD*>(value)[0], 0x0804);
    EXPECT_EQ(static_cast<const WORD*>(value)[1], 1200);

    const struct {
        const wchar_t* name;
        std::wstring expected;
    } kStrings[] = {
        {L"FileDescription", Wide(GetParam().description)},
        {L"FileVersion", Wide(kVersion)},
        {L"ProductVersion", Wide(kVersion)},
        {L"ProductName", L"Corvane2Wav"},
        {L"OriginalFilename", Wide(std::filesystem::path(GetParam().path).filename().string())},
    };
    for (const auto& string : kStrings) {
        std::wstring query = L"\\StringFileInfo\\080404b0\\";
        query += string.name;
        value = nullptr;
        EXPECT_TRUE(::VerQueryValueW(record.data(), query.c_str(), &value, &length));
        const std::wstring text = value != nullptr ? static_cast<const wchar_t*>(value) : L"";
        EXPECT_TRUE(text == string.expected) << "wrong " << std::filesystem::path(string.name).string();
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Resources, testing::ValuesIn(kPrograms), NameOf);

} // namespace
