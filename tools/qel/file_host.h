// The few host calls the tool's shared output is built on; each host's folder defines them in its
// file_access.cpp, and file_access_shared.cpp says in one place what they mean to the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qel::tool::host {

// The name is that of a folder.
bool names_folder(const std::string& name);

// Which file the name is, as an Input gives it; false where it names no file.
bool identity_of_name(const std::string& name, std::uint64_t& device, std::uint64_t& inode);

// Forgets the last failure, so that error_recorded tells whether the calls since then failed.
void clear_error();
bool error_recorded();

// The last failure's reason, in the words the Linux build uses.
std::string error_reason();

// How long the name is in the units the host limits names in, and what those units are called.
std::size_t name_length(const std::string& name);
extern const char* const NAME_UNITS;

// What to say of a create of name the host refused for a reason of its own (a planted link, a
// read-only table, a table it cannot keep safe in place), or an empty text.
std::string create_refusal(const std::string& name);

// Standard output is a terminal, which a binary output is not written to.
bool output_is_terminal();

// Writes all of the bytes to standard output; false with the reason recorded when it cannot.
bool write_standard_output(std::string_view bytes);

} // namespace qel::tool::host
