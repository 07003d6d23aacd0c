// Which characters can be shown as they are in messages and reports.

#ifndef LOTTERY_VERIFIER_TEXT_PRINTABLE_H_
#define LOTTERY_VERIFIER_TEXT_PRINTABLE_H_

namespace lottery_verifier {

// True when the code point is printable: a letter, mark, number, punctuation
// or symbol in the Unicode 15.0.0 database, or U+0020. False for all other
// values, including surrogates and values above U+10FFFF.
bool isPrintableRune(char32_t r);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_TEXT_PRINTABLE_H_
