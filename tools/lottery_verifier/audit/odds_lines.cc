/*
 * Writes the odds of one unlimited list as a single JSON line, built up in a text buffer shared
 * with the caller. The entries come one at a time from walkEntryReports, which reads them from the
 * list's text, so a long list is never held as a whole in JSON form. Whenever the buffer reaches
 * kOddsSpillBytes, it is handed to the caller's spill function, which must empty it.
 */
#include "tools/lottery_verifier/audit/odds_lines.h"

#include <cassert>
#include <charconv>
#include <optional>

#include "tools/lottery_verifier/audit/findings.h"

namespace lottery_verifier {
namespace {

template <typename Number>
void appendInteger(Number value, std::string* out) {
  // The longest 64-bit integers, such as -9223372036854775808, take 20 characters, so to_chars
  // cannot run out of room and its error code is not looked at.
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out->append(digits, static_cast<std::size_t>(end - digits));
}

void appendOptional(const std::optional<double>& value, std::string* out) {
  out->append(value ? formatJsonDouble(*value) : "null");
}

}  // namespace

void appendOddsLine(std::string_view weightsText, std::string_view firstFile,
                    std::uint64_t firstLine,
                    std::span<const std::uint64_t> observed,
                    const OddsSummary& summary, std::string* out,
                    const std::function<void(std::string*)>& spill) {
  const std::int64_t total = summary.TotalWeight;
  out->append("{\"weights\":");
  appendJsonString(weightsText, out);
  out->append(",\"first_file\":");
  appendJsonString(firstFile, out);
  out->append(",\"first_line\":");
  appendInteger(firstLine, out);
  out->append(",\"total\":");
  appendInteger(total, out);
  out->append(",\"entries\":[");
  bool first = true;
  walkEntryReports(RewardListText(weightsText), observed, summary,
                   [&](const EntryReport& entry) {
                     // Checked before each entry, so a line may reach the file in several writes.
                     // A spill that left the buffer full would be called again for every entry.
                     if (out->size() >= kOddsSpillBytes) spill(out);
                     out->append(first ? "{\"id\":" : ",{\"id\":");
                     first = false;
                     appendInteger(entry.ID, out);
                     out->append(",\"weight\":");
                     appendInteger(entry.Weight, out);
                     out->append(",\"nominal\":");
                     // A weight below 1 has no nominal share, so appendNominal is called for
                     // positive ones only.
                     if (entry.Weight >= 1) {
                       appendNominal(entry.Weight, total, out);
                     } else {
                       out->append("null");
                     }
                     // The count is a string because it can exceed 2^53, beyond which JSON readers
                     // that use doubles lose digits.
                     out->append(",\"count\":\"");
                     appendDecimal(entry.Count, out);
                     out->append("\",\"probability\":");
                     appendProbability(entry.Count, kDrawValueBits, out);
                     out->append(",\"observed\":");
                     appendInteger(entry.Observed, out);
                     out->append(",\"expected\":");
                     out->append(formatJsonDouble(entry.Expected));
                     out->push_back('}');
                   });
  out->append("],\"bias\":");
  appendOptional(summary.Bias, out);
  out->append(",\"draws\":");
  appendInteger(summary.Draws, out);
  if (summary.Fairness) {
    out->append(",\"chi2\":");
    out->append(formatJsonDouble(summary.Fairness->Chi2));
    out->append(",\"df\":");
    appendInteger(summary.Fairness->DegreesOfFreedom, out);
    out->append(",\"p\":");
    out->append(formatJsonDouble(summary.Fairness->P));
  } else {
    // The three keys stay in the line without a test, so every line has the same keys.
    out->append(",\"chi2\":null,\"df\":null,\"p\":null");
  }
  out->append("}\n");
  if (out->size() >= kOddsSpillBytes) spill(out);
}

}  // namespace lottery_verifier
