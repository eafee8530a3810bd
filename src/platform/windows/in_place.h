// Rewriting a file where it is on Windows, for a table that has other names (hard links) a move
// would leave holding the old bytes: the old bytes are kept first, so that after the rewrite the
// file holds either all of the new bytes or all of the old.
#pragma once

#include "platform/buffered/byte_buffer.h"

#include <cstddef>
#include <windows.h>

namespace qel::windows {

// Keeps the file's bytes in buffer; false, and nothing kept, when the file cannot be read whole
// or is larger than ByteBuffer::LIMIT.
bool keep_file(ByteBuffer& buffer, HANDLE file);

// Writes content over the file from its start and then sets its length, so that a reader never
// finds it empty or short, and flushes it. The caller holds breaks off meanwhile. On any failure
// the old bytes are put back. Gives true when the file holds the new content.
bool rewrite_in_place(HANDLE file, const ByteBuffer& old, const ByteBuffer& content);

} // namespace qel::windows
