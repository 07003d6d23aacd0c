/*
 * Writes the charts file as JSON Lines: first a line for each list of rewards or weights that has
 * screens, then the lines of players. The screens in kScreenTable supply the members through their
 * chart functions, while ChartFile begins and ends the lines. Text collects in memory and goes to
 * the file in pieces, and the first failed write is what writeChartLines returns.
 */
#include "tools/lottery_verifier/audit/report/chart_lines.h"

#include <optional>
#include <string>
#include <unordered_map>

#include "tools/lottery_verifier/audit/findings/json_writer.h"
#include "tools/lottery_verifier/audit/findings/packed_place.h"
#include "tools/lottery_verifier/audit/report/list_findings.h"
#include "tools/lottery_verifier/audit/report/odds_lines.h"
#include "tools/lottery_verifier/audit/screens/screen_table.h"

namespace lottery_verifier {
namespace {

namespace key = json_key;

// The charts file's text, written a line at a time and handed to the file
// in pieces of about kOddsSpillBytes.
class ChartFile final : public ChartLines {
 public:
  ChartFile(const AuditReport& report, ReplacementFile* charts)
      : report_(report), charts_(charts) {}

  // Writes the ledger's name under `name`, but the line always under kFirstLine.
  void Place(std::string_view name, std::uint64_t packed,
             JsonWriter& json) override {
    const RecordPlace place = unpackPlace(packed);
    json.Text(name, report_.LedgerName(place.File))
        .Unsigned(key::kFirstLine, place.Line);
  }

  // Begins a list's line: its text under `textKey`, then its first record.
  JsonWriter& List(std::string_view textKey, std::string_view text,
                   std::uint64_t firstRecord) {
    // One writer serves every line, so a returned reference is good only until the next line
    // begins. An open player line is not closed here, so lists must all be written before the
    // first player.
    json_ = JsonWriter(&text_);
    json_.BeginObject().Text(textKey, text);
    Place(key::kFirstFile, firstRecord, json_);
    return json_;
  }

  JsonWriter& Player(std::int64_t userID, std::uint64_t firstRecord) override {
    // A screen does not end its players' lines itself: the next player ends the one before, and
    // EndPlayer the last.
    EndPlayer();
    json_ = JsonWriter(&text_);
    json_.BeginObject().Integer(key::kUserID, userID);
    Place(key::kFirstFile, firstRecord, json_);
    inPlayer_ = true;
    return json_;
  }

  // Ends the line begun last.
  void EndLine() {
    json_.EndObject().EndLine();
    // Checked only between lines, so a piece always holds whole lines and may run past
    // kOddsSpillBytes by part of one.
    spill(kOddsSpillBytes);
  }
  void EndPlayer() {
    if (inPlayer_) EndLine();
    inPlayer_ = false;
  }

  // Hands the rest to the file; the first failed write, if any.
  Status Finish() {
    EndPlayer();
    // A least size of 0 lets any remainder through, however short.
    spill(0);
    return written_;
  }

 private:
  void spill(std::size_t least) {
    if (text_.size() < least) return;
    // After a failed write nothing more is written, which keeps the first error, yet the text is
    // still cleared so that it does not pile up in memory.
    if (written_) written_ = charts_->Write(text_);
    text_.clear();
  }

  const AuditReport& report_;
  ReplacementFile* charts_;
  std::string text_;
  JsonWriter json_{&text_};
  bool inPlayer_ = false;
  Status written_;
};

// Writes the line of `list`: its head, then each charting row's members.
void chartList(const ScreenCounts& screens, ListRef list, JsonWriter& json,
               ChartFile& file) {
  // Table order fixes the order of the members, and a screen with no list chart is passed over.
  for (const ScreenDef* screen : kScreenTable) {
    if (screen->ChartList != nullptr) {
      screen->ChartList(screens, list, file, json);
    }
  }
  file.EndLine();
}

}  // namespace

Status writeChartLines(std::span<const UnlimitedTally> tallies,
                       const ScreenCounts& screens, const AuditReport& report,
                       ReplacementFile* charts) {
  // Keyed by address, since a turn's Pool points at the element in `screens` itself; `at` below
  // throws for a pool from anywhere else.
  std::unordered_map<const PoolScreens*, std::size_t> poolIndex;
  for (std::size_t k = 0; k < screens.Pools().size(); ++k) {
    poolIndex.emplace(&screens.Pools()[k], k);
  }
  // Tallies and weight lists are separate objects, so they are matched by the bytes of their
  // fingerprints.
  std::unordered_map<std::string, std::size_t> weightsOf;
  for (std::size_t k = 0; k < screens.WeightLists().size(); ++k) {
    const Digest& fingerprint = screens.WeightLists()[k].Fingerprint;
    weightsOf.emplace(std::string(fingerprint.begin(), fingerprint.end()), k);
  }
  ChartFile file(report, charts);
  for (const OrderedList& turn : listsInOrder(tallies, screens)) {
    if (turn.Pool != nullptr) {
      const std::size_t k = poolIndex.at(turn.Pool);
      chartList(
          screens, poolRef(k),
          file.List(key::kRewards, turn.Pool->Text, turn.Pool->FirstRecord),
          file);
    } else if (const auto at =
                   weightsOf.find(std::string(turn.Tally->Fingerprint.begin(),
                                              turn.Tally->Fingerprint.end()));
               at != weightsOf.end()) {
      // Reached only for tallies with a matching weight list; the others get no line.
      const WeightScreens& list = screens.WeightLists()[at->second];
      chartList(screens, weightRef(at->second),
                file.List(key::kWeights, *list.Text, list.FirstRecord), file);
    }
  }
  for (const ScreenDef* screen : kScreenTable) {
    if (screen->ChartPlayers != nullptr) {
      screen->ChartPlayers(screens, file);
      // Ends the screen's last player line, so that the next screen starts on a new one.
      file.EndPlayer();
    }
  }
  return file.Finish();
}

}  // namespace lottery_verifier
