// The commands' options and help texts. CLI11 reports its errors by exceptions; they end here.
#include "qel/command_line.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace qel::tool {

namespace {

constexpr const char* DESCRIPTION = "qel: checks QELSET.DAT settings files, builds KOQEL.SYS tables from them "
                                    "and reads tables back into settings.";

constexpr const char* EXIT_STATUSES = "Exit status: 0 when every file compiles (warnings allowed); 1 when one "
                                      "does not, warns under --strict, or a table no compiler made; 2 for a "
                                      "usage error or a file that cannot be read or written.";

std::string warning_list()
{
    std::string names;
    for (std::string_view name : WARNING_NAMES) {
        if (!names.empty())
            names += ", ";
        names += name;
    }
    return names;
}

struct WarningOptions {
    std::vector<std::string> switches; // each "no-NAME"
    bool strict = false;
};

void add_warning_options(CLI::App& command, WarningOptions& options)
{
    command.add_option("-W", options.switches, "-Wno-NAME turns the warning NAME off: " + warning_list())
        ->type_name("no-NAME")
        ->allow_extra_args(false);
    command.add_flag("--strict", options.strict, "Treat every warning as an error");
}

// Turns the -W switches into a policy, or throws a usage error naming the bad one.
WarningPolicy policy_of(const WarningOptions& options)
{
    WarningPolicy policy;
    policy.strictness = options.strict ? Strictness::Strict : Strictness::Lenient;
    for (const std::string& option : options.switches) {
        const std::string name = option.rfind("no-", 0) == 0 ? option.substr(3) : "";
        if (!is_warning_name(name))
            throw CLI::ValidationError("-W" + option, "expected -Wno-NAME, NAME one of: " + warning_list());
        policy.disabled.insert(name);
    }
    return policy;
}

struct Commands {
    CLI::App app { DESCRIPTION, "qel" };
    CheckOptions check;
    BuildOptions build;
    DumpOptions dump;
    WarningOptions check_warnings;
    WarningOptions build_warnings;
    std::string help_topic;
    bool list_warnings = false;
    CLI::App* check_command = nullptr;
    CLI::App* build_command = nullptr;
    CLI::App* dump_command = nullptr;
    CLI::App* help_command = nullptr;

    Commands()
    {
        app.set_version_flag("--version", "qel " QEL_VERSION_TEXT);
        app.footer(EXIT_STATUSES);
        app.require_subcommand(1);
        check_command = app.add_subcommand("check", "Report every problem of settings files, as FILE:LINE:COL");
        check_command->add_option("FILE", check.files, "Settings files; - is standard input")
            ->capture_default_str();
        add_warning_options(*check_command, check_warnings);
        build_command
            = app.add_subcommand("build", "Compile a settings file into the 195-byte table, as qelset does");
        build_command->add_option("FILE", build.settings, "Settings file; - is standard input")
            ->capture_default_str();
        build_command->add_option("-o,--output", build.output, "Table file; - is standard output")
            ->capture_default_str();
        add_warning_options(*build_command, build_warnings);
        dump_command = app.add_subcommand("dump", "Write the settings file that compiles to a table");
        dump_command->add_option("TABLE", dump.table, "Table file; - is standard input")->capture_default_str();
        dump_command->add_option("-o,--output", dump.output, "Settings file; - is standard output")
            ->capture_default_str();
        help_command = app.add_subcommand("help", "Show the help of a command");
        help_command->add_option("COMMAND", help_topic, "check, build or dump");
        // Hidden: the shell completion takes its -Wno- names from here, so they follow this table.
        help_command->add_flag("--list-warnings", list_warnings)->group("");
    }

    ExitStatus show_help()
    {
        if (list_warnings) {
            for (std::string_view name : WARNING_NAMES)
                std::cout << name << '\n';
            return ExitStatus::Done;
        }
        if (help_topic.empty()) {
            std::cout << app.help();
            return ExitStatus::Done;
        }
        CLI::App* command = nullptr;
        for (CLI::App* each : { check_command, build_command, dump_command })
            command = each->get_name() == help_topic ? each : command;
        if (!command)
            throw CLI::ValidationError(
                "COMMAND", "no command named '" + help_topic + "'; try check, build or dump");
        std::cout << command->help("qel");
        return ExitStatus::Done;
    }

    ExitStatus run(Report& report)
    {
        if (check_command->parsed()) {
            check.policy = policy_of(check_warnings);
            return run_check(check, report);
        }
        if (build_command->parsed()) {
            build.policy = policy_of(build_warnings);
            return run_build(build, report);
        }
        if (dump_command->parsed())
            return run_dump(dump, report);
        return show_help();
    }
};

} // namespace

ExitStatus run_command_line(int argc, const char* const* argv, Report& report)
{
    Commands commands;
    try {
        commands.app.parse(argc, argv);
        return commands.run(report);
    } catch (const CLI::CallForHelp&) {
        // The innermost command that was asked for help prints its own.
        CLI::App* asked = &commands.app;
        for (CLI::App* command : commands.app.get_subcommands())
            asked = command;
        std::cout << (asked == &commands.app ? asked->help() : asked->help("qel"));
        return ExitStatus::Done;
    } catch (const CLI::CallForVersion& version) {
        std::cout << version.what() << '\n';
        return ExitStatus::Done;
    } catch (const CLI::Error& error) {
        report.push_back({ "qel", 0, 0, Severity::Error, std::string(error.what()) + "; run 'qel --help'", "" });
        return ExitStatus::Unusable;
    }
}

} // namespace qel::tool
