// The words of a failed file operation, as both tools print them:
// "read day1.jsonl: no such file or directory".

#ifndef LOTTERY_VERIFIER_TEXT_FILE_ERROR_H_
#define LOTTERY_VERIFIER_TEXT_FILE_ERROR_H_

#include <string>
#include <string_view>

namespace lottery_verifier {

// Returns the system's description of `errorNumber` starting in lower case
// ("no such file or directory").
std::string systemCause(int errorNumber);

// Returns "OPERATION NAME: CAUSE", the message of a failed operation on a
// named file ("open day1.jsonl: permission denied").
std::string fileErrorText(std::string_view operation, std::string_view name,
                          std::string_view cause);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_TEXT_FILE_ERROR_H_
