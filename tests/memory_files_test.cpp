// What the in-memory files do beyond the contract they share with the host's (see
// file_services_contract_test.cpp): the record of what was asked of them, a full disk, and the
// read-only mark of the old system.
#include "platform/memory/memory_files.h"
#include "support/file_calls.h"

#include <gtest/gtest.h>

#include <string>

namespace qel {
namespace {

TEST(MemoryFiles, RecordNamesAsTheyWereUsed)
{
    MemoryFiles files;
    files.put("QELSET.DAT", "x");
    EXPECT_GE(files.OPEN_FILE("  QELSET.DAT", READ_ONLY), 0);
    EXPECT_EQ(files.OPEN_FILE("MISSING", READ_ONLY), FAILED);
    EXPECT_GE(files.CREATE_FILE(" KOQEL.SYS", 0), 0);
    EXPECT_EQ(files.opened, (std::vector<std::string> { "QELSET.DAT", "MISSING" }));
    EXPECT_EQ(files.created, std::vector<std::string> { "KOQEL.SYS" });
}

TEST(MemoryFiles, AFullDiskMakesWritesShort)
{
    MemoryFiles files;
    files.free_space = 3;
    const int handle = files.CREATE_FILE("F", 0);
    EXPECT_EQ(test::write_text(files, handle, "\x01\x02\x03\x04\x05"), 3);
    EXPECT_EQ(test::write_text(files, handle, "\x01\x02\x03\x04\x05"), 0);
    EXPECT_EQ(files.content("F"), "\x01\x02\x03");
}

TEST(MemoryFiles, AReadOnlyFileIsNotOpenedForWriting)
{
    MemoryFiles files;
    files.put("F", "abc");
    files.files["F"].read_only = true;
    EXPECT_EQ(files.OPEN_FILE("F", WRITE_ONLY), FAILED);
    EXPECT_EQ(files.OPEN_FILE("F", READ_WRITE), FAILED);
    EXPECT_GE(files.OPEN_FILE("F", READ_ONLY), 0);
    EXPECT_EQ(files.content("F"), "abc");
}

} // namespace
} // namespace qel
