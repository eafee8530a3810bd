// Fuzz target: tables read back by qel dump. A table built from lists taken from the input, that
// table with one byte changed, and the input itself as a table: dump refuses exactly the tables
// no lists build, and the settings it gives for any other compile back to the same bytes.
#include "control/go.h"
#include "control/job.h"
#include "control/messages.h"
#include "platform/memory/memory_files.h"
#include "qel/table_dump.h"
#include "settings/number.h"
#include "support/settings_check_memory.h"
#include "table/table_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace qel;

constexpr std::size_t VALUES = SECTION1_LENGTH + SECTION2_LENGTH + SECTION3_LENGTH;

void require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

Cell& value_at(ParameterSet& lists, std::size_t index)
{
    if (index < SECTION1_LENGTH)
        return lists.SECTION1[index];
    index -= SECTION1_LENGTH;
    return index < SECTION2_LENGTH ? lists.SECTION2[index] : lists.SECTION3[index - SECTION2_LENGTH];
}

std::string bytes_of(const QelTable& table) { return { table.begin(), table.end() }; }

std::string built_from(const ParameterSet& lists)
{
    QelTable table {};
    BUILD_TABLE(lists, table);
    return bytes_of(table);
}

// Where each value lands in the table, found by building tables with one value changed at a time,
// so that this target's idea of a buildable table owes nothing to the tool's own layout.
struct Layout {
    std::string fixed;                                      // the table of all-zero lists
    std::array<std::vector<std::size_t>, VALUES> places {}; // the bytes each value fills
};

const Layout& layout()
{
    static const Layout found = [] {
        Layout layout;
        ParameterSet lists {};
        layout.fixed = built_from(lists);
        for (std::size_t value = 0; value < VALUES; ++value) {
            value_at(lists, value) = 1;
            const std::string table = built_from(lists);
            value_at(lists, value) = 0;
            for (std::size_t offset = 0; offset < table.size(); ++offset)
                if (table[offset] != layout.fixed[offset])
                    layout.places[value].push_back(offset);
        }
        return layout;
    }();
    return found;
}

// True when some lists build exactly these bytes: every value's places agree, and every byte no
// value fills is as in every table.
bool buildable(std::string_view bytes)
{
    const Layout& known = layout();
    if (bytes.size() != known.fixed.size())
        return false;
    std::string rebuilt = known.fixed;
    for (const std::vector<std::size_t>& places : known.places)
        for (const std::size_t offset : places)
            rebuilt[offset] = bytes[places.front()];
    return rebuilt == bytes;
}

// The table the job writes for the settings, or nothing when it fails.
std::optional<std::string> compile(std::string_view settings)
{
    MemoryFiles files;
    files.put(std::string(SETTINGS_FILE_NAME), settings);
    MemoryConsole console;
    Job job(files, console);
    NUMBER_BASE = 10;
    SIGNON(job);
    if (GO(job) != Outcome::Updated)
        return std::nullopt;
    return files.content(std::string(TABLE_FILE_NAME));
}

// What dump does with the bytes as a table: refuse those no lists build, and for the others give
// settings that the job compiles to the same bytes and that qel check finds nothing in.
void require_dump_round_trip(std::string_view bytes)
{
    const std::optional<tool::TableProblem> problem = tool::find_table_problem(bytes);
    require(problem.has_value() != buildable(bytes), "dump refuses exactly the tables no lists build");
    if (problem) {
        require(problem->offset <= bytes.size() && !problem->name.empty(), "a refusal names a byte of the table");
        return;
    }
    QelTable table;
    std::copy(bytes.begin(), bytes.end(), table.begin());
    const std::string settings = tool::dump_settings(table);
    require(compile(settings) == std::string(bytes), "the dumped settings compile back to the same table");
    require(tool::check_settings("dump", settings).diagnostics.empty(), "qel check finds nothing in a dump");
}

// 47 values from the input, two bytes each, low byte first; missing bytes are 0.
ParameterSet lists_from(std::string_view input)
{
    ParameterSet lists {};
    for (std::size_t value = 0; value < VALUES; ++value) {
        const std::size_t at = 2 * value;
        const auto low = at < input.size() ? static_cast<std::uint8_t>(input[at]) : 0u;
        const auto high = at + 1 < input.size() ? static_cast<std::uint8_t>(input[at + 1]) : 0u;
        value_at(lists, value) = static_cast<Cell>(static_cast<std::uint16_t>(low | high << 8));
    }
    return lists;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string table = built_from(lists_from(input));
    require(buildable(table), "every table byte is fixed or the low byte of one value");
    require_dump_round_trip(table);

    // The two bytes after the values change one byte of the table: often a table no lists build,
    // sometimes another one they do.
    if (size >= 2 * VALUES + 2) {
        std::string changed = table;
        changed[static_cast<std::uint8_t>(input[2 * VALUES]) % changed.size()] = input[2 * VALUES + 1];
        require_dump_round_trip(changed);
    }
    require_dump_round_trip(input);
    return 0;
}
