// The signals a failed write raises, which the programs turn into failures they report.
#pragma once

namespace qel {

// Output that cannot be written must not end the program: a reader of standard output going away
// or a file-size limit makes the write fail, and the caller deals with that.
void ignore_output_signals();

} // namespace qel
