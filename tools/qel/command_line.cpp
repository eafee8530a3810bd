// The commands' options and help texts. CLI11 reports its errors by exceptions; they end here.
#include "qel/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>

namespace qel::tool {

namespace {

constexpr const char* DESCRIPTION = "qel: checks QELSET.DAT settings files, builds KOQEL.SYS tables from them, "
                                    "compares and explains tables, and reads tables back into settings.";

constexpr const char* EXIT_STATUSES
    = "Exit status: 0 when every file compiles (warnings allowed) or, for diff, the tables are the same; 1 when "
      "one does not, warns under --strict, is a table no compiler made or, for diff, the tables differ; 2 for a "
      "usage error, a file that cannot be read or written, or (diff) a file that does not compile.";

// Written by length, because a string_view need not end in a null byte.
void print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// The separator goes in front of each name once the text has something in it, so "check" and
// "build" give "check, build" and an empty list gives an empty text.
std::string joined(const std::vector<std::string_view>& names)
{
    std::string text;
    for (std::string_view name : names) {
        if (!text.empty())
            text += ", ";
        text += name;
    }
    return text;
}

// Checks of kind Error are left out, so neither the help of -W nor its error message offers them
// as something to turn off.
std::vector<std::string_view> warning_names()
{
    std::vector<std::string_view> names;
    for (const NamedCheck& check : NAMED_CHECKS) {
        if (check.kind == Severity::Warning)
            names.push_back(check.name);
    }
    return names;
}

std::string command_list() { return joined({ std::begin(COMMAND_NAMES), std::end(COMMAND_NAMES) }); }

struct WarningOptions {
    std::vector<std::string> switches; // each "no-NAME"
    bool strict = false;
};

void add_warning_options(CLI::App& command, WarningOptions& options)
{
    // CLI11 takes what follows a short option in the same word as its value, so -Wno-NAME stores
    // "no-NAME". A vector option would otherwise go on to swallow the words after it;
    // allow_extra_args(false) keeps it to one value per -W, which leaves a following file name to
    // the FILE argument.
    command.add_option("-W", options.switches, "-Wno-NAME turns the warning NAME off: " + joined(warning_names()))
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
        // "no-NAME" loses its first three characters; a switch without "no-" becomes an empty name
        // and goes through the same test as a misspelt one.
        const std::string name = option.rfind("no-", 0) == 0 ? option.substr(3) : "";
        // Thrown after parsing, from inside run(), so it reaches the user as a usage error only
        // because run_command_line keeps run() in its try block. The "-W" is put back so that the
        // message shows the switch as it was typed.
        if (!is_warning_name(name))
            throw CLI::ValidationError(
                "-W" + option, "expected -Wno-NAME, NAME one of: " + joined(warning_names()));
        policy.disabled.insert(name);
    }
    return policy;
}

void add_format_option(CLI::App& command, std::string& format, bool with_sarif)
{
    std::vector<std::string> formats { "text", "json" };
    if (with_sarif)
        formats.emplace_back("sarif");
    // IsMember refuses other names while parsing, so format_of sees only names from this list, and
    // "sarif" only from a command that asked for it.
    command
        .add_option("--format", format,
            with_sarif ? "text (default), json (as compilers give diagnostics) or sarif (SARIF 2.1.0)"
                       : "text (default) or json")
        ->type_name("FORMAT")
        ->check(CLI::IsMember(formats));
}

Format format_of(const std::string& name)
{
    // Anything but the two names tested becomes Text; a format added to the list above needs its
    // case here too, or it would quietly print as text.
    return name == "json" ? Format::Json : name == "sarif" ? Format::Sarif : Format::Text;
}

// What "qel help checks" prints: one named check a line, NAME TAB KIND TAB SUMMARY.
std::string check_table()
{
    std::string text;
    for (const NamedCheck& check : NAMED_CHECKS)
        text += std::string(check.name) + "\t" + (check.kind == Severity::Warning ? "warning" : "error") + "\t"
            + std::string(check.summary) + "\n";
    return text;
}

// The parser and the variables it fills. CLI11 keeps references to these fields, and two of diff's
// flags capture this, so the object must stay where it was built from the constructor until run()
// has returned; a copy's parser would still write into the first object. Parsing fills the fields,
// and run() then turns them into the options of the one command that was given.
struct Commands {
    CLI::App app { DESCRIPTION, "qel" };
    CheckOptions check;
    BuildOptions build;
    DumpOptions dump;
    DiffOptions diff;
    ExplainOptions explain;
    // Each command has its own switches, which stay raw text until run() makes a policy of them.
    WarningOptions check_warnings;
    WarningOptions build_warnings;
    WarningOptions explain_warnings;
    std::string check_format = "text";
    std::string diff_format = "text";
    std::string explain_format = "text";
    // Stays empty when "qel help" is given no topic, which show_help takes as a request for the
    // general help.
    std::string help_topic;
    // The app owns the subcommands; these pointers are null until the constructor's add calls have
    // set them, so commands() must not be used before that.
    CLI::App* check_command = nullptr;
    CLI::App* build_command = nullptr;
    CLI::App* dump_command = nullptr;
    CLI::App* diff_command = nullptr;
    CLI::App* explain_command = nullptr;
    CLI::App* help_command = nullptr;

