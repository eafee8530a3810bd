// File operations through INT 21h: 3Dh open, 3Ch create, 3Fh read, 40h write, 42h seek, 3Eh close;
// for the staged file also 68h commit, 41h delete and 56h rename.
#include "platform/dos/dos_files.h"

#include "platform/dos/dos_calls.h"
#include "platform/dos/interrupts.h"

namespace qel::dos {

namespace {

constexpr std::uint16_t FILE_NOT_FOUND = 2;

// One call on a name or a handle; the handle, count or 0 on success, -1 on failure. Kept out of
// line: the program is to stay small, and a DOS call costs more than the call to it.
[[gnu::noinline]] int call(std::uint8_t number, std::uint8_t al, std::uint16_t bx, std::uint16_t cx,
    const void* address, std::uint16_t* error = nullptr)
{
    DosRegisters r;
    r.ax = function(number, al);
    r.bx = bx;
    r.cx = cx;
    r.dx = near_address(address);
    if (call_dos(r)) {
        if (error)
            *error = r.ax;
        return -1;
    }
    return r.ax;
}

int open(const AsciizName& name, int access_mode, std::uint16_t* error = nullptr)
{
    return call(0x3D, static_cast<std::uint8_t>(access_mode), 0, 0, name.text, error);
}

int close(int handle) { return call(0x3E, 0, static_cast<std::uint16_t>(handle), 0, nullptr) < 0 ? -1 : 0; }

int remove(const AsciizName& name, std::uint16_t* error = nullptr)
{
    return call(0x41, 0, 0, 0, name.text, error);
}

int rename(const AsciizName& from, const AsciizName& to)
{
    DosRegisters r;
    r.ax = function(0x56);
    r.dx = near_address(from.text);
    r.di = near_address(to.text); // ES:DI, and ES is the data's segment
    return call_dos(r) ? -1 : 0;
}

// The name with its extension replaced by $$$, in the same folder.
AsciizName temporary_beside(const AsciizName& target)
{
    AsciizName name = target;
    int base = 0;
    int end = 0;
    for (; name.text[end] != '\0'; ++end) {
        if (name.text[end] == '\\' || name.text[end] == '/' || name.text[end] == ':')
            base = end + 1;
    }
    int dot = end;
    for (int at = base; at < end; ++at) {
        if (name.text[at] == '.') {
            dot = at;
            break;
        }
    }
    if (dot + 5 > static_cast<int>(sizeof name.text))
        dot = static_cast<int>(sizeof name.text) - 5;
    for (char c : { '.', '$', '$', '$', '\0' })
        name.text[dot++] = c;
    return name;
}

} // namespace

int DosFiles::OPEN_FILE(std::string_view name, int access_mode)
{
    const int handle = open(MAKE_ASCIIZ_NAME(name), access_mode);
    if (handle >= 0 && access_mode == READ_ONLY)
        read_ahead_.attach(handle);
    return handle;
}

int DosFiles::CREATE_FILE(std::string_view name, int attribute)
{
    const AsciizName target = MAKE_ASCIIZ_NAME(name);
    if (staged_.handle >= 0 || target.empty())
        return call(0x3C, 0, 0, static_cast<std::uint16_t>(attribute), target.text);
    // The old file must be one that may be written: read-only, a folder or a refusing host
    // fails here, before anything is made. Opening it for writing changes nothing in it.
    std::uint16_t error = 0;
    const int old = open(target, WRITE_ONLY, &error);
    if (old >= 0)
        close(old);
    else if (error != FILE_NOT_FOUND)
        return -1;
    staged_.target = target;
    staged_.temporary = temporary_beside(target);
    staged_.damaged = false;
    // A temporary file a power cut left behind is cut to length 0 here like any other.
    staged_.handle = call(0x3C, 0, 0, static_cast<std::uint16_t>(attribute), staged_.temporary.text);
    return staged_.handle;
}

int DosFiles::READ_FILE(int handle, std::uint8_t* buffer, int count)
{
    if (read_ahead_.serves(handle))
        return read_ahead_.read(buffer, count);
    return call(0x3F, 0, static_cast<std::uint16_t>(handle), static_cast<std::uint16_t>(count), buffer);
}

int DosFiles::read_file_block(int handle, std::uint8_t* buffer, int count, const std::uint8_t*& block)
{
    if (read_ahead_.serves(handle))
        return read_ahead_.lend(count, block);
    block = buffer;
    return READ_FILE(handle, buffer, count);
}

LentLine DosFiles::lend_line(int handle, std::uint8_t* buffer, int count)
{
    if (read_ahead_.serves(handle) && count > 0) [[likely]]
        return read_ahead_.lend_line(count);
    return FileServices::lend_line(handle, buffer, count);
}

int DosFiles::WRITE_FILE(int handle, const std::uint8_t* buffer, int count)
{
    const int written
        = call(0x40, 0, static_cast<std::uint16_t>(handle), static_cast<std::uint16_t>(count), buffer);
    if (handle >= 0 && handle == staged_.handle && written != count)
        staged_.damaged = true;
    return written;
}

std::int32_t DosFiles::SEEK_FILE(int handle, std::int32_t offset, int method)
{
    if (read_ahead_.serves(handle))
        return read_ahead_.seek(offset, method);
    DosRegisters r;
    r.ax = function(0x42, static_cast<std::uint8_t>(method));
    r.bx = static_cast<std::uint16_t>(handle);
    r.cx = static_cast<std::uint16_t>(static_cast<std::uint32_t>(offset) >> 16);
    r.dx = static_cast<std::uint16_t>(offset);
    if (call_dos(r))
        return -1;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(r.dx) << 16 | r.ax);
}

int DosFiles::CLOSE_FILE(int handle)
{
    if (read_ahead_.serves(handle))
        read_ahead_.release();
    if (handle >= 0 && handle == staged_.handle)
        return commit_staged();
    return close(handle);
}

int DosFiles::commit_staged()
{
    bool whole = !staged_.damaged;
    if (can_commit_ && call(0x68, 0, static_cast<std::uint16_t>(staged_.handle), 0, nullptr) < 0)
        whole = false;
    if (close(staged_.handle) != 0)
        whole = false;
    staged_.handle = -1;
    if (!whole) {
        remove(staged_.temporary);
        return -1;
    }
    // From the delete to the rename there is no file of that name: a break waits till it is back.
    breaks_held = 1;
    std::uint16_t error = 0;
    const bool deleted = remove(staged_.target, &error) >= 0;
    if (!deleted && error != FILE_NOT_FOUND) {
        remove(staged_.temporary);
        breaks_held = 0;
        take_break_held_during_call();
        return -1;
    }
    // Should the rename fail after a delete, the new table stays under the temporary name: the
    // old one is gone, and this is the one copy left.
    const int renamed = rename(staged_.temporary, staged_.target);
    if (renamed < 0 && !deleted)
        remove(staged_.temporary);
    breaks_held = 0;
    take_break_held_during_call();
    return renamed;
}

void DosFiles::abandon_staged(bool may_call_dos)
{
    if (staged_.handle < 0)
        return;
    const int handle = staged_.handle;
    staged_.handle = -1;
    if (may_call_dos) {
        close(handle);
        remove(staged_.temporary);
    }
}

} // namespace qel::dos
