// From the host handing control to the program until the banner, and every orderly way out.
#pragma once

#include "control/job.h"

namespace qel {

void START_PROGRAM(Job& job);
// Gives back what the start changed and returns to the host with the code's low byte.
void END_PROGRAM(Job& job, int exit_code);
void BYE(Job& job);

} // namespace qel
