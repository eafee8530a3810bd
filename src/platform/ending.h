// The seam through which the program gives control back to the host with an exit code.
#pragma once

namespace qel {

class ProgramEnding {
public:
    virtual ~ProgramEnding() = default;
    // On the host this does not return. A test's stand-in records the code and returns, and the
    // routine that ended the run then unwinds without doing anything more.
    virtual void exit_program(int code) = 0;
};

} // namespace qel
