// The host's file services under the name the companion uses for them: on Windows, WindowsFiles.
#pragma once

#include "platform/windows/host_files.h"

namespace qel::tool {

using HostFiles = windows::WindowsFiles;

} // namespace qel::tool
