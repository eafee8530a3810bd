// Where a command's diagnostics and results go: text on standard error and standard output, or
// one JSON or SARIF document on standard output, written as the diagnostics come.
#pragma once

#include "qel/diagnostics.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>

namespace qel::tool {

using Json = nlohmann::ordered_json;

enum class Format { Text, Json, Sarif };

// What the JSON document holds: the diagnostics alone (an array, as compilers give them), or an
// object whose "diagnostics" member comes first and the command's result after it.
enum class Shape { Diagnostics, Result };

class Output final : public DiagnosticSink {
public:
    Output(Format format, Shape shape, std::FILE* out = stdout, std::FILE* errors = stderr);

    void add(Diagnostic diagnostic) override;
    // A result line for the text format; ignored by the others.
    void text(std::string_view line);
    bool is_text() const { return format_ == Format::Text; }
    // Ends the document. result holds the members that follow the diagnostics (Shape::Result);
    // successful says whether the run did what it was asked.
    void finish(const Json& result, bool successful);

private:
    void open();
    void write(std::string_view bytes);

    Format format_;
    Shape shape_;
    std::FILE* out_;
    std::FILE* errors_;
    bool opened_ = false;
    bool first_ = true;
    Json notifications_ = Json::array(); // SARIF: the run's problems, written with its invocation
};

// The JSON form of a location, as in the diagnostics: {"file", "line", "column"}.
Json location_json(std::string_view file, std::uint32_t line, int column);

// Sets object[key] to the name and, for a name that is not UTF-8, object[key + "_bytes"] to its
// bytes in base64, which the text alone would lose.
void put_file_name(Json& object, const std::string& key, std::string_view name);

} // namespace qel::tool
