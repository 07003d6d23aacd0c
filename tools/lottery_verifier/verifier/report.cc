#include "tools/lottery_verifier/verifier/report.h"

#include <charconv>
#include <string>
#include <vector>

#include "tools/lottery_verifier/io/progress_meter.h"
#include "tools/lottery_verifier/io/quote.h"
#include "tools/lottery_verifier/io/receipt_rules.h"
#include "tools/lottery_verifier/verify/ichiban.h"
#include "tools/lottery_verifier/verify/rewards.h"
#include "tools/lottery_verifier/verify/unlimited.h"

namespace lottery_verifier {
namespace {

constexpr std::string_view kHeavyRule =
    "========================================\n";
constexpr std::string_view kLightRule =
    "----------------------------------------\n";

void printHead(Output& out, std::string_view title, std::string_view seed,
               std::int64_t issue) {
  out << kHeavyRule << title << '\n' << kHeavyRule;
  out << "Server Seed : " << InputText{seed} << '\n';
  out << "Issue ID    : " << issue << '\n';
}

void printFailure(Output& out, const Error& error) {
  out << InputText{failureLine(error)} << '\n';
}

// Prints the outcome of a draw and passes the draw on.
DrawResult printOutcome(Output& out, DrawResult result) {
  if (result.Failure) {
    printFailure(out, *result.Failure);
    return result;
  }
  out << result.Text << '\n' << kLightRule;
  out << "VERIFIED RESULT: Reward ID = " << result.RewardID << '\n'
      << kHeavyRule;
  return result;
}

// Prints the line of a draw that lacks an argument and fails with it.
Error missingArguments(Output& out) {
  out << kMissingArgumentsLine << '\n';
  return Error{std::string(kMissingArgumentsLine)};
}

// Returns the reward list of `text`; on a terminal with its names made
// terminal-safe, since names reach the report inside the draws' texts.
std::vector<RewardItem> rewardsToShow(const Output& out,
                                      std::string_view text) {
  std::vector<RewardItem> rewards = ParseRewardsString(text);
  if (out.IsTerminal()) {
    for (RewardItem& item : rewards) item.Name = terminalSafe(item.Name);
  }
  return rewards;
}

// Appends `value` left-aligned in a field of 10 characters (never cut).
void appendPadded(std::string& line, std::string_view value) {
  line.append(value);
  if (value.size() < 10) line.append(10 - value.size(), ' ');
}

// The part of a table row after the slot number, for each reward entry.
std::vector<std::string> rowTails(const std::vector<RewardItem>& rewards) {
  std::vector<std::string> tails;
  tails.reserve(rewards.size());
  for (const RewardItem& item : rewards) {
    std::string tail = " | ";
    appendPadded(tail, std::to_string(item.ID));
    tail.append(" | ").append(item.Name).append("\n");
    tails.push_back(std::move(tail));
  }
  return tails;
}

template <typename Index>
void printTable(Output& out, const DrawKey& key, std::int64_t issue,
                const std::vector<RewardItem>& rewards, Output* progress) {
  std::vector<Index> slots = expandSlots<Index>(rewards);
  {
    ProgressMeter meter(progress, "Shuffling");
    shuffleSlots<Index>(key, issue, std::span<Index>(slots), meter.Callback());
  }

  std::string head;
  appendPadded(head, "SLOT (NO.)");
  head.append(" | ");
  appendPadded(head, "REWARD ID");
  out << head << " | NAME\n" << kLightRule;

  std::vector<std::string> tails = rowTails(rewards);
  // Rows on a terminal show their own progress; a meter would mix with them.
  ProgressMeter meter(out.IsTerminal() ? nullptr : progress, "Writing");
  char number[24];
  for (std::size_t k = 0; k < slots.size(); ++k) {
    if (k % (1 << 20) == 0) meter.Update(k, slots.size());
    char* end = std::to_chars(number, number + 10, k + 1).ptr;
    while (end < number + 10) *end++ = ' ';
    out << std::string_view(number, 10) << tails[slots[k]];
  }
  out << kHeavyRule;
}

}  // namespace

Result<DrawResult> runUnlimited(Output& out, std::string_view seed,
                                std::int64_t issue, std::int64_t user,
                                std::string_view salt,
                                std::string_view weightsStr) {
  if (unlimitedArgumentsMissing(seed, issue, user, salt, weightsStr)) {
    return missingArguments(out);
  }
  printHead(out, "      UNLIMITED LOTTERY VERIFICATION    ", seed, issue);
  out << "User ID     : " << user << '\n';
  out << "Salt        : " << InputText{salt} << '\n' << kLightRule;
  // Elsewhere than on a terminal the names show as written, so the list is
  // drawn from its text in place: a long list is never held parsed.
  return printOutcome(out, out.IsTerminal()
                               ? VerifyUnlimited(seed, issue, user, salt,
                                                 rewardsToShow(out, weightsStr))
                               : VerifyUnlimited(seed, issue, user, salt,
                                                 RewardListText(weightsStr)));
}

Result<DrawResult> runIchiban(Output& out, std::string_view seed,
                              std::int64_t issue, std::int64_t slot,
                              std::string_view rewardsStr, Output* progress) {
  if (ichibanArgumentsMissing(seed, issue, slot, rewardsStr)) {
    return missingArguments(out);
  }
  std::vector<RewardItem> rewards = rewardsToShow(out, rewardsStr);
  printHead(out, "       ICHIBAN LOTTERY VERIFICATION     ", seed, issue);
  out << "Values      : " << static_cast<std::int64_t>(rewards.size())
      << " unique items expanded\n"
      << kLightRule;
  ProgressMeter meter(progress, "Tracing");
  return printOutcome(
      out, VerifyIchiban(seed, issue, slot, rewards, meter.Callback()));
}

void runInspectIchiban(Output& out, std::string_view seed, std::int64_t issue,
                       std::string_view rewardsStr, Output* progress) {
  if (ichibanTableArgumentsMissing(seed, issue, rewardsStr)) {
    missingArguments(out);
    return;
  }
  std::vector<RewardItem> rewards = rewardsToShow(out, rewardsStr);
  printHead(out, "     ICHIBAN GLOBAL INSPECTION          ", seed, issue);
  out << kLightRule;
  // A seed that does not decode would shuffle with a partial key and show
  // a table that is not the issue's; it is reported instead.
  Result<IchibanTableInputs> inputs = checkIchibanTable(seed, rewards);
  if (!inputs) return printFailure(out, inputs.error());
  DrawKey key(inputs.value().SeedKey);
  if (rewards.size() <= 0x100) {
    printTable<std::uint8_t>(out, key, issue, rewards, progress);
  } else if (rewards.size() <= 0x10000) {
    printTable<std::uint16_t>(out, key, issue, rewards, progress);
  } else {
    printTable<std::uint32_t>(out, key, issue, rewards, progress);
  }
}

}  // namespace lottery_verifier
