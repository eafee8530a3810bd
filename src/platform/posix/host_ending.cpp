// The program ends at once with its code: nothing the C library would flush is the job's.
#include "platform/posix/host_ending.h"

#include <unistd.h>

namespace qel {

void HostEnding::exit_program(int code) { ::_exit(code); }

} // namespace qel
