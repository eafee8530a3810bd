// The host's way out of the program.
#pragma once

#include "platform/ending.h"

namespace qel {

class HostEnding final : public ProgramEnding {
public:
    [[noreturn]] void exit_program(int code) override;
};

} // namespace qel
