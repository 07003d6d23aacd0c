// Fuzzes the audit of one ledger line: its verdict must be what verify-file
// says about the same line alone, the same message for a record that cannot
// be recomputed and the same reward ID for one that verifies. Ledger keys of
// the wrong type, which verify-file skips, must be reported as such. Each
// line of the input, checked after the ones before it, must be checked as
// it is alone.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/verify_file_report.h"
#include "tools/lottery_verifier/audit/check/line_check.h"
#include "tools/lottery_verifier/audit/ledger/record_comparer.h"
#include "tools/lottery_verifier/io/ledger_line_decoder.h"
#include "tools/lottery_verifier/io/receipt.h"

namespace lv = lottery_verifier;

namespace {

bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The audit's check of `line` alone, ichiban rewards resolved.
lv::CheckedLine auditLine(std::string_view line) {
  lv::LineChecker checker(lv::SeedHashOf::kText);
  lv::CheckedLine checked = checker.CheckLine(line, 1);
  lv::RecordComparer comparer;
  comparer.Admit(0, std::span<lv::CheckedLine>(&checked, 1));
  comparer.Resolve();
  return checked;
}

void require(bool condition) {
  if (!condition) std::abort();
}

// True when two checks of one line agree in all they found.
bool sameCheck(const lv::CheckedLine& a, const lv::CheckedLine& b) {
  auto same = [](const auto* x, const auto* y) {
    return x == nullptr ? y == nullptr : y != nullptr && *x == *y;
  };
  if (a.Line != b.Line || !same(a.Invalid.get(), b.Invalid.get())) {
    return false;
  }
  if (a.Invalid) return true;
  const bool sameCommitment =
      a.BadSeedHash == nullptr
          ? b.BadSeedHash == nullptr
          : b.BadSeedHash != nullptr &&
                a.BadSeedHash->Given == b.BadSeedHash->Given &&
                a.BadSeedHash->Computed == b.BadSeedHash->Computed;
  return a.Mode == b.Mode && a.IssueID == b.IssueID && a.Slot == b.Slot &&
         a.Claimed == b.Claimed && a.UserID == b.UserID && a.Time == b.Time &&
         a.Expected == b.Expected && a.WinIndex == b.WinIndex &&
         a.DrawDigest == b.DrawDigest &&
         a.CommitmentChecked == b.CommitmentChecked && sameCommitment &&
         same(a.SeedKey, b.SeedKey) &&
         (a.Rewards == nullptr
              ? b.Rewards == nullptr
              : b.Rewards != nullptr && a.Rewards->Text == b.Rewards->Text) &&
         (a.Weights == nullptr
              ? b.Weights == nullptr
              : b.Weights != nullptr && *a.Weights->Text == *b.Weights->Text);
}

// Each line of `text`, checked after the lines before it, gives what it
// gives checked alone.
void checkInTurn(std::string_view text) {
  lv::LineChecker checker(lv::SeedHashOf::kText);
  checker.StartBatch();
  std::vector<lv::CheckedLine> lines;
  checker.CheckChunk(text, 1, &lines);
  std::size_t k = 0;
  for (std::uint64_t number = 1; !text.empty(); ++number) {
    const std::string_view line = text.substr(0, text.find('\n'));
    text.remove_prefix(std::min(text.size(), line.size() + 1));
    if (isBlank(line)) continue;
    require(k < lines.size());
    lv::LineChecker alone(lv::SeedHashOf::kText);
    require(sameCheck(lines[k++], alone.CheckLine(line, number)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkInTurn(text);
  const std::string_view line = text.substr(0, text.find('\n'));
  if (isBlank(line)) return 0;
  const lv::CheckedLine checked = auditLine(line);
  require(!checked.DuplicateOf && !checked.ConflictsWith && !checked.RepeatOf);

  lv::Result<lv::Receipt> receipt = lv::decodeReceipt(line);
  if (receipt && !lv::decodeLedgerRecord(line)) {
    const std::string& message = *checked.Invalid;
    require(message.find(" into field reward_id of type int64") !=
                std::string::npos ||
            message.find(" into field seed_hash of type string") !=
                std::string::npos ||
            message.find(" into field time of type timestamp") !=
                std::string::npos);
    return 0;
  }
  const std::string report = lv::verifyFileReport(line);
  if (!report.starts_with("====")) {
    require(checked.Invalid && *checked.Invalid + "\n" == report);
    return 0;
  }
  const std::size_t failed = report.find("\nVerification FAILED: ");
  if (failed != std::string::npos) {
    const std::size_t end = report.find('\n', failed + 1);
    require(checked.Invalid &&
            *checked.Invalid == report.substr(failed + 1, end - failed - 1));
    return 0;
  }
  const std::string verified = "VERIFIED RESULT: Reward ID = ";
  const std::size_t at = report.find(verified);
  require(at != std::string::npos && !checked.Invalid);
  require(report.substr(at + verified.size(),
                        report.find('\n', at) - at - verified.size()) ==
          std::to_string(checked.Expected));
  return 0;
}
