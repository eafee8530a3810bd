// The host's file services under the one name the companion uses for them, HostFiles: the POSIX
// host's PosixFiles or the Windows host's WindowsFiles. The one place that picks the host's type.
#pragma once

#if defined(_WIN32)
#include "platform/windows/host_files.h"

namespace qel::tool {

using HostFiles = windows::WindowsFiles;

} // namespace qel::tool
#else
#include "platform/posix/host_files.h"

namespace qel::tool {

using HostFiles = PosixFiles;

} // namespace qel::tool
#endif
