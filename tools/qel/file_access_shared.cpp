// The parts of the tool's input and output that every host shares: the names shown in messages,
// the refusal texts, closing an input, reading a whole count through the host's files, and
// writing an output over the host's few calls.
#include "qel/file_access.h"
#include "qel/file_host.h"

namespace qel::tool {

std::string shown_input_name(const std::string& name) { return name == STANDARD_STREAM ? "<stdin>" : name; }

std::string shown_output_name(const std::string& name) { return name == STANDARD_STREAM ? "<stdout>" : name; }

// A handle of 0 or more is an open file that this object owns and closes here. A negative one
// marks an open that failed, so there is nothing to close.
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

// An empty text lets the write go on. It comes back when the input is not a regular file, when the
// output is standard output, or when the output name leads to no file yet. Names are not compared,
// only device and inode, so two spellings of one file are still caught.
std::string same_file_refusal(const Input& input, const std::string& input_name, const std::string& output_name)
{
    std::uint64_t device = 0, inode = 0;
    if (!input.regular || output_name == STANDARD_STREAM || !host::identity_of_name(output_name, device, inode))
        return "";
    if (device != input.device || inode != input.inode)
        return "";
    return same_file_message(input_name, output_name);
}

// One read may give fewer bytes than asked, so this asks again for the rest until count is reached
// or a read gives 0. The result is -1 only when the first read is refused; a refusal after 40
// bytes gives 40, as an input of 40 bytes would.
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

namespace {

std::string write_file(const std::string& name, std::string_view bytes)
{
    // The host's file names are counted strings, and it drops leading blanks.
    if (name.empty() || host::name_length(name) > 255 || name.front() == ' ')
        return std::string("the host cannot use this name (at most 255 ") + host::NAME_UNITS
            + ", no leading blank)";
    if (host::names_folder(name))
        return "cannot be created: it is a folder; name a file in it";
    HostFiles files;
    // Without this, a failure recorded earlier could be given below as the reason for a create
    // that recorded none.
    host::clear_error();
    const int handle = files.CREATE_FILE(name, 0);
    if (handle < 0) {
        // The host's own explanation comes before the general message, which adds a reason only if
        // one was recorded.
        if (std::string refusal = host::create_refusal(name); !refusal.empty())
            return refusal;
        return std::string("cannot be created") + (host::error_recorded() ? ": " + host::error_reason() : "");
    }
    const int count = static_cast<int>(bytes.size());
    const int written = files.WRITE_FILE(handle, reinterpret_cast<const std::uint8_t*>(bytes.data()), count);
    // Taken before the close, which may fail in turn and replace the recorded reason.
    const std::string write_reason = host::error_reason();
    const int closed = files.CLOSE_FILE(handle);
    // A close can fail after a full write, so both results must be good before the empty text
    // reports success.
    if (written != count || closed != 0)
        return "cannot be written (" + (written != count ? write_reason : host::error_reason())
            + "); it is left as it was";
    return "";
}

} // namespace

std::string standard_output_refusal(const std::string& name, OutputKind kind)
{
    if (name == STANDARD_STREAM && kind == OutputKind::Binary && host::output_is_terminal())
        return std::string(TERMINAL_OUTPUT_REFUSAL);
    return "";
}

std::string write_output(const std::string& name, std::string_view bytes, OutputKind kind)
{
    if (name != STANDARD_STREAM)
        return write_file(name, bytes);
    if (std::string refusal = standard_output_refusal(name, kind); !refusal.empty())
        return refusal;
    return host::write_standard_output(bytes) ? "" : host::error_reason();
}

} // namespace qel::tool
