// The standard descriptors at a program's start: one that is closed would
// be taken by the next file the program opens, which would then receive
// what was meant for standard output or error.

#ifndef LOTTERY_VERIFIER_IO_STANDARD_DESCRIPTORS_H_
#define LOTTERY_VERIFIER_IO_STANDARD_DESCRIPTORS_H_

#include "tools/lottery_verifier/base/result.h"

namespace lottery_verifier {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (for
// reading on 0, for writing on 1 and 2); open ones are left as they are.
// Call it first, before anything opens a file. Fails with "open /dev/null:
// cause", the cause being the system's description in lower case; the
// descriptors before the failing one are open then.
Status openClosedStandardDescriptors();

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_IO_STANDARD_DESCRIPTORS_H_
