// The console bytes of each ending, the corpus's outcomes and the shipped example.
#include "support/expected_output.h"

#include "support/scratch.h"
#include "support/settings_files.h"

#include <sstream>
#include <stdexcept>

namespace qel::test {

// Builds the texts and tables that runs are compared with. Console bytes are joined from fixed
// parts, while outcomes are parsed from the corpus: a first line with the message, then
// hexadecimal bytes. example_table reads its table through expected_outcome.
std::string console_bytes(std::string_view message)
{
    std::string bytes;
    for (std::string_view part : { CRLF, CRLF, BANNER_TEXT, CRLF })
        bytes += part;
    if (!message.empty()) {
        for (std::string_view part : { CRLF, message, CRLF, CRLF })
            bytes += part;
    }
    return bytes;
}

std::filesystem::path corpus_folder() { return std::filesystem::path(QEL_SOURCE_DIR) / "tests" / "corpus"; }

Expected expected_outcome(const std::string& name)
{
    std::istringstream text(read_bytes(corpus_folder() / (name + ".expected")));
    Expected expected;
    std::getline(text, expected.message);
    std::string table;
    for (unsigned byte; text >> std::hex >> byte;)
        table += static_cast<char>(byte);
    // Without any bytes the table stays unset, which differs from an empty one.
    if (!table.empty())
        expected.table = table;
    return expected;
}

std::string example_table()
{
    // The example is expected to succeed, so a record without a table throws instead of comparing
    // as empty.
    const std::optional<std::string> table = expected_outcome("example").table;
    if (!table)
        throw std::runtime_error("tests/corpus/example.expected holds no table");
    return *table;
}

std::string example_settings()
{
    return read_bytes(std::filesystem::path(QEL_SOURCE_DIR) / "examples" / "QELSET.DAT");
}

} // namespace qel::test
