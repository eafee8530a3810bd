// What qelset.exe and qel.exe tell Windows about themselves: the oldest Windows in their header,
// their manifest, and the version Windows shows in their properties.
#include "windows/windows_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qel::windows::test {

namespace {

// Checks what two built programs say about themselves by reading their files, without running
// them. Each test runs once for each entry of PROGRAMS and takes its file from GetParam(). The
// header is picked out of the raw bytes, the manifest comes from the image loaded as data, and the
// version comes through the system's version functions. Where the first two find nothing they
// return a zeroed header or empty text, so that a check in the test fails instead of the helper.
struct Program {
    const char* name;
    fs::path path;
};

const Program PROGRAMS[] = {
    { "Qelset", built_program(QELSET_PROGRAM) },
    { "Qel", built_program(QEL_PROGRAM) },
};

// Named by its case, in the test list and in failures.
void PrintTo(const Program& value, std::ostream* out) { *out << value.name; }

struct ImageTest : ::testing::TestWithParam<Program> { };

// The optional header of the program's file, read from the file itself.
IMAGE_OPTIONAL_HEADER64 optional_header(const fs::path& program)
{
    const std::string bytes = read_bytes(program);
    // Both structures start zeroed: a file too short for them leaves the magic number or the
    // signature at 0, and the last line then gives an empty header.
    IMAGE_DOS_HEADER dos {};
    IMAGE_NT_HEADERS64 nt {};
    if (bytes.size() >= sizeof dos)
        std::memcpy(&dos, bytes.data(), sizeof dos);
    const auto at = static_cast<std::size_t>(dos.e_lfanew);
    if (dos.e_magic == IMAGE_DOS_SIGNATURE && at + sizeof nt <= bytes.size())
        std::memcpy(&nt, bytes.data() + at, sizeof nt);
    return nt.Signature == IMAGE_NT_SIGNATURE ? nt.OptionalHeader : IMAGE_OPTIONAL_HEADER64 {};
}

std::string manifest_of(const fs::path& program)
{
    // Loaded as a data file, the program runs no code and needs none of its imports; only its
    // resources are reached.
    const HMODULE image = ::LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!image)
        return "";
    std::string text;
    if (const HRSRC found = ::FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        const HGLOBAL loaded = ::LoadResource(image, found);
        // The resource is counted, not null-terminated, so its size goes with it. The copy must
        // come before FreeLibrary, which takes the memory away.
        text.assign(static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(image, found));
    }
    ::FreeLibrary(image);
    return text;
}

TEST_P(ImageTest, TheHeaderNamesVistaTheFirstWindowsWithTheFunctionsItCalls)
{
    const IMAGE_OPTIONAL_HEADER64 header = optional_header(GetParam().path);
    EXPECT_EQ(header.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_CUI);
    EXPECT_EQ(header.MajorSubsystemVersion, 6);
    EXPECT_EQ(header.MinorSubsystemVersion, 0);
    EXPECT_EQ(header.MajorOperatingSystemVersion, 6);
}

TEST_P(ImageTest, TheManifestSaysWhatItRunsOnWithWhichRightsAndLongPaths)
{
    const std::string manifest = manifest_of(GetParam().path);
    // Each fragment has its own EXPECT, so one run names all that are missing. The last starts at
    // ">" to match whatever attributes its opening tag has.
    for (const char* words : {
             "<requestedExecutionLevel level=\"asInvoker\"",
             "<supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>", // Vista, as the header says
             "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>", // 10 and 11
             ">true</longPathAware>",
         })
        EXPECT_NE(manifest.find(words), std::string::npos) << words << "\n" << manifest;
}

TEST_P(ImageTest, TheVersionWindowsShowsIsTheProjectsVersion)
{
    const DWORD size = ::GetFileVersionInfoSizeW(GetParam().path.c_str(), nullptr);
    ASSERT_GT(size, 0u) << "no version resource";
    // VerQueryValueW returns pointers into this block, so it must outlive value and fixed.
    std::string block(size, '\0');
    ASSERT_TRUE(::GetFileVersionInfoW(GetParam().path.c_str(), 0, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", &value, &length));
    EXPECT_EQ(fs::path(static_cast<const wchar_t*>(value)).string(), QEL_PROJECT_VERSION);
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", &value, &length));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    // Each DWORD packs two 16-bit parts, the high one first: 0x00010002 and 0x00030004 give
    // "1.2.3". The fourth part is not compared.
    const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "."
        + std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." + std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, QEL_PROJECT_VERSION);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
}

INSTANTIATE_TEST_SUITE_P(Programs, ImageTest, ::testing::ValuesIn(PROGRAMS),
    [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

} // namespace

} // namespace qel::windows::test
