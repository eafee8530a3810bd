// What the tool's tests share: settings files made of lines, a scratch folder, running programs.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qel::tool::test {

// A file that compiles: line 1 a comment, markers on lines 2, 8 and 30, values 1..5, 10..30 and
// 100..120 on the lines between; 51 lines in all.
inline std::vector<std::string> valid_lines()
{
    std::vector<std::string> lines { "Settings for the test", "-1" };
    for (int value = 1; value <= 5; ++value)
        lines.push_back(std::to_string(value));
    lines.push_back("-1");
    for (int value = 10; value <= 30; ++value)
        lines.push_back(std::to_string(value));
    lines.push_back("-1");
    for (int value = 100; value <= 120; ++value)
        lines.push_back(std::to_string(value));
    return lines;
}

inline std::string crlf_text(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

inline std::string read_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qel-test-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::filesystem::path path;
};

inline std::string shell_quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char character : text)
        quoted += character == '\'' ? std::string("'\\''") : std::string(1, character);
    return quoted + "'";
}

struct ProgramRun {
    int status;
    std::string output; // standard output
    std::string errors; // standard error
};

// Runs the program in the folder with the arguments; standard input from the file named, if any.
inline ProgramRun run_program(const std::filesystem::path& folder, const std::string& program,
    const std::vector<std::string>& arguments, const std::string& input_file = "/dev/null",
    const std::string& output_file = "")
{
    std::string command = "cd ";
    command += shell_quoted(folder.string());
    command += " && ";
    command += shell_quoted(program);
    for (const std::string& argument : arguments) {
        command += ' ';
        command += shell_quoted(argument);
    }
    const std::string output = output_file.empty() ? (folder / ".stdout").string() : output_file;
    command += " <" + shell_quoted(input_file) + " >" + shell_quoted(output) + " 2>"
        + shell_quoted((folder / ".stderr").string());
    const int status = std::system(command.c_str());
    ProgramRun run { WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", read_bytes(folder / ".stderr") };
    if (output_file.empty())
        run.output = read_bytes(output);
    std::filesystem::remove(folder / ".stdout");
    std::filesystem::remove(folder / ".stderr");
    return run;
}

// What qelset makes of the settings: the table it writes, or nothing when it fails.
inline std::optional<std::string> compile_with_qelset(const std::string& settings)
{
    ScratchFolder folder;
    write_bytes(folder.path / "QELSET.DAT", settings);
    run_program(folder.path, QELSET_PROGRAM, {});
    if (!std::filesystem::exists(folder.path / "KOQEL.SYS"))
        return std::nullopt;
    return read_bytes(folder.path / "KOQEL.SYS");
}

} // namespace qel::tool::test
