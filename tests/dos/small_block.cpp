// The start-up stub's refusal for the tests' helper programs, which link none of QELSET.COM's own
// system part: DOS gave less than the program's segment, so it ends at once with code 8.
#include "platform/dos/dos_calls.h"

extern "C" [[noreturn]] void dos_refuse_small_block() { qel::dos::dos_exit(8); }
