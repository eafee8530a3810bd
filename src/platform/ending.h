// The seam through which the program gives control back to the host with an exit code.
#pragma once

namespace qel {

class ProgramEnding {
public:
    virtual ~ProgramEnding() = default;
    // Never returns: the program is gone from the host, or, for a test's stand-in, the run is.
    [[noreturn]] virtual void exit_program(int code) = 0;
};

} // namespace qel
