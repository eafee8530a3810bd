// The URI forms of file names. RFC 3986 reads a reference that starts with "//" as a host, and
// one whose first segment holds ':' as a scheme, so only unreserved bytes and '/' go unencoded.
#include "qel/artifact_uri.h"

namespace qel::tool {

namespace {

bool is_separator(char character, PathStyle style)
{
    return character == '/' || (style == PathStyle::Windows && character == '\\');
}

bool is_drive(std::string_view name)
{
    const char letter = name.size() >= 2 ? name[0] : '\0';
    return ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) && name[1] == ':';
}

// The name with Windows' '\' written as '/', then encoded.
std::string encoded_path(std::string_view name, PathStyle style)
{
    std::string forward(name);
    if (style == PathStyle::Windows) {
        for (char& character : forward) {
            if (character == '\\')
                character = '/';
        }
    }
    return percent_encoded(forward);
}

bool starts_with_folded(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t at = 0; at < prefix.size(); ++at) {
        const char character = text[at] >= 'a' && text[at] <= 'z' ? static_cast<char>(text[at] - 32) : text[at];
        if (character != prefix[at] && !(prefix[at] == '\\' && character == '/'))
            return false;
    }
    return true;
}

// C:\x as file:///C:/x; the drive letter and its colon stay as they are.
std::string drive_uri(std::string_view name)
{
    return "file:///" + std::string(name.substr(0, 2)) + encoded_path(name.substr(2), PathStyle::Windows);
}

// server\share\x (after the two separators) as file://server/share/x.
std::string unc_uri(std::string_view rest) { return "file://" + encoded_path(rest, PathStyle::Windows); }

ArtifactUri windows_uri(std::string_view name)
{
    // \\?\ and \\.\ name the same files as the forms they prefix: a drive, or UNC\server\share.
    if (starts_with_folded(name, "\\\\?\\") || starts_with_folded(name, "\\\\.\\")) {
        const std::string_view rest = name.substr(4);
        if (is_drive(rest))
            return { drive_uri(rest), false };
        if (starts_with_folded(rest, "UNC\\"))
            return { unc_uri(rest.substr(4)), false };
        return { unc_uri(name.substr(2)), false }; // a device or volume: its prefix is the host
    }
    if (name.size() >= 2 && is_separator(name[0], PathStyle::Windows) && is_separator(name[1], PathStyle::Windows))
        return { unc_uri(name.substr(2)), false };
    if (is_drive(name))
        return { drive_uri(name), false };
    return { encoded_path(name, PathStyle::Windows), true };
}

} // namespace

std::string percent_encoded(std::string_view bytes)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri;
    for (const char character : bytes) {
        const auto byte = static_cast<unsigned char>(character);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')
            || (byte >= '0' && byte <= '9') || character == '-' || character == '.' || character == '_'
            || character == '~' || character == '/';
        if (plain) {
            uri += character;
        } else {
            uri += '%';
            uri += HEX[byte >> 4];
            uri += HEX[byte & 15];
        }
    }
    return uri;
}

bool needs_full_name(std::string_view name, PathStyle style)
{
    if (style != PathStyle::Windows || name.empty())
        return false;
    const bool rooted = is_separator(name[0], style) && !(name.size() >= 2 && is_separator(name[1], style));
    const bool on_drive_folder = is_drive(name) && (name.size() == 2 || !is_separator(name[2], style));
    return rooted || on_drive_folder;
}

ArtifactUri artifact_uri(std::string_view name, PathStyle style)
{
    if (style == PathStyle::Windows)
        return windows_uri(name);
    if (name.empty() || name[0] != '/')
        return { percent_encoded(name), true };
    // Linux takes any number of leading slashes as one: //srv/x is /srv/x, no host.
    const std::size_t first = name.find_first_not_of('/');
    return { "file://"
            + percent_encoded(name.substr(first == std::string_view::npos ? name.size() - 1 : first - 1)),
        false };
}

std::string folder_uri(std::string_view absolute_folder, PathStyle style)
{
    std::string uri = artifact_uri(absolute_folder, style).uri;
    if (uri.empty() || uri.back() != '/')
        uri += '/';
    return uri;
}

} // namespace qel::tool
