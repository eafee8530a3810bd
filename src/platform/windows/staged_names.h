// Names for staged files on Windows, and the removal of the staged files killed runs left.
//
// A staged file is named by eight hexadecimal digits and ".QNW", as on Linux. A live run keeps its
// staged file open, sharing no delete, from its creation until it is moved into place by that
// handle, so no moment exists where it is closed but still has such a name: a file of such a name
// that can be opened for deletion is one whose run has ended.
#pragma once

#include <cstddef>
#include <windows.h>

namespace qel::windows {

// The longest path the host handles whole, in UTF-16 units: a folder resolved through links, in
// the "\\?\" form that has no 260-unit limit, and a name in it.
constexpr std::size_t MAX_PATH_UNITS = 4096;

bool is_staged_name(const wchar_t* name);

// Makes a new staged file in the folder (empty for the current one, else ending in a separator)
// with the attributes given, open for reading, writing and deletion and shared with no one. Gives
// its handle and fills path, or INVALID_HANDLE_VALUE with the system's error left.
HANDLE make_staged_file(const wchar_t* folder, DWORD attributes, wchar_t* path, std::size_t path_units);

// Removes the staged files in the folder that no live run holds; what cannot be read or removed
// is left as it is.
void remove_left_over_staged_files(const wchar_t* folder);

} // namespace qel::windows
