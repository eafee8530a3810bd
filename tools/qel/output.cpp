// The three formats. JSON and SARIF are built with nlohmann's library; only the document's
// frame is written around the diagnostics, each of which is serialised by the library as it comes,
// so that a file with millions of warnings costs no more memory than one with none.
#include "qel/output.h"

namespace qel::tool {

namespace {

constexpr std::string_view SARIF_SCHEMA = "https://json.schemastore.org/sarif-2.1.0.json";

std::string dumped(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json diagnostic_json(const Diagnostic& diagnostic)
{
    Json json;
    json["kind"] = diagnostic.severity == Severity::Error ? "error" : "warning";
    json["message"] = diagnostic.text;
    if (is_warning_name(diagnostic.name))
        json["option"] = "-W" + diagnostic.name;
    json["name"] = diagnostic.name;
    json["file"] = diagnostic.file;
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

Json sarif_result(const Diagnostic& diagnostic)
{
    Json result;
    if (const NamedCheck* check = find_check(diagnostic.name)) {
        result["ruleId"] = check->name;
        result["ruleIndex"] = check - NAMED_CHECKS;
    }
    result["level"] = diagnostic.severity == Severity::Error ? "error" : "warning";
    result["message"] = { { "text", diagnostic.text } };
    Json physical = { { "artifactLocation", { { "uri", file_uri(diagnostic.file) } } } };
    if (diagnostic.line != 0)
        physical["region"]
            = { { "startLine", diagnostic.line }, { "startColumn", std::max(diagnostic.column, 1) } };
    result["locations"] = Json::array({ { { "physicalLocation", physical } } });
    return result;
}

// The part of a document before its first member: "{" and everything up to the last "}".
std::string without_braces(const Json& object)
{
    std::string text = dumped(object);
    return text.substr(1, text.size() - 2);
}

} // namespace

Json location_json(std::string_view file, std::uint32_t line, int column)
{
    return { { "file", file }, { "line", line }, { "column", column } };
}

std::string file_uri(std::string_view name)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string uri;
    for (const char character : name) {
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
        const Json tool
            = { { "driver", { { "name", "qel" }, { "version", QEL_VERSION_TEXT }, { "rules", sarif_rules() } } } };
        write("{");
        write(without_braces(frame));
        write(",\"runs\":[{\"tool\":");
        write(dumped(tool));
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
        const Json invocation = { { "executionSuccessful", successful } };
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
