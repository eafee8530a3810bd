// The parts of the tool's input and output that every host shares: the names shown in messages,
// the refusal texts, closing an input and reading a whole count through the host's files.
#include "qel/file_access.h"

namespace qel::tool {

std::string shown_input_name(const std::string& name) { return name == STANDARD_STREAM ? "<stdin>" : name; }

std::string shown_output_name(const std::string& name) { return name == STANDARD_STREAM ? "<stdout>" : name; }

Input::~Input()
{
    if (handle >= 0)
        files_.CLOSE_FILE(handle);
}

std::string same_file_message(const std::string& input_name, const std::string& output_name)
{
    return "refusing to write to " + output_name + ": it is the input " + shown_input_name(input_name)
        + " itself, which would be lost; name another output with -o";
}

int read_up_to(HostFiles& files, int handle, std::uint8_t* buffer, int count)
{
    int total = 0;
    while (total < count) {
        const int got = files.READ_FILE(handle, buffer + total, count - total);
        if (got < 0)
            return total == 0 ? -1 : total;
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

} // namespace qel::tool
