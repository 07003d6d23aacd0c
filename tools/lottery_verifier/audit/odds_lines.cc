#include "tools/lottery_verifier/audit/odds_lines.h"

#include <cassert>
#include <charconv>

#include "tools/lottery_verifier/audit/findings.h"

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

}  // namespace

void appendOddsLine(std::string_view weightsText, std::string_view firstFile,
                    std::uint64_t firstLine, const OddsReport& report,
                    std::string* out) {
  const UnlimitedOdds& odds = report.Odds;
  out->append("{\"weights\":");
  appendJsonString(weightsText, out);
  out->append(",\"first_file\":");
  appendJsonString(firstFile, out);
  out->append(",\"first_line\":");
  appendInteger(firstLine, out);
  out->append(",\"total\":");
  appendInteger(odds.TotalWeight, out);
  out->append(",\"entries\":[");
  for (std::size_t i = 0; i < report.Entries.size(); ++i) {
    const EntryReport& entry = report.Entries[i];
    out->append(i == 0 ? "{\"id\":" : ",{\"id\":");
    appendInteger(entry.ID, out);
    out->append(",\"weight\":");
    appendInteger(entry.Weight, out);
    out->append(",\"nominal\":");
    if (entry.Weight >= 1) {
      appendNominal(entry.Weight, odds.TotalWeight, out);
    } else {
      out->append("null");
    }
    out->append(",\"count\":\"");
    appendDecimal(entry.Count, out);
    out->append("\",\"probability\":");
    appendProbability(odds, i, out);
    out->append(",\"observed\":");
    appendInteger(entry.Observed, out);
    out->append(",\"expected\":");
    out->append(formatJsonDouble(entry.Expected));
    out->push_back('}');
  }
  out->append("],\"bias\":");
  appendOptional(report.Bias, out);
  out->append(",\"draws\":");
  appendInteger(report.Draws, out);
  if (report.Fairness) {
    out->append(",\"chi2\":");
    out->append(formatJsonDouble(report.Fairness->Chi2));
    out->append(",\"df\":");
    appendInteger(report.Fairness->DegreesOfFreedom, out);
    out->append(",\"p\":");
    out->append(formatJsonDouble(report.Fairness->P));
  } else {
    out->append(",\"chi2\":null,\"df\":null,\"p\":null");
  }
  out->append("}\n");
}

}  // namespace lottery_verifier
