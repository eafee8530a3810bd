// How both entry points set up and finish the standard streams around a command.
#pragma once

namespace qel::tool {

// Diagnostics come one at a time, sometimes millions of them: written in blocks, not a call each,
// unless someone is watching them come.
void buffer_diagnostics(bool watched);

// Flushes the streams; output that did not reach its file turns the status into a failure, as in
// the usual command-line tools. Gives the exit status.
int finish_streams(int status);

} // namespace qel::tool
