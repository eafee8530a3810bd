// What a run should leave: the console bytes of each ending, and the outcomes the corpus of
// settings files records.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qel::test {

// The messages as the user reads them, written out here rather than taken from the program, so
// that the tests compare the program's bytes with the texts themselves.
constexpr std::string_view BANNER_TEXT = "COMPILING QELSET.DAT";
constexpr std::string_view SUCCESS = "QEL table successfully updated.";
constexpr std::string_view FAILURE = "Error reading QELSET.DAT - QEL table unchanged.";
constexpr std::string_view NOT_FOUND = "QELSET.DAT Not Found.";

// The console bytes of a run that ends with the message: the banner, then the message framed by
// new lines. Without a message, those of a run that ended right after its banner, as a break does.
std::string console_bytes(std::string_view message = {});

// The corpus of settings files, tests/corpus.
std::filesystem::path corpus_folder();

// What NAME.expected of the corpus says: the last message, and the table after a success.
struct Expected {
    std::string message;
    std::optional<std::string> table;
};
Expected expected_outcome(const std::string& name);

// The table the shipped example compiles to, as the corpus records it.
std::string example_table();

} // namespace qel::test
