// qel diff: two tables compared byte by byte, each differing byte put under the value it comes
// from, so that a change reads as the setting that was changed.
#include "qel/commands.h"
#include "qel/file_access.h"
#include "qel/loaded_table.h"
#include "qel/table_dump.h"

#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace qel::tool {

namespace {

// The differing bytes of one value, or of the fixed last entry (section 0).
struct ValueChange {
    // 1 to 3 for a value from the settings; 0 has no origin to look up, so code that reads origins
    // must test for it first.
    int section;
    // The position within the section, counted as source_of_byte counts it; 0 and without meaning
    // for a fixed byte.
    std::size_t index;
    // Ascending and never empty, since a change exists only once a differing offset was found; the
    // printing code takes front() without a test.
    std::vector<std::size_t> offsets;
};

// Walks the table once and groups the differing offsets by the value they come from, so a value
// that feeds several bytes gives one change. The map's key order puts the changes in order of
// section and then index, not of byte offset.
std::vector<ValueChange> changes_between(const QelTable& old_table, const QelTable& new_table)
{
    std::map<std::pair<int, std::size_t>, std::vector<std::size_t>> by_value;
    for (std::size_t offset = 0; offset < TABLE_SIZE; ++offset) {
        if (old_table[offset] == new_table[offset])
            continue;
        const std::optional<ValueSource> source = source_of_byte(offset);
        // Fixed bytes have no source. Key 4 sorts them after the three sections, and the offset as
        // second part keeps each such byte a change of its own.
        const auto key = source ? std::make_pair(source->section, source->index) : std::make_pair(4, offset);
        by_value[key].push_back(offset);
    }
    std::vector<ValueChange> changes;
    for (auto& [key, offsets] : by_value)
        changes.push_back({ key.first == 4 ? 0 : key.first, key.first == 4 ? 0 : key.second, std::move(offsets) });
    return changes;
}

// Call it only for a table loaded from settings and a change whose section is not 0, as
// print_change does: at() throws when there is no such origin.
std::string origin_text(const LoadedTable& loaded, const ValueChange& change)
{
    const ValueOrigin& origin = loaded.origins.at(static_cast<std::size_t>(change.section)).at(change.index);
    return loaded.shown_name + ":" + std::to_string(origin.line) + ":" + std::to_string(origin.column);
}

// Gives a JSON null where there is no written line to point to: a table read as binary, or a fixed
// byte.
Json origin_json(const LoadedTable& loaded, const ValueChange& change)
{
    if (!loaded.from_settings || change.section == 0)
        return nullptr;
    const ValueOrigin& origin = loaded.origins.at(static_cast<std::size_t>(change.section)).at(change.index);
    return location_json(loaded.shown_name, origin.line, origin.column);
}

void print_change(
    Output& output, const LoadedTable& old_table, const LoadedTable& new_table, const ValueChange& change)
{
    // The byte at the first offset stands for the whole value in the summary line.
    const std::size_t first = change.offsets.front();
    if (change.section == 0) {
        // One byte is enough here, because a fixed change holds a single offset: 193 is entry 64,
        // byte 193 % 3 = 1.
        output.text("fixed entry 64 byte " + std::to_string(first % 3) + ": " + hex_byte(old_table.table[first])
            + " -> " + hex_byte(new_table.table[first]));
        return;
    }
    // These are the bytes the tables hold, not the numbers as written: a setting of 300 shows as
    // 44, its low 8 bits. For the same reason, changing 44 to 300 is no difference at all.
    std::string line = "section " + std::to_string(change.section) + " value " + std::to_string(change.index)
        + ": " + std::to_string(old_table.table[first]) + " -> " + std::to_string(new_table.table[first]);
    std::string places;
    for (const LoadedTable* loaded : { &old_table, &new_table }) {
        // Each side adds its place only if it came from settings, so comparing a table with a
        // settings file names one place and comparing two tables leaves out the parentheses.
        if (loaded->from_settings)
            places += (places.empty() ? "" : ", ") + std::string(loaded == &old_table ? "old " : "new ")
                + origin_text(*loaded, change);
    }
    output.text(line + (places.empty() ? "" : " (" + places + ")"));
    for (const std::size_t offset : change.offsets)
        output.text("  " + entry_and_byte(offset) + ": " + hex_byte(old_table.table[offset]) + " -> "
            + hex_byte(new_table.table[offset]));
}

Json change_json(const LoadedTable& old_table, const LoadedTable& new_table, const ValueChange& change)
{
    Json bytes = Json::array();
    // Three bytes make an entry, so offset 100 is entry 33, byte 1.
    for (const std::size_t offset : change.offsets)
        bytes.push_back({ { "offset", offset }, { "entry", offset / 3 }, { "byte", offset % 3 },
            { "old", old_table.table[offset] }, { "new", new_table.table[offset] } });
    const std::size_t first = change.offsets.front();
    Json json;
    // A reader of the JSON tells the two shapes apart by the key present: "fixed", or "section"
    // with "index".
    if (change.section == 0) {
        json["fixed"] = true;
    } else {
        json["section"] = change.section;
        json["index"] = change.index;
    }
    json["old"] = old_table.table[first];
    json["new"] = new_table.table[first];
    json["old_location"] = origin_json(old_table, change);
    json["new_location"] = origin_json(new_table, change);
    json["bytes"] = std::move(bytes);
    return json;
}

// Built from NAMED_CHECKS rather than a list of names, so a warning added to that table is turned
// off here without further work.
WarningPolicy errors_only()
{
    WarningPolicy policy;
    for (const NamedCheck& check : NAMED_CHECKS) {
        if (check.kind == Severity::Warning)
            policy.disabled.insert(std::string(check.name));
    }
    return policy;
}

} // namespace

ExitStatus run_diff(const DiffOptions& options, Output& output)
{
    // Only what keeps a file from being compared is shown; warnings are check's business.
    const WarningPolicy policy = errors_only();
    LoadedTable old_table;
    LoadedTable new_table;
    // A failure here does not stop the second load, so the problems of both files are reported in
    // one run.
    ExitStatus loaded = load_table(options.old_file, options.kind, policy, output, old_table);
    // Standard input can be read once: named twice, as cmp - - takes it, it is one input.
    if (options.old_file == STANDARD_STREAM && options.new_file == STANDARD_STREAM)
        new_table = old_table;
    else
        loaded = worse(loaded, load_table(options.new_file, options.kind, policy, output, new_table));
    // A file that does not compile gives Failed from the load, but for diff that status means the
    // tables differ, so it is raised to Unusable.
    if (loaded != ExitStatus::Done) {
        output.finish(Json::object(), false);
        return ExitStatus::Unusable;
    }
    const std::vector<ValueChange> changes = changes_between(old_table.table, new_table.table);
    const bool same = changes.empty();
    Json result = { { "same", same } };
    put_file_name(result, "old", old_table.shown_name);
    put_file_name(result, "new", new_table.shown_name);
    // Quiet leaves "changes" out of the JSON altogether; otherwise the key is present even when
    // the tables are the same, with an empty array.
    if (options.quiet) {
        if (!same)
            output.text("tables of " + old_table.shown_name + " and " + new_table.shown_name + " differ");
    } else {
        Json values = Json::array();
        for (const ValueChange& change : changes) {
            print_change(output, old_table, new_table, change);
            values.push_back(change_json(old_table, new_table, change));
        }
        result["changes"] = std::move(values);
    }
    output.finish(result, true);
    return same ? ExitStatus::Done : ExitStatus::Failed;
}

} // namespace qel::tool
