// File operations through INT 21h: 3Dh open, 3Ch create, 3Fh read, 40h write, 42h seek, 3Eh close;
// for the staged file also 68h commit, 41h delete, 56h rename and 4300h/4301h attributes.
#include "platform/dos/dos_files.h"

#include "platform/dos/dos_calls.h"
#include "platform/dos/interrupts.h"

namespace qel::dos {

namespace {

constexpr std::uint16_t FILE_NOT_FOUND = 2;
constexpr std::uint16_t ACCESS_DENIED = 5;

// The attribute bits: those a replaced file keeps, and those of what is no file of ours to remove.
constexpr std::uint16_t READ_ONLY_FILE = 0x01;
constexpr std::uint16_t HIDDEN_OR_SYSTEM = 0x06;
constexpr std::uint16_t ARCHIVE = 0x20;
constexpr std::uint16_t LABEL_OR_FOLDER = 0x18;

// A create refused for what stands under the name: access denied, as DOS says it for a folder or
// a read-only file, or "file not found", as DOSBox says it for a folder or a file its host keeps.
bool cannot_be_made(std::uint16_t error) { return error == ACCESS_DENIED || error == FILE_NOT_FOUND; }

// The staged file's names to try, by the last letter of the extension: $$$ first.
constexpr char STAGED_LETTERS[] = "$123456789";
constexpr char BACKUP_LETTER = 'B';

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

int create(const AsciizName& name, int attribute, std::uint16_t* error = nullptr)
{
    return call(0x3C, 0, 0, static_cast<std::uint16_t>(attribute), name.text, error);
}

int close(int handle) { return call(0x3E, 0, static_cast<std::uint16_t>(handle), 0, nullptr) < 0 ? -1 : 0; }

int remove(const AsciizName& name) { return call(0x41, 0, 0, 0, name.text); }

int set_attributes(const AsciizName& name, std::uint16_t attributes)
{
    return call(0x43, 1, 0, attributes, name.text);
}

// The file's attributes, or -1 where there is none of that name.
int attributes_of(const AsciizName& name)
{
    DosRegisters r;
    r.ax = function(0x43, 0);
    r.dx = near_address(name.text);
    return call_dos(r) ? -1 : r.cx;
}

int rename(const AsciizName& from, const AsciizName& to)
{
    DosRegisters r;
    r.ax = function(0x56);
    r.dx = near_address(from.text);
    r.di = near_address(to.text); // ES:DI, and ES is the data's segment
    return call_dos(r) ? -1 : 0;
}

// Removes a file of the program's own naming, read-only, hidden or system as a run or a copy
// may have left it; a folder or a volume label of that name is left alone.
bool remove_leftover(const AsciizName& name)
{
    const int attributes = attributes_of(name);
    if (attributes < 0 || (attributes & LABEL_OR_FOLDER) != 0)
        return false;
    if (attributes != 0)
        set_attributes(name, 0);
    return remove(name) >= 0;
}

// The name with its extension replaced by $$ and the letter, in the same folder.
AsciizName beside(const AsciizName& target, char letter)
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
    for (char c : { '.', '$', '$', letter, '\0' })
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
        return create(target, attribute);
    staged_.target = target;
    staged_.backup = beside(target, BACKUP_LETTER);
    // A backup is left only by a power cut during a replacement: with no file of the name it is
    // the old file, put back; beside the file it is an older one.
    int old_attributes = attributes_of(target);
    if (old_attributes < 0 && rename(staged_.backup, target) == 0)
        old_attributes = attributes_of(target);
    else
        remove_leftover(staged_.backup);
    // The old file must be one that may be written: read-only, a folder or a refusing host
    // fails here, before anything is made. Opening it for writing changes nothing in it; the
    // read-only attribute is looked at too, since not every DOS refuses that open (DOSBox's own
    // FAT drives do not).
    if (old_attributes > 0 && (old_attributes & READ_ONLY_FILE) != 0)
        return -1;
    std::uint16_t error = 0;
    const int old = open(target, WRITE_ONLY, &error);
    if (old >= 0)
        close(old);
    else if (error != FILE_NOT_FOUND)
        return -1;
    staged_.replaces = old >= 0;
    staged_.damaged = false;
    // A hidden or system file (one a driver loads, say) stays so: the new one is made so.
    if (old >= 0 && old_attributes > 0 && (old_attributes & HIDDEN_OR_SYSTEM) != 0)
        attribute |= (old_attributes & HIDDEN_OR_SYSTEM) | ARCHIVE;
    // A staged file a run left behind is removed first, read-only or hidden as it may be, lest
    // the create keep its attributes. One that cannot be removed or made (a folder of that name,
    // a file the host keeps) makes another name be taken; any other refusal, such as a critical
    // error answered with Fail, fails the update.
    for (char letter : STAGED_LETTERS) {
        staged_.temporary = beside(target, letter);
        remove_leftover(staged_.temporary);
        staged_.handle = create(staged_.temporary, attribute, &error);
        if (staged_.handle >= 0 || !cannot_be_made(error))
            break;
    }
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

int DosFiles::lend_held(int handle, int /*count*/, const std::uint8_t*& block)
{
    return read_ahead_.serves(handle) ? read_ahead_.lend_held(block) : -1;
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
        remove_leftover(staged_.temporary);
        return -1;
    }
    // DOS cannot rename over a file: the old one steps aside under the backup name, the new one
    // takes the name, and only then is the backup removed. Should the new one not take the name,
    // the old one is put back. A break waits until the names are settled.
    breaks_held = 1;
    int result = 0;
    if (staged_.replaces && rename(staged_.target, staged_.backup) < 0) {
        remove_leftover(staged_.temporary);
        result = -1;
    } else if (rename(staged_.temporary, staged_.target) < 0) {
        // Where the old one cannot be put back, the new one is kept, and the next run puts the
        // backup back.
        if (!staged_.replaces || rename(staged_.backup, staged_.target) == 0)
            remove_leftover(staged_.temporary);
        result = -1;
    } else if (staged_.replaces) {
        // A backup that stays (a critical error answered with Fail, say) is removed by the next run.
        remove_leftover(staged_.backup);
    }
    breaks_held = 0;
    take_break_held_during_call();
    return result;
}

void DosFiles::abandon_staged(bool may_call_dos)
{
    if (staged_.handle < 0)
        return;
    const int handle = staged_.handle;
    staged_.handle = -1;
    if (may_call_dos) {
        close(handle);
        remove_leftover(staged_.temporary);
    }
}

} // namespace qel::dos