    Commands()
    {
        app.set_version_flag("--version", "qel " QEL_VERSION_TEXT);
        app.footer(EXIT_STATUSES);
        // Exactly one command must be given. CLI11 reports a missing one as RequiredError, which
        // run_command_line handles apart, and run() relies on this when it falls through to help.
        app.require_subcommand(1);
        // CLI11 takes /NAME for an option on Windows; there it is a path from the drive's root.
        app.allow_windows_style_options(false);
        add_check();
        add_build();
        add_dump();
        add_diff();
        add_explain();
        help_command = app.add_subcommand(
            "help", "Show qel's help, or the help of a command, the list of commands or the named checks");
        help_command->add_option("TOPIC", help_topic, "A command, 'commands' or 'checks'");
        // As CLI11 users expect: --version after any command too.
        for (CLI::App* each : commands())
            each->set_version_flag("--version", "qel " QEL_VERSION_TEXT);
    }

    std::vector<CLI::App*> commands() const
    {
        return { check_command, build_command, dump_command, diff_command, explain_command, help_command };
    }

    void add_check()
    {
        check_command = app.add_subcommand("check", "Report every problem of settings files, as FILE:LINE:COL");
        // A name without dashes makes a positional argument, and as the target is a list it takes
        // several files.
        check_command->add_option("FILE", check.files, "Settings files; - is standard input")
            ->capture_default_str();
        add_warning_options(*check_command, check_warnings);
        add_format_option(*check_command, check_format, true);
    }

    void add_build()
    {
        build_command
            = app.add_subcommand("build", "Compile a settings file into the 195-byte table, as qelset does");
        build_command->add_option("FILE", build.settings, "Settings file; - is standard input")
            ->capture_default_str();
        build_command->add_option("-o,--output", build.output, "Table file; - is standard output")
            ->capture_default_str();
        add_warning_options(*build_command, build_warnings);
    }

    void add_dump()
    {
        dump_command = app.add_subcommand("dump", "Write the settings file that compiles to a table");
        dump_command->add_option("TABLE", dump.table, "Table file; - is standard input")->capture_default_str();
        dump_command->add_option("-o,--output", dump.output, "Settings file; - is standard output")
            ->capture_default_str();
    }

    void add_diff()
    {
        diff_command = app.add_subcommand("diff",
            "Compare two tables, two settings files or one of each: each value that differs, with the table "
            "bytes it changes");
        diff_command->add_option("OLD", diff.old_file, "Table or settings file; - is standard input")->required();
        diff_command->add_option("NEW", diff.new_file, "Table or settings file; - is standard input")->required();
        // The callbacks run only when their flag is given, so without either flag diff.kind keeps
        // the value it starts with.
        CLI::Option* tables = diff_command->add_flag_function(
            "--table", [this](std::int64_t) { diff.kind = FileKind::Table; }, "Take both files as tables");
        // Both flags set the same field; excludes makes giving the two together a usage error,
        // where otherwise one would silently override the other.
        diff_command
            ->add_flag_function(
                "--settings", [this](std::int64_t) { diff.kind = FileKind::Settings; },
                "Take both files as settings files")
            ->excludes(tables);
        diff_command->add_flag("-q,--quiet", diff.quiet, "Only say whether the tables differ");
        add_format_option(*diff_command, diff_format, false);
    }

    void add_explain()
    {
        explain_command = app.add_subcommand("explain",
            "For each table byte, the value of the settings file it holds and the FILE:LINE:COL it came from");
        explain_command->add_option("FILE", explain.settings, "Settings file; - is standard input")
            ->capture_default_str();
        // Both ends of the range are allowed: 64 is accepted, while 65 is refused during parsing
        // and never reaches run_explain.
        explain_command->add_option("--entry", explain.entry, "Only this entry")->check(CLI::Range(0, 64));
        add_warning_options(*explain_command, explain_warnings);
        add_format_option(*explain_command, explain_format, false);
    }

