#include "tools/lottery_verifier/audit/report/odds_lines.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <optional>

#include "tools/lottery_verifier/audit/findings/findings.h"

namespace lottery_verifier {
namespace {

template <typename Number>
void appendInteger(Number value, std::string* out) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out->append(digits, static_cast<std::size_t>(end - digits));
}

void appendOptional(const std::optional<double>& value, std::string* out) {
  out->append(value ? formatJsonDouble(*value) : "null");
}

// Appends the members from "weights" to the "[" of "entries".
void appendHead(std::string_view text, std::string_view firstFile,
                std::uint64_t firstLine, std::uint64_t total,
                std::string* out) {
  out->append("{\"weights\":");
  appendJsonString(text, out);
  out->append(",\"first_file\":");
  appendJsonString(firstFile, out);
  out->append(",\"first_line\":");
  appendInteger(firstLine, out);
  out->append(",\"total\":");
  appendInteger(total, out);
  out->append(",\"entries\":[");
}

// Appends the members from "bias" to the end of the line.
void appendTail(const std::optional<double>& bias, std::uint64_t draws,
                const std::optional<ChiSquareTest>& fairness,
                std::string* out) {
  out->append("],\"bias\":");
  appendOptional(bias, out);
  out->append(",\"draws\":");
  appendInteger(draws, out);
  if (fairness) {
    out->append(",\"chi2\":");
    out->append(formatJsonDouble(fairness->Chi2));
    out->append(",\"df\":");
    appendInteger(fairness->DegreesOfFreedom, out);
    out->append(",\"p\":");
    out->append(formatJsonDouble(fairness->P));
  } else {
    out->append(",\"chi2\":null,\"df\":null,\"p\":null");
  }
  out->append("}\n");
}

}  // namespace

void appendPoolOddsLine(std::string_view listText, std::string_view firstFile,
                        std::uint64_t firstLine,
                        const std::vector<RewardItem>& items,
                        std::uint64_t poolSize,
                        std::span<const std::uint64_t> observed,
                        const std::optional<ChiSquareTest>& fairness,
                        std::string* out) {
  assert(observed.size() == items.size() && poolSize >= 1);
  std::uint64_t draws = 0;
  for (std::uint64_t count : observed) draws += count;
  appendHead(listText, firstFile, firstLine, poolSize, out);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A prize of no positive count holds no slot: it is never drawn.
    const std::int64_t count = std::max<std::int64_t>(items[i].Count, 0);
    out->append(i == 0 ? "{\"id\":" : ",{\"id\":");
    appendInteger(items[i].ID, out);
    out->append(",\"weight\":");
    appendInteger(items[i].Count, out);
    out->append(",\"nominal\":");
    const auto pool = static_cast<std::int64_t>(poolSize);
    if (count >= 1) {
      appendNominal(count, pool, out);
    } else {
      out->append("null");
    }
    out->append(",\"count\":\"");
    appendInteger(count, out);
    out->append("\",\"probability\":");
    if (count >= 1) {
      appendNominal(count, pool, out);
    } else {
      out->push_back('0');
    }
    out->append(",\"observed\":");
    appendInteger(observed[i], out);
    out->append(",\"expected\":");
    out->append(formatJsonDouble(static_cast<double>(draws) *
                                 static_cast<double>(count) /
                                 static_cast<double>(poolSize)));
    out->push_back('}');
  }
  appendTail(std::nullopt, draws, fairness, out);
}

void appendOddsLine(std::string_view weightsText, std::string_view firstFile,
                    std::uint64_t firstLine,
                    std::span<const std::uint64_t> observed,
                    const OddsSummary& summary, std::string* out,
                    const std::function<void(std::string*)>& spill) {
  const std::int64_t total = summary.TotalWeight;
  appendHead(weightsText, firstFile, firstLine,
             static_cast<std::uint64_t>(total), out);
  bool first = true;
  walkEntryReports(RewardListText(weightsText), observed, summary,
                   [&](const EntryReport& entry) {
                     if (out->size() >= kOddsSpillBytes) spill(out);
                     out->append(first ? "{\"id\":" : ",{\"id\":");
                     first = false;
                     appendInteger(entry.ID, out);
                     out->append(",\"weight\":");
                     appendInteger(entry.Weight, out);
                     out->append(",\"nominal\":");
                     if (entry.Weight >= 1) {
                       appendNominal(entry.Weight, total, out);
                     } else {
                       out->append("null");
                     }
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
  appendTail(summary.Bias, summary.Draws, summary.Fairness, out);
  if (out->size() >= kOddsSpillBytes) spill(out);
}

}  // namespace lottery_verifier
