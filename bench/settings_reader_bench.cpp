// The settings reader's throughput: the three sections read from an in-memory file in which many
// comment lines come first, as in the large files users keep their notes in.
#include "control/messages.h"
#include "platform/memory/memory_files.h"
#include "settings/settings_reader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace qel;

// The example's three sections: markers, then 5, 21 and 21 values.
std::string sections()
{
    std::string text = "-1 first section\r\n";
    for (int k = 0; k < 5; ++k)
        text += std::to_string(10 + k) + " value\r\n";
    for (const char* marker : { "-1 second section\r\n", "-1 third section\r\n" }) {
        text += marker;
        for (int k = 0; k < 21; ++k)
            text += std::to_string(k * 5) + "\r\n";
    }
    return text;
}

std::string settings_file(std::int64_t comment_lines)
{
    std::string text;
    for (std::int64_t k = 0; k < comment_lines; ++k)
        text += "comment line " + std::to_string(k) + ": notes on the settings below\r\n";
    return text + sections();
}

void BM_ReadSettings(benchmark::State& state)
{
    MemoryFiles files;
    const std::string name(SETTINGS_FILE_NAME);
    files.put(name, settings_file(state.range(0)));
    const auto size = static_cast<std::int64_t>(files.files[name].bytes.size());
    for (auto _ : state) {
        const int handle = files.OPEN_FILE(name, READ_ONLY);
        SettingsReader reader { files, handle };
        ParameterSet lists {};
        for (auto* read_section : { READ_SECTION1, READ_SECTION2, READ_SECTION3 })
            read_section(reader, lists);
        files.CLOSE_FILE(handle);
        if (reader.READ_FAILED) {
            state.SkipWithError("the settings file did not read");
            break;
        }
        benchmark::DoNotOptimize(lists);
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["lines"] = benchmark::Counter(
        static_cast<double>(state.iterations() * (state.range(0) + 50)), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ReadSettings)->Arg(0)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
