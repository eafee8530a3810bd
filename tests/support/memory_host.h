// What the unit tests share: settings files written as lines, the in-memory host with a job on it,
// and the exact console bytes of every message.
#pragma once

#include "control/job.h"
#include "control/messages.h"
#include "control/start.h"
#include "platform/memory/memory_files.h"
#include "platform/memory/memory_system.h"
#include "table/table_writer.h"

#include <fstream>
#include <initializer_list>
#include <iterator>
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

// The shipped example settings file, examples/QELSET.DAT; empty when it cannot be read.
inline std::string example_settings()
{
    std::ifstream file(QEL_SOURCE_DIR "/examples/QELSET.DAT", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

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

// The table the example settings file compiles to.
inline std::string example_table()
{
    static const unsigned char bytes[] = {
        0x02, 0x00, 0x70, 0x02, 0x00, 0x70, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x00, 0x0c, 0x50, //
        0x00, 0x0c, 0x50, 0x00, 0x0c, 0x50, 0x00, 0x0c, 0x50, 0x04, 0x0c, 0x60, 0x04, 0x0c, 0x60, //
        0x00, 0x13, 0x40, 0x00, 0x13, 0x40, 0x0b, 0x0c, 0x10, 0x0b, 0x0c, 0x10, 0x00, 0x13, 0x40, //
        0x0a, 0x00, 0x70, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, //
        0x04, 0x00, 0x60, 0x04, 0x00, 0x60, 0x04, 0x00, 0x60, 0x04, 0x00, 0x60, 0x04, 0x18, 0x60, //
        0x04, 0x18, 0x60, 0x09, 0x0c, 0x20, 0x09, 0x0c, 0x20, 0x00, 0x18, 0x40, 0x00, 0x18, 0x40, //
        0x00, 0x18, 0x40, 0x00, 0x18, 0x40, 0x0b, 0x00, 0x10, 0x0b, 0x00, 0x10, 0x0b, 0x00, 0x10, //
        0x06, 0x00, 0x30, 0x07, 0x0c, 0x30, 0x07, 0x0c, 0x30, 0x07, 0x0c, 0x30, 0x07, 0x0c, 0x30, //
        0x05, 0x0c, 0x70, 0x05, 0x0c, 0x70, 0x07, 0x18, 0x20, 0x07, 0x18, 0x20, 0x00, 0x0c, 0x50, //
        0x00, 0x0c, 0x50, 0x00, 0x18, 0x40, 0x00, 0x18, 0x40, 0x07, 0x00, 0x20, 0x07, 0x00, 0x20, //
        0x07, 0x00, 0x20, 0x07, 0x00, 0x20, 0x09, 0x00, 0x00, 0x09, 0x00, 0x00, 0x09, 0x00, 0x00, //
        0x09, 0x00, 0x00, 0x00, 0x24, 0x10, 0x00, 0x24, 0x10, 0x07, 0x24, 0x70, 0x07, 0x24, 0x70, //
        0x05, 0x00, 0x7f, 0x05, 0x00, 0x7f, 0x05, 0x00, 0x7f, 0x05, 0x00, 0x7f, 0x00, 0x30, 0x40, //
    };
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The exact console bytes of a run: the banner, then the message as its last words.
inline std::string run_output(std::string_view message)
{
    const std::string crlf(CRLF);
    return crlf + crlf + std::string(BANNER) + crlf + crlf + std::string(message) + crlf + crlf;
}

// One run of the program on the in-memory host.
struct MemoryHost {
    MemoryFiles files;
    MemoryConsole console;
    MemoryEnding ending;
    MemorySystem system { ending };
    Job job;
    Program program { job, system, ending };

    explicit MemoryHost(SettingsObserver* observer = nullptr)
        : job { files, console, observer }
    {
    }

    void put_settings(std::string_view text) { files.put(std::string(SETTINGS_FILE_NAME), text); }
    std::string table_file() const { return files.content(std::string(TABLE_FILE_NAME)); }
    bool has_table_file() const { return files.exists(std::string(TABLE_FILE_NAME)); }

    // Start-up, banner and the whole job, up to the one ending.
    void run()
    {
        ending.run([this] { START_PROGRAM(program); });
    }
};

} // namespace qel::test
