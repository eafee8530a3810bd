// Reading on past the last value, for onlookers that want to know what the job leaves unread.
#pragma once

#include "settings/settings_reader.h"

namespace qel {

// Reads the lines after the third section with the same reader and reports each to the observer:
// number lines as LineUse::AfterEnd, the others as LineUse::Text. It stops at the first line that
// cannot be read, which is reported as a stop like any other. The job itself never calls this.
void read_remaining_lines(SettingsReader& reader);

} // namespace qel