    ExitStatus show_help()
    {
        // qel's own help: CLI11's help() would give the help of the command that was parsed.
        if (help_topic.empty()) {
            print(app.get_formatter()->make_help(&app, "qel", CLI::AppFormatMode::Normal));
            return ExitStatus::Done;
        }
        if (help_topic == "checks") {
            print(check_table());
            return ExitStatus::Done;
        }
        if (help_topic == "commands") {
            for (std::string_view name : COMMAND_NAMES)
                print(std::string(name) + "\n");
            return ExitStatus::Done;
        }
        // The two fixed topics were tested first, so a command named "checks" or "commands" could
        // not be reached here.
        for (CLI::App* each : commands()) {
            if (each->get_name() == help_topic) {
                // The argument is the parent's name, so that the usage line reads "qel check" and
                // not just "check".
                print(each->help("qel"));
                return ExitStatus::Done;
            }
        }
        throw CLI::ValidationError(
            "TOPIC", "no command named '" + help_topic + "'; the commands are " + command_list() + "; or checks");
    }

    ExitStatus run()
    {
        // At most one of these tests holds, since the parser accepts a single command.
        if (check_command->parsed()) {
            // The policy is made before the Output, so a bad -W switch throws before any output
            // object exists.
            check.policy = policy_of(check_warnings);
            Output output(format_of(check_format), Shape::Diagnostics);
            const ExitStatus status = run_check(check, output);
            // The flag is true for Failed as well as Done: files with errors were still checked to
            // the end, and only Unusable clears it.
            output.finish(Json::object(), status != ExitStatus::Unusable);
            return status;
        }
        if (build_command->parsed()) {
            build.policy = policy_of(build_warnings);
            // build has no --format option, so its problems are given as text.
            Output output(Format::Text, Shape::Diagnostics);
            return run_build(build, output);
        }
        if (dump_command->parsed()) {
            Output output(Format::Text, Shape::Diagnostics);
            return run_dump(dump, output);
        }
        if (diff_command->parsed()) {
            Output output(format_of(diff_format), Shape::Result);
            return run_diff(diff, output);
        }
        if (explain_command->parsed()) {
            explain.policy = policy_of(explain_warnings);
            Output output(format_of(explain_format), Shape::Result);
            return run_explain(explain, output);
        }
        // The parser requires a command and the other five were ruled out above, so this one is
        // help.
        return show_help();
    }
};

void usage_error(const std::string& text)
{
    // Goes to standard error whatever --format says, so standard output carries no usage errors.
    std::fprintf(stderr, "qel: error: %s; run 'qel --help'\n", text.c_str());
}

} // namespace

// Turns the arguments into an exit status. Both CLI11's own errors and those thrown by policy_of
// and show_help end in the handlers below.
ExitStatus run_command_line(int argc, const char* const* argv)
{
    // A word where the command goes that is none: CLI11 would only say that a command is needed.
    if (argc > 1 && argv[1][0] != '-'
        && std::find(std::begin(COMMAND_NAMES), std::end(COMMAND_NAMES), argv[1]) == std::end(COMMAND_NAMES)) {
        // Words that start with '-' are left to the parser, as they may be options such as
        // --version. An empty first argument does not start with '-' and is reported here as the
        // command ''.
        usage_error("unknown command '" + std::string(argv[1]) + "'; the commands are " + command_list());
        return ExitStatus::Unusable;
    }
    // Built outside the try block because the handlers still need its app.
    Commands commands;
    // Help and version requests also arrive as exceptions derived from CLI::Error, so their
    // handlers, and the one for RequiredError, must stand before the general one; after it, --help
    // would end as a usage error.
    try {
        commands.app.parse(argc, argv);
        return commands.run();
    } catch (const CLI::CallForHelp&) {
        // The innermost command that was asked for help prints its own.
        CLI::App* asked = &commands.app;
        // Without arguments this lists the subcommands that were parsed, so the last one wins; if
        // there were none, asked stays the app itself.
        for (CLI::App* command : commands.app.get_subcommands())
            asked = command;
        print(asked == &commands.app ? asked->help() : asked->help("qel"));
        return ExitStatus::Done;
    } catch (const CLI::CallForVersion& version) {
        // The exception's text is the version string that was set on the app or the command.
        print(std::string(version.what()) + "\n");
        return ExitStatus::Done;
    } catch (const CLI::RequiredError& error) {
        // An unknown option where the command goes: say which, as after a command, not only
        // that a command is needed.
        const std::vector<std::string> unknown = commands.app.remaining();
        // For "qel --nosuch" the unread words hold "--nosuch", and the message names it; with
        // nothing left over, CLI11's own text about the missing command is used.
        usage_error(unknown.empty() ? std::string(error.what()) : CLI::ExtrasError(unknown).what());
        return ExitStatus::Unusable;
    } catch (const CLI::Error& error) {
        usage_error(error.what());
        return ExitStatus::Unusable;
    }
}

} // namespace qel::tool
