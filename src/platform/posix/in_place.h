// Rewriting a file where it is, for a file that may be written but not replaced: its old bytes are
// kept first, so that after the rewrite it holds either all of the new bytes or all of the old.
#pragma once

#include "platform/buffered/byte_buffer.h"

namespace qel {

// Keeps the file's bytes in buffer; false, and nothing kept, when the file cannot be read whole
// or is larger than ByteBuffer::LIMIT.
bool keep_file(ByteBuffer& buffer, int fd);

// Keeps the file's old bytes, writes content over the file from its start and then sets its
// length, so that a reader never finds it empty or short. Breaks and terminations wait until the
// file is whole again; on any failure the old bytes are put back. One rewrite of the file runs at
// a time: another waits, by a lock on the file, until this one is done. Gives 0 when the file
// holds the new content, else -1.
int rewrite_in_place(int fd, const ByteBuffer& content);

} // namespace qel
