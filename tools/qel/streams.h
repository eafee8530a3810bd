// How both entry points set up and finish the standard streams around a command.
#pragma once

namespace qel::tool {

// Diagnostics come one at a time, sometimes millions of them: written in blocks, not a call each,
// unless someone is watching them come.
void buffer_diagnostics(bool watched);

// The status a shell gives a program that SIGPIPE ended: what qel ends with when its reader closed
// early and the signal did not end it (a blocked signal, or a host without one).
constexpr int CLOSED_READER_STATUS = 141;

// Flushes the streams; output that did not reach its file turns the status into a failure, as in
// the usual command-line tools, unless reader_closed says the failure was a reader that closed
// early (head, a pager that is quit), which ends qel quietly, as it ends cat and grep. Gives the
// exit status.
int finish_streams(int status, bool (*reader_closed)());

} // namespace qel::tool
