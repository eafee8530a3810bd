// The three formats. JSON and SARIF are built with nlohmann's library; only the document's
// frame is written around the diagnostics, each of which is serialised by the library as it comes,
// so that a file with millions of warnings costs no more memory than one with none.
#include "qel/output.h"

#include "qel/host_paths.h"
#include "qel/utf8.h"

namespace qel::tool {

namespace {

constexpr std::string_view SARIF_SCHEMA = "https://json.schemastore.org/sarif-2.1.0.json";
// The manual page is the tool's documentation wherever it is installed.
constexpr std::string_view INFORMATION_URI = "man:qel(1)";
// The name under which the log records the folder that relative references resolve against.
constexpr std::string_view FOLDER_BASE = "CWD";
// What the file names of standard input in every format; it has no URI.
constexpr std::string_view STANDARD_INPUT_NAME = "<stdin>";

std::string dumped(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string base64(std::string_view bytes)
{
    static constexpr char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t left = bytes.size() - at;
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 16;
        if (left > 1)
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
        if (left > 2)
            group |= static_cast<unsigned char>(bytes[at + 2]);
        text += DIGITS[(group >> 18) & 63];
        text += DIGITS[(group >> 12) & 63];
        text += left > 1 ? DIGITS[(group >> 6) & 63] : '=';
        text += left > 2 ? DIGITS[group & 63] : '=';
    }
    return text;
}

Json diagnostic_json(const Diagnostic& diagnostic)
{
    Json json;
    json["kind"] = diagnostic.severity == Severity::Error ? "error" : "warning";
    json["message"] = diagnostic.text;
    if (is_warning_name(diagnostic.name))
        json["option"] = "-W" + diagnostic.name;
    json["name"] = diagnostic.name;
    put_file_name(json, "file", diagnostic.file);
    json["locations"] = Json::array();
    if (diagnostic.line != 0)
        json["locations"].push_back(
            { { "caret", location_json(diagnostic.file, diagnostic.line, diagnostic.column) } });
    return json;
}

Json sarif_rules()
{
    Json rules = Json::array();
    for (const NamedCheck& check : NAMED_CHECKS)
        rules.push_back({ { "id", check.name }, { "shortDescription", { { "text", check.summary } } },
            { "defaultConfiguration", { { "level", check.kind == Severity::Error ? "error" : "warning" } } } });
    return rules;
}

Json artifact_location(const std::string& file)
{
    if (file == STANDARD_INPUT_NAME)
        return { { "description", { { "text", "standard input" } } } };
    const PathStyle style = host_path_style();
    const ArtifactUri artifact = artifact_uri(needs_full_name(file, style) ? full_name(file) : file, style);
    Json location = { { "uri", artifact.uri } };
    if (artifact.relative)
        location["uriBaseId"] = FOLDER_BASE;
    return location;
}

// Where relative references resolve: the folder the tool runs in, when the host can name it.
Json original_uri_base_ids()
{
    const std::string folder = working_folder();
    if (folder.empty())
        return Json::object();
    return { { FOLDER_BASE,
        { { "uri", folder_uri(folder, host_path_style()) },
            { "description", { { "text", "the folder qel ran in" } } } } } };
}

Json sarif_result(const Diagnostic& diagnostic)
{
    Json result;
    if (const NamedCheck* check = find_check(diagnostic.name)) {
        result["ruleId"] = check->name;
        result["ruleIndex"] = check - NAMED_CHECKS;
    }
    result["level"] = diagnostic.severity == Severity::Error ? "error" : "warning";
    result["message"] = { { "text", diagnostic.text } };
    Json physical = { { "artifactLocation", artifact_location(diagnostic.file) } };
    if (diagnostic.line != 0) {
        const int column = diagnostic.character_column != 0 ? diagnostic.character_column : diagnostic.column;
        physical["region"] = { { "startLine", diagnostic.line }, { "startColumn", std::max(column, 1) } };
    }
    result["locations"] = Json::array({ { { "physicalLocation", physical } } });
    return result;
}

// A problem with the run rather than with a file's content (a file that cannot be read): SARIF
// reports it as a notification of the tool's execution, not as a result of a rule.
Json sarif_notification(const Diagnostic& diagnostic)
{
    Json notification = { { "level", "error" }, { "message", { { "text", diagnostic.text } } } };
    // A problem with the command itself names qel where a file would be; it has no location.
    if (diagnostic.file != "qel")
        notification["locations"] = Json::array(
            { { { "physicalLocation", { { "artifactLocation", artifact_location(diagnostic.file) } } } } });
    return notification;
}

// The part of a document before its first member: "{" and everything up to the last "}".
std::string without_braces(const Json& object)
{
    std::string text = dumped(object);
    return text.substr(1, text.size() - 2);
}

} // namespace

void put_file_name(Json& object, const std::string& key, std::string_view name)
{
    object[key] = name;
    // JSON holds Unicode text only: a name that is no UTF-8 keeps its bytes beside the text.
    if (!is_valid_utf8(name))
        object[key + "_bytes"] = base64(name);
}

Json location_json(std::string_view file, std::uint32_t line, int column)
{
    Json location;
    put_file_name(location, "file", file);
    location["line"] = line;
    location["column"] = column;
    return location;
}

Output::Output(Format format, Shape shape, std::FILE* out, std::FILE* errors)
    : format_(format)
    , shape_(shape)
    , out_(out)
    , errors_(errors)
{
}

void Output::write(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), out_); }

