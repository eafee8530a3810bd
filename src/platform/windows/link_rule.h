// Links in folders that others may write to: anyone who may add a name there may have planted a
// link or junction to send the table onto a file of the runner's, so none is followed there.
#pragma once

namespace qel::windows {

// True when the path, in the "\\?\" form, leads through a link (a symbolic link or junction, of a
// file or a folder) that lies in a folder whose access list lets someone other than the runner,
// the folder's owner, the system and the administrators add a file or a folder to it.
bool leads_through_planted_link(const wchar_t* path);

} // namespace qel::windows
