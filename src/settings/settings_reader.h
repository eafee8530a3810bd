// The settings file reader: three sections of 5, 21 and 21 values, each opened by a negative number.
#pragma once

#include "platform/file_services.h"
#include "settings/line_reader.h"
#include "settings/observer.h"
#include "table/parameter_set.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace qel {

// The reader's state for one run. READ_FAILED is set when a needed line cannot be had and is
// never cleared; the file position is the only cursor.
struct SettingsReader {
    FileServices& files;
    int SETTINGS_HANDLE = 0;
    SettingsObserver* observer = nullptr;
    Cell READ_FAILED = FALSE_FLAG;
    // Whether the host may lend the bytes it holds, so that lines are judged a block at a time
    // (with an observer, the quiet lines it does not hear); cleared once the host says it holds
    // none of its own.
    bool passes_blocks = true;

    // Bookkeeping for the observer: which line comes next, where, and what is being read. The
    // line count and offset are kept only while there is an observer.
    std::uint32_t next_line_number = 1;
    std::uint64_t next_offset = 0;
    int section = 1;
    bool in_values = false;
    int values_found = 0; // values of the current section stored so far
};

// The result of a section reader. MarkerNotFound means the run must end with the failure report.
enum class SectionRead { Read, MarkerNotFound };

std::optional<std::string_view> GET_LINE(SettingsReader& reader, LineBuffer& line);

SectionRead READ_SECTION1(SettingsReader& reader, ParameterSet& lists);
SectionRead READ_SECTION2(SettingsReader& reader, ParameterSet& lists);
SectionRead READ_SECTION3(SettingsReader& reader, ParameterSet& lists);

} // namespace qel
