// The QEL table's layout: which list element each of the 195 bytes takes, narrowed to 8 bits.
#include "table/qel_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace qel {
namespace {

// The layout read by setting j: the entries that take SECTION2[j] and SECTION3[j], and the
// SECTION1 element in their byte 1. Written out independently of the builder's own tables.
struct Setting {
    // Entry e fills bytes 3e to 3e + 2 of the table: SECTION2[j] in byte 0, SECTION3[j] in byte 2.
    std::vector<int> entries;
    int section1;
};

// The array index is j, so the rows must stay in order. The rows share out entries 0 to 63; entry
// 64, bytes 192 to 194, belongs to no setting because its bytes are fixed.
const Setting SETTINGS[21] = {
    /* 0 */ { { 10, 11, 14 }, 0 },
    /* 1 */ { { 56, 57 }, 1 },
    /* 2 */ { { 58, 59 }, 1 },
    /* 3 */ { { 28, 29, 30, 31, 46, 47 }, 2 },
    /* 4 */ { { 42, 43 }, 2 },
    /* 5 */ { { 24, 25 }, 2 },
    /* 6 */ { { 4, 5, 6, 7, 44, 45 }, 3 },
    /* 7 */ { { 36, 37, 38, 39 }, 3 },
    /* 8 */ { { 8, 9 }, 3 },
    /* 9 */ { { 26, 27 }, 3 },
    /* 10 */ { { 40, 41 }, 3 },
    /* 11 */ { { 12, 13 }, 3 },
    /* 12 */ { { 2, 3, 16, 17, 18, 19 }, 4 },
    /* 13 */ { { 48, 49, 50, 51 }, 4 },
    /* 14 */ { { 20, 21, 22, 23 }, 4 },
    /* 15 */ { { 52, 53, 54, 55 }, 4 },
    /* 16 */ { { 60, 61, 62, 63 }, 4 },
    /* 17 */ { { 32, 33, 34 }, 4 },
    /* 18 */ { { 0, 1 }, 4 },
    /* 19 */ { { 35 }, 4 },
    /* 20 */ { { 15 }, 4 },
};

// The copies are not bounds-checked, so the arguments may hold at most 5, 21 and 21 numbers. With
// fewer, the remaining elements keep the zero they start with.
ParameterSet lists_from(
    std::initializer_list<int> s1, std::initializer_list<int> s2, std::initializer_list<int> s3)
{
    ParameterSet lists {};
    std::transform(s1.begin(), s1.end(), lists.SECTION1, [](int v) { return static_cast<Cell>(v); });
    std::transform(s2.begin(), s2.end(), lists.SECTION2, [](int v) { return static_cast<Cell>(v); });
    std::transform(s3.begin(), s3.end(), lists.SECTION3, [](int v) { return static_cast<Cell>(v); });
    return lists;
}

// SECTION1[m] = 200 + m, SECTION2[j] = j, SECTION3[j] = 100 + j: every element its own byte.
ParameterSet distinct_lists()
{
    ParameterSet lists {};
    for (std::size_t m = 0; m < SECTION1_LENGTH; ++m)
        lists.SECTION1[m] = static_cast<Cell>(200 + m);
    // One loop fills both lists, which relies on SECTION3 being as long as SECTION2. The ranges 0
    // to 20, 100 to 120 and 200 to 204 don't overlap, so an element taken from the wrong list or
    // index shows up as a wrong byte.
    for (std::size_t j = 0; j < SECTION2_LENGTH; ++j) {
        lists.SECTION2[j] = static_cast<Cell>(j);
        lists.SECTION3[j] = static_cast<Cell>(100 + j);
    }
    return lists;
}

QelTable built(const ParameterSet& lists)
{
    QelTable table;
    // 0xAA is 170, a value that none of the expected tables contains, so a byte the builder
    // skipped fails its comparison instead of passing as a leftover zero.
    table.fill(0xAA); // whatever the table held before, every byte is overwritten
    BUILD_TABLE(lists, table);
    return table;
}

// Widens the bytes to int so that they compare with plain number lists and print as numbers on
// failure. The range from + count must not pass the end of the table.
std::vector<int> bytes(const QelTable& table, std::size_t from, std::size_t count)
{
    return std::vector<int>(table.begin() + static_cast<std::ptrdiff_t>(from),
        table.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// Checks the hand-written layout itself, since the tests below reach only the entries it lists.
TEST(Layout, EveryEntryBelongsToExactlyOneSetting)
{
    // A multiset keeps duplicates. The total size together with a count of one for each entry
    // rules out repeated, absent and out-of-range entries alike.
    std::multiset<int> entries;
    for (const Setting& setting : SETTINGS)
        entries.insert(setting.entries.begin(), setting.entries.end());
    ASSERT_EQ(entries.size(), LISTED_ENTRIES);
    for (int entry = 0; entry < static_cast<int>(LISTED_ENTRIES); ++entry)
        EXPECT_EQ(entries.count(entry), 1u) << "entry " << entry;
}

TEST(BuildTable, PutsEveryElementWhereTheLayoutSays)
{
    const ParameterSet lists = distinct_lists();
    const QelTable table = built(lists);
    for (std::size_t j = 0; j < 21; ++j) {
        for (const int entry : SETTINGS[j].entries) {
            SCOPED_TRACE("entry " + std::to_string(entry));
            // For example, entry 28 is in setting 3, which takes SECTION1[2], so bytes 84, 85 and
            // 86 must be 3, 202 and 103.
            const auto at = static_cast<std::size_t>(3 * entry);
            EXPECT_EQ(table[at], j);
            EXPECT_EQ(table[at + 1], 200 + SETTINGS[j].section1);
            EXPECT_EQ(table[at + 2], 100 + j);
        }
    }
    EXPECT_EQ(bytes(table, 192, 3), (std::vector<int> { 0x00, 0x30, 0x40 }));
    // The same, as it stands in the file.
    EXPECT_EQ(bytes(table, 0, 9), (std::vector<int> { 18, 204, 118, 18, 204, 118, 12, 204, 112 }));
    EXPECT_EQ(bytes(table, 30, 6), (std::vector<int> { 0, 200, 100, 0, 200, 100 }));
}

// Changing one element changes its own byte in exactly its entries, and no other byte.
TEST(BuildTable, EachElementReachesOnlyItsOwnBytes)
{
    const QelTable base = built(distinct_lists());
    // Builds a table from the altered lists and returns the offsets where it differs from the
    // base, so a stray change anywhere in the table is caught too.
    auto changed_offsets = [&](const ParameterSet& lists) {
        const QelTable table = built(lists);
        std::set<std::size_t> offsets;
        for (std::size_t k = 0; k < TABLE_SIZE; ++k)
            if (table[k] != base[k])
                offsets.insert(k);
        return offsets;
    };
    for (std::size_t j = 0; j < 21; ++j) {
        std::set<std::size_t> byte0, byte2;
        for (const int entry : SETTINGS[j].entries) {
            byte0.insert(static_cast<std::size_t>(3 * entry));
            byte2.insert(static_cast<std::size_t>(3 * entry + 2));
        }
        ParameterSet lists = distinct_lists();
        // 77 occurs nowhere in the distinct lists, so every byte that takes the element really
        // changes; a value equal to the old one would leave the set empty.
        lists.SECTION2[j] = 77;
        EXPECT_EQ(changed_offsets(lists), byte0) << "SECTION2[" << j << "]";
        // Starts again from fresh lists, otherwise the SECTION2 change would still show among the
        // offsets.
        lists = distinct_lists();
        lists.SECTION3[j] = 77;
        EXPECT_EQ(changed_offsets(lists), byte2) << "SECTION3[" << j << "]";
    }
    // Several settings can share one SECTION1 element, so the offsets are gathered over all of
    // them. For m = 0 only setting 0 counts, giving 31, 34 and 43.
    for (int m = 0; m < static_cast<int>(SECTION1_LENGTH); ++m) {
        std::set<std::size_t> byte1;
        for (const Setting& setting : SETTINGS)
            if (setting.section1 == m)
                for (const int entry : setting.entries)
                    byte1.insert(static_cast<std::size_t>(3 * entry + 1));
        ParameterSet lists = distinct_lists();
        lists.SECTION1[m] = 77;
        EXPECT_EQ(changed_offsets(lists), byte1) << "SECTION1[" << m << "]";
    }
}

TEST(BuildTable, TheExampleSettings)
{
    const QelTable table = built(
        lists_from({ 19, 36, 24, 12, 0 }, { 0, 0, 7, 0, 7, 4, 0, 7, 4, 9, 5, 11, 0, 7, 4, 9, 5, 11, 2, 6, 10 },
            { 64, 16, 112, 64, 32, 96, 80, 48, 96, 32, 112, 16, 64, 32, 96, 0, 127, 16, 112, 48, 112 }));
    // Entries 0 and 1 are in setting 18: SECTION2[18] = 2, SECTION1[4] = 0 and SECTION3[18] = 112,
    // which is 0x70.
    EXPECT_EQ(bytes(table, 0, 15),
        (std::vector<int> {
            0x02, 0x00, 0x70, 0x02, 0x00, 0x70, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x00, 0x0C, 0x50 }));
    EXPECT_EQ(bytes(table, 189, 6), (std::vector<int> { 0x05, 0x00, 0x7F, 0x00, 0x30, 0x40 }));
}

TEST(BuildTable, AllZeroSettingsGiveZerosAndTheLastEntry)
{
    const QelTable table = built(ParameterSet {});
    EXPECT_EQ(bytes(table, 0, 192), std::vector<int>(192, 0));
    EXPECT_EQ(bytes(table, 192, 3), (std::vector<int> { 0x00, 0x30, 0x40 }));
}

TEST(BuildTable, TheLastEntryIsTheSameWhateverTheSettings)
{
    ParameterSet lists {};
    for (Cell& value : lists.SECTION1)
        value = -1;
    for (Cell& value : lists.SECTION2)
        value = 0x30;
    for (Cell& value : lists.SECTION3)
        value = 12345;
    EXPECT_EQ(bytes(built(lists), 192, 3), (std::vector<int> { 0x00, 0x30, 0x40 }));
}

// The expected byte is the element modulo 256, from 0 to 255: 300 gives 300 - 256 = 44, and -2
// gives 254.
struct NarrowingCase {
    Cell element;
    int byte;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the case in failure
// messages.
void PrintTo(const NarrowingCase& c, std::ostream* out) { *out << c.element << " to " << c.byte; }

class NarrowingTest : public ::testing::TestWithParam<NarrowingCase> { };

TEST_P(NarrowingTest, KeepsTheLowEightBitsInEveryByteOfTheElement)
{
    ParameterSet lists = distinct_lists();
    lists.SECTION2[6] = GetParam().element; // entries 4..7 and 44..45
    lists.SECTION1[2] = GetParam().element; // byte 1 of the entries of settings 3 to 5
    const QelTable table = built(lists);
    for (const int entry : SETTINGS[6].entries)
        EXPECT_EQ(table[static_cast<std::size_t>(3 * entry)], GetParam().byte) << "entry " << entry;
    // Settings 3 to 5 are exactly the rows whose section1 is 2, so these are all the entries that
    // take the altered SECTION1 element.
    for (std::size_t j = 3; j <= 5; ++j)
        for (const int entry : SETTINGS[j].entries)
            EXPECT_EQ(table[static_cast<std::size_t>(3 * entry + 1)], GetParam().byte) << "entry " << entry;
}

INSTANTIATE_TEST_SUITE_P(Elements, NarrowingTest,
    ::testing::Values(NarrowingCase { -1, 255 }, NarrowingCase { -2, 254 }, NarrowingCase { 256, 0 },
        NarrowingCase { 300, 44 }, NarrowingCase { 511, 255 }, NarrowingCase { -32768, 0 },
        NarrowingCase { 32767, 255 }, NarrowingCase { 255, 255 }));

} // namespace
} // namespace qel
