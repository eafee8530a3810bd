// The start-up stub's refusals, printed before the processor is known to run the compiled code:
// the stub reaches them by these names, so every DOS program carries them, whatever it links.
#include "control/messages.h"

extern "C" const auto dos_need_dos_text = qel::dollar_text<qel::NEED_DOS_MESSAGE>;
extern "C" const auto dos_need_386_text = qel::dollar_text<qel::NEED_386_MESSAGE>;
