// What a Ctrl-Break leaves in the BIOS's data for DOS to find after the program has taken it.
#pragma once

namespace qel::dos {

// Clears the BIOS's break flag and takes the break's empty key out of the keyboard buffer, so
// that a DOS that looks at either (FreeDOS does) finds no break at the program's last calls and
// records a normal end; the shell finds none either. Keys typed ahead stay, in their order.
void forget_break_traces();

} // namespace qel::dos