void Output::open()
{
    if (opened_)
        return;
    opened_ = true;
    if (format_ == Format::Json)
        write(shape_ == Shape::Diagnostics ? "[" : "{\"diagnostics\":[");
    if (format_ == Format::Sarif) {
        const Json frame = { { "$schema", SARIF_SCHEMA }, { "version", "2.1.0" } };
        const Json tool = { { "driver",
            { { "name", "qel" }, { "version", QEL_VERSION_TEXT }, { "informationUri", INFORMATION_URI },
                { "rules", sarif_rules() } } } };
        // A settings file's only line end is CR LF, and a lone LF is no line end to the compiler;
        // columns count code points, which is a byte of single-byte text and a character of UTF-8.
        Json run = { { "tool", tool } };
        if (Json bases = original_uri_base_ids(); !bases.empty())
            run["originalUriBaseIds"] = std::move(bases);
        run["columnKind"] = "unicodeCodePoints";
        run["newlineSequences"] = Json::array({ "\r\n" });
        write("{");
        write(without_braces(frame));
        write(",\"runs\":[{");
        write(without_braces(run));
        write(",\"results\":[");
    }
}

void Output::add(Diagnostic diagnostic)
{
    if (format_ == Format::Text) {
        const std::string line = format_diagnostic(diagnostic) + "\n";
        std::fwrite(line.data(), 1, line.size(), errors_);
        return;
    }
    open();
    if (format_ == Format::Sarif && diagnostic.name.empty()) {
        notifications_.push_back(sarif_notification(diagnostic));
        return;
    }
    if (!first_)
        write(",\n");
    first_ = false;
    write(dumped(format_ == Format::Json ? diagnostic_json(diagnostic) : sarif_result(diagnostic)));
}

void Output::text(std::string_view line)
{
    if (format_ != Format::Text)
        return;
    write(line);
    write("\n");
}

void Output::finish(const Json& result, bool successful)
{
    if (format_ == Format::Text)
        return;
    open();
    if (format_ == Format::Sarif) {
        Json invocation = { { "executionSuccessful", successful } };
        if (!notifications_.empty())
            invocation["toolExecutionNotifications"] = std::move(notifications_);
        write("],\"invocations\":[");
        write(dumped(invocation));
        write("]}]}\n");
        return;
    }
    if (shape_ == Shape::Diagnostics) {
        write("]\n");
        return;
    }
    write("]");
    if (result.is_object() && !result.empty()) {
        write(",");
        write(without_braces(result));
    }
    write("}\n");
}

} // namespace qel::tool
