// qel on Windows: explains settings files, builds tables, compares and explains them, and reads
// them back. The arguments come from the wide command line as UTF-8, and the standard streams are
// written as bytes, so that every text and diagnostic ends in LF exactly as on Linux.
#include "qel/command_line.h"
#include "qel/streams.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>

#include <shellapi.h> // after windows.h, whose types it uses

namespace {

bool is_console(DWORD standard)
{
    DWORD mode = 0;
    const HANDLE handle = ::GetStdHandle(standard);
    return ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode);
}

std::string utf8_of(const wchar_t* text)
{
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), bytes, nullptr, nullptr);
    utf8.pop_back(); // the terminator
    return utf8;
}

std::vector<std::string> arguments()
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> utf8;
    for (int at = 0; at < count; ++at)
        utf8.push_back(utf8_of(wide[at]));
    ::LocalFree(wide);
    return utf8;
}

} // namespace

int main()
{
    // The run-time's text mode would turn every LF written into CR LF and end input at a 1Ah byte.
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    qel::tool::buffer_diagnostics(is_console(STD_ERROR_HANDLE));
    const std::vector<std::string> words = arguments();
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    // Windows has no SIGPIPE: a reader that closed early is told by the write's error, which Wine
    // gives as a pipe no longer connected.
    return qel::tool::finish_streams(
        static_cast<int>(qel::tool::run_command_line(static_cast<int>(argv.size()), argv.data())), [] {
            const DWORD error = ::GetLastError();
            return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
        });
}
