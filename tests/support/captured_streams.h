// A test helper shared by the tests of both tools: running a front end in
// this process with its standard output and standard error captured.

#ifndef LOTTERY_VERIFIER_TESTS_SUPPORT_CAPTURED_STREAMS_H_
#define LOTTERY_VERIFIER_TESTS_SUPPORT_CAPTURED_STREAMS_H_

#include <string>
#include <utility>

#include "tools/lottery_verifier/io/output.h"

namespace lottery_verifier {

// What a front end gave: its exit status and everything it wrote to each
// stream.
struct Outcome {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Calls body(out, err) with outputs that collect into strings, and returns
// its result with their whole text (flushed when the outputs end).
template <typename Body>
Outcome captureStreams(Body&& body) {
  Outcome outcome;
  {
    Output out(&outcome.Out), err(&outcome.Err);
    outcome.Status = std::forward<Body>(body)(out, err);
  }
  return outcome;
}

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_TESTS_SUPPORT_CAPTURED_STREAMS_H_
