// qel explain: each table byte with the value it holds and the line that value was written on.
#include "qel/commands.h"
#include "qel/loaded_table.h"
#include "qel/table_dump.h"

#include <cstdio>

namespace qel::tool {

namespace {

// Gives the value as the compiler kept it, before it was cut to a byte. Sections count from 1, so
// slot 0 is a null filler, and a fixed byte, which has no source, must not get here.
Cell kept_value(const ParameterSet& lists, const ValueSource& source)
{
    const Cell* lists_of_section[] = { nullptr, lists.SECTION1, lists.SECTION2, lists.SECTION3 };
    return lists_of_section[source.section][source.index];
}

// Reports one byte twice, as a line of text and as an object appended to bytes, so the array
// follows the order of the caller's offsets.
void explain_byte(Output& output, const LoadedTable& loaded, std::size_t offset, Json& bytes)
{
    const unsigned byte = loaded.table[offset];
    Json json = { { "offset", offset }, { "entry", offset / 3 }, { "byte", offset % 3 }, { "value", byte } };
    const std::optional<ValueSource> source = source_of_byte(offset);
    // Returns early because a fixed byte has no origin or setting to look up; its JSON has "fixed"
    // in place of section, index, setting and location.
    if (!source) {
        output.text(entry_and_byte(offset) + " = " + hex_byte(byte) + " fixed: the same in every table");
        json["fixed"] = true;
        bytes.push_back(std::move(json));
        return;
    }
    const ValueOrigin& origin = loaded.origins.at(static_cast<std::size_t>(source->section)).at(source->index);
    const Cell value = kept_value(loaded.lists, *source);
    // The note on low bits appears only when the byte differs from the setting: 300 is stored as
    // 44 and shows "(300, its low 8 bits)", while 7 shows "(7)".
    std::string text = loaded.shown_name + ":" + std::to_string(origin.line) + ":" + std::to_string(origin.column)
        + ": " + entry_and_byte(offset) + " = " + hex_byte(byte) + " from section "
        + std::to_string(source->section) + " value " + std::to_string(source->index) + " ("
        + std::to_string(value) + (value != static_cast<Cell>(byte) ? ", its low 8 bits" : "") + ")";
    output.text(text);
    json["section"] = source->section;
    json["index"] = source->index;
    // The full number, where "value" above holds the byte: 300 beside 44.
    json["setting"] = value;
    json["location"] = location_json(loaded.shown_name, origin.line, origin.column);
    bytes.push_back(std::move(json));
}

} // namespace

ExitStatus run_explain(const ExplainOptions& options, Output& output)
{
    LoadedTable loaded;
    // The kind is fixed to Settings, so the content is not used to decide, and the origins read
    // for each byte come from a settings file.
    const ExitStatus status = load_table(options.settings, FileKind::Settings, options.policy, output, loaded);
    if (status != ExitStatus::Done) {
        // The flag is false only for a file that could not be used; one that was read but failed
        // its checks still passes true.
        output.finish(Json::object(), status != ExitStatus::Unusable);
        return status;
    }
    Json bytes = Json::array();
    // The entry must lie in 0..64: entry 5 covers offsets 15 to 17, and entry 64 the last three,
    // 192 to 194. Without an entry the loop covers the whole table.
    const std::size_t first = options.entry ? static_cast<std::size_t>(*options.entry) * 3 : 0;
    const std::size_t end = options.entry ? first + 3 : TABLE_SIZE;
    for (std::size_t offset = first; offset < end; ++offset)
        explain_byte(output, loaded, offset, bytes);
    Json result;
    put_file_name(result, "file", loaded.shown_name);
    result["bytes"] = std::move(bytes);
    output.finish(result, true);
    return ExitStatus::Done;
}

} // namespace qel::tool
