// File names as the URIs that SARIF viewers resolve: an absolute name as a file URI, a relative
// one as a relative reference against the folder the tool ran in, on either host's naming rules.
#pragma once

#include <string>
#include <string_view>

namespace qel::tool {

// How the host spells file names: POSIX's '/', or Windows' drives, '\' and UNC names.
enum class PathStyle { Posix, Windows };

struct ArtifactUri {
    std::string uri;
    bool relative = false; // a relative reference, to be resolved against the tool's folder
};

// The name as a URI, percent-encoded from its bytes (UTF-8 on Windows): file:///abs/x and
// file:///C:/x for absolute names, file://server/share/x for UNC ones (\\?\ forms included), and a
// relative reference with '/' for the rest. A Windows name rooted on the drive alone (\x) or
// relative to a drive's own folder (C:x) is given its full form by the host first.
ArtifactUri artifact_uri(std::string_view name, PathStyle style);

// Whether a Windows name is rooted or on a drive without being absolute: \x, /x, C:x.
bool needs_full_name(std::string_view name, PathStyle style);

// The folder as a file URI ending in '/', against which relative references resolve.
std::string folder_uri(std::string_view absolute_folder, PathStyle style);

// The bytes with every byte but the unreserved ones and '/' written as %XX.
std::string percent_encoded(std::string_view bytes);

} // namespace qel::tool
