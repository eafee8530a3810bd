// The POSIX host's file names: '/' only; every name but an absolute one is relative to the folder.
#include "qel/host_paths.h"

#include <climits>
#include <unistd.h>

namespace qel::tool {

PathStyle host_path_style() { return PathStyle::Posix; }

std::string working_folder()
{
    char name[PATH_MAX];
    return ::getcwd(name, sizeof name) ? std::string(name) : std::string();
}

std::string full_name(const std::string& name) { return name; }

} // namespace qel::tool
