// slot-position: where the ichiban tables hold the top prizes, against ten
// equal parts of each pool.

#include "tools/lottery_verifier/audit/screens/slot_position.h"

#include <array>
#include <cassert>
#include <cmath>

#include "tools/lottery_verifier/audit/screens/screen_table.h"

namespace lottery_verifier {
namespace {

// Returns whole + rest / d as a double, on the same side of
// kMinExpectedPerCell as the exact value: the chi-square test pools a cell
// by that side. Requires: rest < d.
double expectedCount(unsigned __int128 whole, unsigned __int128 rest,
                     std::uint64_t d) {
  assert(rest < d);
  const double value = static_cast<double>(whole) +
                       static_cast<double>(rest) / static_cast<double>(d);
  // The exact value is at least 5 exactly when whole is, and the double of
  // such a whole is at least 5 too; below, the sum may round up to 5.
  if (whole < static_cast<unsigned __int128>(kMinExpectedPerCell) &&
      value >= kMinExpectedPerCell) {
    return std::nextafter(kMinExpectedPerCell, 0.0);
  }
  return value;
}

// The issues of a pool share its size and top slots: a part of b slots
// expects issues * topSlots * b / poolSize top prizes, taken exactly.
void slotPositions(const ScreenCounts& screenCounts, ScreenFamily& family) {
  const std::size_t pools = screenCounts.Pools().size();
  std::vector<PositionBins> observed(pools);
  std::vector<std::uint64_t> issues(pools);
  for (const IssueScreens& issue : screenCounts.Issues()) {
    if (!issue.Positions) continue;
    for (std::size_t b = 0; b < kPositionBins; ++b) {
      observed[issue.Pool][b] += (*issue.Positions)[b];
    }
    ++issues[issue.Pool];
  }
  for (std::size_t k = 0; k < pools; ++k) {
    if (issues[k] == 0) continue;
    const PoolScreens& pool = screenCounts.Pools()[k];
    const PositionBins sizes = positionBinSizes(pool.PoolSize);
    std::array<double, kPositionBins> expected{};
    for (std::size_t b = 0; b < kPositionBins; ++b) {
      // issues * topSlots * b / poolSize, with topSlots * b = whole *
      // poolSize + rest: each product stays below 2^128 (whole <= b,
      // rest < poolSize, both below 2^64, as is issues).
      const std::uint64_t n = pool.PoolSize;
      const unsigned __int128 slots =
          static_cast<unsigned __int128>(pool.Top.Slots) * sizes[b];
      const unsigned __int128 spill = (slots % n) * issues[k];
      expected[b] =
          expectedCount((slots / n) * issues[k] + spill / n, spill % n, n);
    }
    const std::optional<ChiSquareTest> test =
        chiSquareGoodnessOfFit(observed[k], expected);
    if (!test) continue;
    family.Tests.push_back(chiSquareScreenTest(FindingKind::kSlotPosition,
                                               pool.FirstRecord, &pool.Text,
                                               issues[k], *test));
  }
}

SkipReason run(const ScreenInput& input, ScreenFamily& family) {
  bool tables = false;
  for (const IssueScreens& issue : input.Sums.Issues()) {
    tables = tables || issue.Positions.has_value();
  }
  if (!tables) return "no ichiban table was built";
  const std::size_t before = family.Made();
  slotPositions(input.Sums, family);
  if (family.Made() == before) {
    return "no pool's tables hold enough top prizes for a chi-square test";
  }
  return std::nullopt;
}

void write(const ScreenTest& test, FindingWriter& finding) {
  writeChiSquareMembers(test, "issues", finding);
}

void chartBins(std::string_view name, const PositionBins& bins,
               JsonWriter& json) {
  json.Key(name).BeginArray();
  for (std::uint64_t bin : bins) json.Unsigned(bin);
  json.EndArray();
}

// A pool list's line: its size and top slots, the issues whose tables were
// built, the top prizes in each tenth of their slots and the tenths' sizes.
void chart(const ScreenCounts& sums, ListRef ref, ChartLines&,
           JsonWriter& json) {
  if (ref.Kind != ListKind::kPool) return;
  const PoolScreens& pool = sums.Pools()[ref.Index];
  PositionBins positions{};
  std::uint64_t issues = 0;
  for (const IssueScreens& issue : sums.Issues()) {
    if (issue.Pool != ref.Index || !issue.Positions) continue;
    ++issues;
    for (std::size_t b = 0; b < kPositionBins; ++b) {
      positions[b] += (*issue.Positions)[b];
    }
  }
  namespace key = json_key;
  json.Unsigned(key::kPool, pool.PoolSize)
      .Unsigned(key::kTopSlots, pool.Top.Slots)
      .Unsigned(key::kIssues, issues);
  chartBins(key::kPositions, positions, json);
  chartBins(key::kBinSlots, positionBinSizes(pool.PoolSize), json);
}

}  // namespace

void mergePositions(std::optional<PositionBins>& positions,
                    const std::optional<PositionBins>& later) {
  if (!positions) positions = later;
}

void encodePositions(const std::optional<PositionBins>& positions,
                     ByteWriter& out) {
  out.Bool(positions.has_value());
  for (std::uint64_t n : positions.value_or(PositionBins{})) out.U64(n);
}

std::optional<PositionBins> decodePositions(ByteReader& in) {
  const bool placed = in.Bool("issue positions");
  PositionBins bins{};
  for (std::uint64_t& n : bins) n = in.U64("issue position bin");
  if (!placed) return std::nullopt;
  return bins;
}

constinit const ScreenDef kSlotPositionScreen{"slot-position",
                                              FindingKind::kSlotPosition,
                                              needsOnly(&ScreenNeeds::Lists),
                                              run,
                                              write,
                                              chart};

}  // namespace lottery_verifier
