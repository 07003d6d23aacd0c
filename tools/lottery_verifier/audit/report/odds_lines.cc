/*
 * Builds the JSON text of one odds line in the caller's string, as a head, one object per entry
 * and a tail. The head leaves an object and an array open that the tail closes, so the two go in
 * pairs around the entries. A pool list's entries come from items already in memory and its line
 * is appended whole, while a weight list's are walked again from its text, with totals and test
 * results taken from a summary made beforehand, and are spilled between entries.
 */
#include "tools/lottery_verifier/audit/report/odds_lines.h"

#include <algorithm>
#include <cassert>
#include <optional>

#include "tools/lottery_verifier/audit/findings/json_writer.h"

namespace lottery_verifier {
namespace {

namespace key = json_key;

// Appends a bare value, so the caller must have written its key just before.
void appendOptional(const std::optional<double>& value, JsonWriter* json) {
  if (value) {
    json->Double(*value);
  } else {
    json->Null();
  }
}

// Appends the members from "weights" to the "[" of "entries".
void appendHead(std::string_view text, std::string_view firstFile,
                std::uint64_t firstLine, std::uint64_t total,
                JsonWriter* json) {
  json->BeginObject()
      .Text(key::kWeights, text)
      .Text(key::kFirstFile, firstFile)
      .Unsigned(key::kFirstLine, firstLine)
      .Unsigned(key::kTotal, total)
      .Key(key::kEntries)
      .BeginArray();
}

// Appends the members from "bias" to the end of the line.
void appendTail(const std::optional<double>& bias, std::uint64_t draws,
                const std::optional<ChiSquareTest>& goodnessOfFit,
                JsonWriter* json) {
  json->EndArray().Key(key::kBias);
  appendOptional(bias, json);
  json->Unsigned(key::kDraws, draws);
  if (goodnessOfFit) {
    json->Double(key::kChi2, goodnessOfFit->Chi2)
        .Integer(key::kDF, goodnessOfFit->DegreesOfFreedom)
        .Double(key::kP, goodnessOfFit->P);
  } else {
    // The three keys are written even without a test, so that every line has the same members.
    json->Key(key::kChi2).Null().Key(key::kDF).Null().Key(key::kP).Null();
  }
  json->EndObject().EndLine();
}

// Writes "nominal": the share `weight` of `total`, null when the weight is
// not positive.
void writeNominal(std::int64_t weight, std::int64_t total, JsonWriter* json) {
  json->Key(key::kNominal);
  if (weight >= 1) {
    appendNominal(weight, total, json->Value());
  } else {
    json->Null();
  }
}

// Writes "count": the exact count as a string of decimal digits.
void writeQuotedCount(const Uint128& count, JsonWriter* json) {
  // The digits are put straight into the output between hand-written quotes, as digits need no
  // escaping. Being a string, a count above 2^53 keeps its last digits in readers that hold
  // numbers as doubles.
  std::string* out = json->Key(key::kCount).Value();
  out->push_back('"');
  appendDecimal(count, out);
  out->push_back('"');
}

}  // namespace

void appendPoolOddsLine(std::string_view listText, std::string_view firstFile,
                        std::uint64_t firstLine,
                        const std::vector<RewardItem>& items,
                        std::uint64_t poolSize,
                        std::span<const std::uint64_t> observed,
                        const std::optional<ChiSquareTest>& goodnessOfFit,
                        std::string* out) {
  // The loop below indexes `observed` by item and divides by `poolSize`.
  assert(observed.size() == items.size() && poolSize >= 1);
  std::uint64_t draws = 0;
  for (std::uint64_t count : observed) draws += count;
  JsonWriter json(out);
  appendHead(listText, firstFile, firstLine, poolSize, &json);
  const auto pool = static_cast<std::int64_t>(poolSize);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A prize of no positive count holds no slot: it is never drawn.
    const std::int64_t count = std::max<std::int64_t>(items[i].Count, 0);
    json.BeginObject()
        .Integer(key::kID, items[i].ID)
        .Integer(key::kWeight, items[i].Count);
    // Takes the clamped count, unlike "weight" above: an item with Count -3 gets weight -3,
    // nominal null, count "0", probability 0 and expected 0.
    writeNominal(count, pool, &json);
    writeQuotedCount(static_cast<std::uint64_t>(count), &json);
    json.Key(key::kProbability);
    if (count >= 1) {
      appendNominal(count, pool, json.Value());
    } else {
      json.Raw("0");
    }
    // The factors become doubles before they are multiplied, so the product cannot wrap around.
    // With 200 draws, a count of 3 and a pool of 80, 200 * 3 / 80 gives 7.5.
    json.Unsigned(key::kObserved, observed[i])
        .Double(key::kExpected, static_cast<double>(draws) *
                                    static_cast<double>(count) /
                                    static_cast<double>(poolSize))
        .EndObject();
  }
  appendTail(std::nullopt, draws, goodnessOfFit, &json);
}

void appendOddsLine(std::string_view weightsText, std::string_view firstFile,
                    std::uint64_t firstLine,
                    std::span<const std::uint64_t> observed,
                    const OddsSummary& summary, std::string* out,
                    const std::function<void(std::string*)>& spill) {
  const std::int64_t total = summary.TotalWeight;
  JsonWriter json(out);
  appendHead(weightsText, firstFile, firstLine,
             static_cast<std::uint64_t>(total), &json);
  walkEntryReports(RewardListText(weightsText), observed, summary,
                   [&](const EntryReport& entry) {
                     // Checked between entries, so `*out` can pass the limit by about one entry.
                     // Lines of earlier lists still held in `*out` count towards the limit and
                     // leave with it.
                     if (out->size() >= kOddsSpillBytes) spill(out);
                     json.BeginObject()
                         .Integer(key::kID, entry.ID)
                         .Integer(key::kWeight, entry.Weight);
                     writeNominal(entry.Weight, total, &json);
                     writeQuotedCount(entry.Count, &json);
                     appendProbability(entry.Count, kDrawValueBits,
                                       json.Key(key::kProbability).Value());
                     json.Unsigned(key::kObserved, entry.Observed)
                         .Double(key::kExpected, entry.Expected)
                         .EndObject();
                   });
  appendTail(summary.Bias, summary.Draws, summary.GoodnessOfFit, &json);
  // A shorter remainder stays in `*out` for the caller to write, as writeOdds does after its last
  // list.
  if (out->size() >= kOddsSpillBytes) spill(out);
}

}  // namespace lottery_verifier
