// Start-up and the orderly ending of the program.
#include "control/start.h"

#include "control/go.h"
#include "settings/number.h"

namespace qel {

void START_PROGRAM(Job& job)
{
    job.console.OUTPUT_HANDLE = 1;
    NUMBER_BASE = 10;
    SIGNON(job);
    GO(job);
}

void END_PROGRAM(Job& job, int exit_code)
{
    job.ended = true;
    job.exit_code = exit_code & 0xFF;
    job.ending.exit_program(job.exit_code);
}

void BYE(Job& job) { END_PROGRAM(job, 0); }

} // namespace qel
