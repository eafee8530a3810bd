// The table file update. No step depends on the one before: after a failed create the write and
// the close are made on the failure handle, fail there and touch nothing.
#include "table/table_writer.h"

namespace qel {

void NOTE_UPDATE_ERROR(Cell& UPDATE_FAILED, Cell flag) { UPDATE_FAILED = static_cast<Cell>(UPDATE_FAILED | flag); }

void RESET_UPDATE_ERROR(Cell& UPDATE_FAILED, Cell flag)
{
    UPDATE_FAILED = FALSE_FLAG;
    NOTE_UPDATE_ERROR(UPDATE_FAILED, flag);
}

void WRITE_TABLE(FileServices& files, const QelTable& table, Cell& UPDATE_FAILED)
{
    const int handle = files.CREATE_FILE(TABLE_FILE_NAME, 0);
    RESET_UPDATE_ERROR(UPDATE_FAILED, as_flag(handle < 0));
    const int written = files.WRITE_FILE(handle, table.data(), static_cast<int>(TABLE_SIZE));
    NOTE_UPDATE_ERROR(UPDATE_FAILED, as_flag(written != static_cast<int>(TABLE_SIZE)));
    NOTE_UPDATE_ERROR(UPDATE_FAILED, as_flag(files.CLOSE_FILE(handle) != 0));
}

} // namespace qel
