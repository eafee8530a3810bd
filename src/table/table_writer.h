// Writing the table file: create, one write of the whole table, close, each step's failure noted.
#pragma once

#include "platform/file_services.h"
#include "table/qel_table.h"

#include <string_view>

namespace qel {

constexpr std::string_view TABLE_FILE_NAME = "KOQEL.SYS";

// UPDATE_FAILED ends true when any step of the update failed.
void NOTE_UPDATE_ERROR(Cell& UPDATE_FAILED, Cell flag);
void RESET_UPDATE_ERROR(Cell& UPDATE_FAILED, Cell flag);

void WRITE_TABLE(FileServices& files, const QelTable& table, Cell& UPDATE_FAILED);

} // namespace qel
