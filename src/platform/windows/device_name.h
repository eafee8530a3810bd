// The names Windows gives its devices in every folder: NUL, CON, PRN, AUX, COM1 to COM9, LPT1 to
// LPT9, in any letter case, with or without an extension, and any name in the "\\.\" form.
#pragma once

namespace qel::windows {

bool is_device_name(const wchar_t* path);

} // namespace qel::windows
