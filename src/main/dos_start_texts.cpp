// The start-up stub's refusals, printed before the processor is known to run the compiled code:
// the stub reaches them by these names, so every DOS program carries them, whatever it links.
// They are the job's messages in DOS's framing; the host's code sees them only as bytes.
#include "control/messages.h"
#include "platform/dos/dollar_text.h"

extern "C" const auto dos_need_dos_text = qel::dos::dollar_text<qel::NEED_DOS_MESSAGE>;
extern "C" const auto dos_need_386_text = qel::dos::dollar_text<qel::NEED_386_MESSAGE>;
extern "C" const auto dos_not_enough_ram_text = qel::dos::dollar_text<qel::NOT_ENOUGH_RAM_MESSAGE>;
