// Fuzzes the JSON reader and receipt decoding. A syntax error must be what
// decoding reports; a receipt that decodes must give, through verify-file,
// exactly the report of the equivalent command line. The input's lines,
// read one after another as a ledger's are, must each decode as they do
// alone.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/verify_file_report.h"
#include "tools/lottery_verifier/io/json_reader.h"
#include "tools/lottery_verifier/io/ledger_line_decoder.h"
#include "tools/lottery_verifier/io/receipt.h"
#include "tools/lottery_verifier/verifier/cli.h"

namespace lv = lottery_verifier;

namespace {

std::string commandLineReport(const lv::Receipt& r) {
  std::vector<std::string> args;
  if (r.Mode == "unlimited") {
    args = {"verify-unlimited",
            "--seed=" + r.Seed,
            "--issue=" + std::to_string(r.IssueID),
            "--user=" + std::to_string(r.UserID),
            "--salt=" + r.Salt,
            "--weights=" + r.Weights};
  } else {
    args = {"verify-ichiban", "--seed=" + r.Seed,
            "--issue=" + std::to_string(r.IssueID),
            "--slot=" + std::to_string(r.SlotIndex), "--rewards=" + r.Rewards};
  }
  std::string out, err;
  lv::Output o(&out), e(&err);
  if (lv::runCommandLine(args, o, e) != 0) std::abort();
  o.Flush();
  return out;
}

// Decodes each line of `content` after the ones before it with one ledger
// line decoder, and compares it with the general reader on that line alone.
// A second decoder is given the rest of the content at each line: it must
// find a line like the last one, and its end, exactly when the first does.
void checkLedgerLines(std::string_view content) {
  lv::LedgerLineDecoder decoder, joined;
  while (!content.empty()) {
    const std::size_t like = joined.DecodeLikeLast(content);
    const std::string_view line = content.substr(0, content.find('\n'));
    content.remove_prefix(std::min(content.size(), line.size() + 1));
    const lv::Status got = decoder.Decode(line);
    if ((like != std::string_view::npos) != (got && decoder.LikeLast())) {
      std::abort();
    }
    if (like == std::string_view::npos) {
      if (joined.Decode(line).has_value() != got.has_value()) std::abort();
    } else if (like != line.size() || !(joined.Record() == decoder.Record())) {
      std::abort();
    }
    lv::Result<lv::LedgerRecord> alone = lv::decodeLedgerRecordByReader(line);
    if (got.has_value() != alone.has_value()) std::abort();
    if (alone.has_value() ? !(decoder.Record() == alone.value())
                          : got.error() != alone.error()) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view content(reinterpret_cast<const char*>(data), size);
  checkLedgerLines(content);
  lv::Status syntax = lv::checkJsonSyntax(content);
  lv::Result<lv::Receipt> receipt = lv::decodeReceipt(content);
  if (!syntax) {
    if (receipt.has_value() || receipt.error() != syntax.error()) std::abort();
    return 0;
  }
  if (!receipt.has_value()) return 0;
  const lv::Receipt& r = receipt.value();
  if (r.Mode != "unlimited" && r.Mode != "ichiban") return 0;
  if (lv::verifyFileReport(content) != commandLineReport(r)) std::abort();
  return 0;
}
