// The host's file services under the name the companion uses for them: on POSIX, HostFiles.
#pragma once

#include "platform/posix/host_files.h"
