// Settings files for the tests: lines joined by CR LF, files of three sections made of lists of
// value lines, and the shipped example read from examples/QELSET.DAT.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qel::test {

constexpr std::string_view CRLF = "\r\n";

// Each line followed by CR LF.
inline std::string crlf_lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += CRLF;
    }
    return text;
}

inline std::string crlf_lines(std::initializer_list<std::string_view> lines)
{
    return crlf_lines(std::vector<std::string>(lines.begin(), lines.end()));
}

// The three sections as lists of value lines, each section opened by the marker -1.
struct SettingsLines {
    std::vector<std::string> section1;
    std::vector<std::string> section2;
    std::vector<std::string> section3;

    std::vector<std::string> lines() const
    {
        std::vector<std::string> all;
        for (const auto* section : { &section1, &section2, &section3 }) {
            all.push_back("-1");
            all.insert(all.end(), section->begin(), section->end());
        }
        return all;
    }
    std::string text() const { return crlf_lines(lines()); }
};

// The 47 numbers of a settings file with every value different: 1..5, 11..31 and 41..61.
inline SettingsLines distinct_settings()
{
    SettingsLines settings;
    for (int k = 0; k < 5; ++k)
        settings.section1.push_back(std::to_string(1 + k));
    for (int k = 0; k < 21; ++k) {
        settings.section2.push_back(std::to_string(11 + k));
        settings.section3.push_back(std::to_string(41 + k));
    }
    return settings;
}

// A file that compiles, with a comment on line 1, markers on lines 2, 8 and 30 and the values
// 1..5, 10..30 and 100..120 between them: 51 lines, so that a diagnostic's line is easy to name.
inline std::vector<std::string> numbered_lines()
{
    std::vector<std::string> lines { "Settings for the test", "-1" };
    for (int value = 1; value <= 5; ++value)
        lines.push_back(std::to_string(value));
    lines.push_back("-1");
    for (int value = 10; value <= 30; ++value)
        lines.push_back(std::to_string(value));
    lines.push_back("-1");
    for (int value = 100; value <= 120; ++value)
        lines.push_back(std::to_string(value));
    return lines;
}

// The shipped example, examples/QELSET.DAT.
std::string example_settings();

} // namespace qel::test
