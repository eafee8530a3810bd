// Names for staged files, and the removal of staged files that runs killed before their end left.
//
// A staged file is named by eight random hexadecimal digits and the extension ".QNW", a name a
// DOS file system takes as well, and known again in any letter case. A live run holds a lock on its staged file
// from its creation on, so any file of such a name that no run holds is a leftover.
#pragma once

#include <cstddef>

namespace qel {

constexpr std::size_t STAGED_NAME_SIZE = 13; // "XXXXXXXX.QNW" and its zero

bool is_staged_name(const char* name);

// Makes and locks a new, empty file of a staged name in the folder (a path descriptor), with the
// given mode bits before the umask. Gives its descriptor, or -1 with errno set by the refusal.
int make_staged_file(int folder, int mode, char (&name)[STAGED_NAME_SIZE]);

// Gives a nameless file (made with O_TMPFILE in the folder) a fresh staged name and locks it, so
// that it can be renamed into place. Gives 0, or -1 with errno set and no name made.
int name_staged_file(int folder, int fd, char (&name)[STAGED_NAME_SIZE]);

// Removes the staged files in the folder that no live run holds. False when the folder cannot be
// listed, so that a leftover there would stay; a file it may not remove is left as it is.
bool remove_left_over_staged_files(int folder);

} // namespace qel
