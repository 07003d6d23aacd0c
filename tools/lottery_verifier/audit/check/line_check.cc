#include "tools/lottery_verifier/audit/check/line_check.h"

// The low-level SHA-256 calls hash the many short inputs of an audit
// without the per-call set-up of the EVP interface.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <cassert>
#include <cstring>
#include <utility>

#include "tools/lottery_verifier/verify/hex.h"
#include "tools/lottery_verifier/verify/ichiban.h"
#include "tools/lottery_verifier/verify/unlimited.h"

namespace lottery_verifier {
namespace {

// Seeds and reward lists kept between lines; past this many, the caches
// start afresh at the next batch.
constexpr std::size_t kMaxCached = 4096;

// Accumulates fields and gives the first 16 bytes of their SHA-256. The
// encoding is unambiguous: a number takes its 64 bits in 7-bit groups, low
// group first, with the high bit of each byte but the last set; a byte
// string takes its length so first; the last byte string needs no length.
// Short fields keep a draw's digest within one block of the hash.
class DigestBuilder {
 public:
  DigestBuilder() { SHA256_Init(&ctx_); }
  DigestBuilder& Number(std::int64_t value) {
    std::uint8_t bytes[10];
    std::size_t used = 0;
    for (auto bits = static_cast<std::uint64_t>(value);; bits >>= 7) {
      bytes[used++] =
          static_cast<std::uint8_t>((bits & 0x7f) | (bits >= 0x80 ? 0x80 : 0));
      if (bits < 0x80) break;
    }
    return Last({bytes, used});
  }
  DigestBuilder& Bytes(std::span<const std::uint8_t> data) {
    return Number(static_cast<std::int64_t>(data.size())).Last(data);
  }
  DigestBuilder& Last(std::span<const std::uint8_t> data) {
    // Short fields are gathered, so that the hash sees few updates.
    if (staged_ + data.size() > sizeof stage_) flush();
    if (data.size() > sizeof stage_) {
      SHA256_Update(&ctx_, data.data(), data.size());
    } else {
      std::memcpy(stage_ + staged_, data.data(), data.size());
      staged_ += data.size();
    }
    return *this;
  }
  Digest Finish() {
    flush();
    std::uint8_t full[SHA256_DIGEST_LENGTH];
    SHA256_Final(full, &ctx_);
    Digest digest;
    std::memcpy(digest.data(), full, digest.size());
    return digest;
  }

 private:
  void flush() {
    SHA256_Update(&ctx_, stage_, staged_);
    staged_ = 0;
  }

  SHA256_CTX ctx_;
  std::uint8_t stage_[128];
  std::size_t staged_ = 0;
};

// Adds one entry of a reward list to its fingerprint.
void digestEntry(std::int64_t id, std::string_view name, std::int64_t count,
                 DigestBuilder* digest) {
  digest->Number(id)
      .Bytes({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()})
      .Number(count);
}

// Returns the list of `text`: its fingerprint, size and total, and with
// `keepEntries` the ID and weight of each entry. Reads the text once.
std::unique_ptr<WeightList> readWeightList(
    std::shared_ptr<const std::string> text, bool keepEntries) {
  auto list = std::make_unique<WeightList>();
  DigestBuilder digest;
  ItemNameBuffer name;
  std::int64_t sum = 0;
  list->Size = walkUnlimitedRanges(
      RewardListText(*text), [&](std::size_t, const RewardEntry& entry,
                                 std::int64_t, std::int64_t end) {
        // As rewardsFingerprint of the parsed list: Count is Number.
        digestEntry(entry.ID, entry.ItemName(&name), entry.Number, &digest);
        if (keepEntries) list->Entries.push_back({entry.ID, entry.Number});
        sum = end;
        return false;
      });
  list->Fingerprint = digest.Finish();
  if (Result<std::int64_t> total = unlimitedTotal(sum)) {
    list->TotalWeight = total.value();
  }
  list->Text = std::move(text);
  return list;
}

// The bytes a kept weight list holds.
std::size_t heldBytes(const WeightList& list) {
  return list.Text->size() + list.Entries.capacity() * sizeof(WeightedID);
}

bool isBlank(std::string_view line) {
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\r') return false;
  }
  return true;
}

// True when `given` is `lowerHex` with any letters in either case.
bool sameHex(std::string_view given, std::string_view lowerHex) {
  if (given.size() != lowerHex.size()) return false;
  if (given == lowerHex) return true;
  for (std::size_t i = 0; i < given.size(); ++i) {
    const char c = given[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) !=
        lowerHex[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string lineTooLongMessage() {
  return "Error reading file: line is larger than the limit of " +
         std::to_string(kMaxReceiptBytes) + " bytes";
}

Digest rewardsFingerprint(const std::vector<RewardItem>& items) {
  DigestBuilder digest;
  for (const RewardItem& item : items) {
    digestEntry(item.ID, item.Name, item.Count, &digest);
  }
  return digest.Finish();
}

std::string sha256Hex(std::string_view bytes) {
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  SHA256_Update(&ctx, bytes.data(), bytes.size());
  SHA256_Final(digest, &ctx);
  return encodeHex(digest);
}

// What is kept of one seed text: its key states and its hashes, each made
// when first needed.
struct LineChecker::SeedEntry {
  std::optional<std::vector<std::uint8_t>> Bytes;  // unset: does not decode
  std::unique_ptr<DrawKey> Key;
  MultiBufferDraws::KeyStates States;
  std::string TextHash;
  std::string BytesHash;
};

LineChecker::LineChecker(SeedHashOf seedHashOf)
    : seedHashOf_(seedHashOf),
      noKey_(std::span<const std::uint8_t>()),
      draws_(noKey_) {}

LineChecker::~LineChecker() = default;

void LineChecker::StartBatch() {
  // The lines of the batch before last are written: nothing points into
  // the cache that they used, which was retired before the last batch.
  retired_ = Cache();
  if (cache_.Seeds.size() + cache_.Lists.size() + cache_.Weights.size() <=
          kMaxCached &&
      cache_.WeightBytes <= kMaxKeptWeightBytes) {
    return;
  }
  retired_ = std::move(cache_);
  cache_ = Cache();
  lastSeed_ = nullptr;
  lastList_ = nullptr;
  lastWeights_ = nullptr;
  shape_ = IchibanShape();
}

LineChecker::SeedEntry& LineChecker::seed(const std::string& text) {
  if (lastSeed_ != nullptr && *lastSeedText_ == text) return *lastSeed_;
  auto [at, inserted] = cache_.Seeds.try_emplace(text);
  if (inserted) {
    auto entry = std::make_unique<SeedEntry>();
    HexDecoding decoded = decodeHex(text);
    if (!decoded.Failure) {
      entry->Key = std::make_unique<DrawKey>(decoded.Bytes);
      draws_.PrepareKey(*entry->Key, &entry->States);
      entry->Bytes = std::move(decoded.Bytes);
    }
    at->second = std::move(entry);
  }
  lastSeedText_ = &at->first;
  lastSeed_ = at->second.get();
  return *lastSeed_;
}

const RewardList& LineChecker::rewards(const std::string& text) {
  if (lastList_ != nullptr && lastList_->Text == text) return *lastList_;
  auto [at, inserted] = cache_.Lists.try_emplace(text);
  if (inserted) {
    auto list = std::make_unique<RewardList>();
    list->Text = text;
    list->Items = ParseRewardsString(text);
    list->Fingerprint = rewardsFingerprint(list->Items);
    if (Result<std::uint64_t> size = poolSize(list->Items)) {
      list->PoolSize = size.value();
    }
    at->second = std::move(list);
  }
  lastList_ = at->second.get();
  return *lastList_;
}

const WeightList& LineChecker::weights(const std::string& text,
                                       std::string* own) {
  if (lastWeights_ != nullptr && *lastWeights_->Text == text) {
    return *lastWeights_;
  }
  auto at = cache_.Weights.find(text);
  if (at == cache_.Weights.end()) {
    const bool compact = text.size() <= kMaxCompactListBytes;
    auto shared = own != nullptr
                      ? std::make_shared<const std::string>(std::move(*own))
                      : std::make_shared<const std::string>(text);
    std::unique_ptr<WeightList> list =
        readWeightList(std::move(shared), compact);
    cache_.WeightBytes += heldBytes(*list);
    const std::string_view key = *list->Text;
    at = cache_.Weights.emplace(key, std::move(list)).first;
  }
  lastWeights_ = at->second.get();
  return *lastWeights_;
}

void LineChecker::checkSeedHash(const std::string& seedText, SeedEntry& entry,
                                const std::optional<std::string>& given,
                                CheckedLine* line) {
  if (!given) return;
  line->CommitmentChecked = true;
  std::string& hash =
      seedHashOf_ == SeedHashOf::kText ? entry.TextHash : entry.BytesHash;
  if (hash.empty()) {
    // The line's draw checks passed, so the seed decodes.
    hash = seedHashOf_ == SeedHashOf::kText
               ? sha256Hex(seedText)
               : sha256Hex({reinterpret_cast<const char*>(entry.Bytes->data()),
                            entry.Bytes->size()});
  }
  if (!sameHex(*given, hash)) {
    line->BadSeedHash = std::make_unique<const CheckedLine::BadCommitment>(
        CheckedLine::BadCommitment{*given, hash});
  }
}

void LineChecker::checkLine(std::string_view text, std::uint64_t number,
                            std::vector<CheckedLine>* out) {
  if (text.size() > kMaxReceiptBytes) {
    CheckedLine& line = out->emplace_back();
    line.Line = number;
    line.Invalid = std::make_unique<const std::string>(lineTooLongMessage());
    return;
  }
  if (text.size() > kMaxKeptLineBytes) {
    // Decoded on its own, so that no copy of it stays; the decoder keeps
    // the line before, which this one does not stand for.
    shape_ = IchibanShape();
    CheckedLine& line = out->emplace_back();
    line.Line = number;
    Result<LedgerRecord> decoded = decodeLedgerRecord(text);
    if (!decoded) {
      line.Invalid = std::make_unique<const std::string>(
          jsonParseErrorText(decoded.error().Message));
      return;
    }
    LedgerRecord record = std::move(decoded).value();
    checkRecord(record, &record.Draw.Weights, out);
    return;
  }
  Status decoded = decoder_.Decode(text);
  if (decoded && decoder_.LikeLast() &&
      checkLikeLast(decoder_.Record(), number, out)) {
    return;
  }
  CheckedLine& line = out->emplace_back();
  line.Line = number;
  shape_ = IchibanShape();
  if (!decoded) {
    line.Invalid = std::make_unique<const std::string>(
        jsonParseErrorText(decoded.error().Message));
    return;
  }
  checkRecord(decoder_.Record(), nullptr, out);
  const CheckedLine& checked = out->back();
  if (!checked.Invalid && checked.Mode == DrawMode::kIchiban &&
      !checked.BadSeedHash) {
    shape_ = {checked.Rewards, checked.SeedKey, checked.CommitmentChecked};
  }
}

void LineChecker::checkRecord(const LedgerRecord& record,
                              std::string* ownWeights,
                              std::vector<CheckedLine>* out) {
  CheckedLine& line = out->back();
  const Receipt& r = record.Draw;
  Result<DrawMode> draw = receiptDraw(r);
  if (!draw) {
    line.Invalid = std::make_unique<const std::string>(draw.error().Message);
    return;
  }
  line.Mode = draw.value();
  line.IssueID = r.IssueID;
  line.Claimed = record.RewardID;
  line.UserID = r.UserID;
  line.Time = record.Time;
  line.Stake = record.Stake.value_or(0);
  if (line.Mode == DrawMode::kUnlimited) {
    // Once taken, r.Weights is read no more: the list holds its text.
    const WeightList& list = weights(r.Weights, ownWeights);
    SeedEntry& entry = seed(r.Seed);
    if (!unlimitedChecksPass(entry.Bytes.has_value(), r.Salt,
                             list.TotalWeight)) {
      // The draw's own check names the first failure, in its order.
      Result<UnlimitedInputs> inputs =
          checkUnlimited(r.Seed, r.Salt, RewardListText(*list.Text));
      if (!inputs) {
        line.Invalid =
            std::make_unique<const std::string>(failureLine(inputs.error()));
        return;
      }
    }
    assert(entry.Bytes.has_value());
    const UnlimitedMessagePlace message =
        appendUnlimitedMessage(r.IssueID, r.UserID, r.Salt, &messages_);
    // The same salt bytes give the same digits.
    const std::string_view salt(messages_.data() + message.SaltStart,
                                message.SaltSize);
    line.DrawDigest =
        DigestBuilder()
            .Number(r.IssueID)
            .Number(r.UserID)
            .Bytes({reinterpret_cast<const std::uint8_t*>(salt.data()),
                    salt.size()})
            .Last(*entry.Bytes)
            .Finish();
    checkSeedHash(r.Seed, entry, record.SeedHash, &line);
    pending_.push_back(
        {out->size() - 1, &entry.States, message.Start, message.Size, &list});
    return;
  }
  const RewardList& list = rewards(r.Rewards);
  SeedEntry& entry = seed(r.Seed);
  if (!ichibanChecksPass(entry.Bytes.has_value(), r.SlotIndex, list.PoolSize)) {
    // The draw's own check names the first failure, in its order.
    Result<IchibanInputs> inputs =
        checkIchiban(r.Seed, r.SlotIndex, list.Items);
    if (!inputs) {
      line.Invalid =
          std::make_unique<const std::string>(failureLine(inputs.error()));
      return;
    }
  }
  assert(entry.Bytes.has_value());
  line.Slot = static_cast<std::uint64_t>(r.SlotIndex) - 1;
  line.SeedKey = &*entry.Bytes;
  line.Rewards = &list;
  checkSeedHash(r.Seed, entry, record.SeedHash, &line);
}

bool LineChecker::checkLikeLast(const LedgerRecord& record,
                                std::uint64_t number,
                                std::vector<CheckedLine>* out) const {
  const Receipt& r = record.Draw;
  // The strings are the last line's: only what the integers decide is
  // checked again, by the draw's own rules.
  if (shape_.Rewards == nullptr ||
      ichibanArgumentsMissing(r.Seed, r.IssueID, r.SlotIndex, r.Rewards) ||
      !ichibanChecksPass(shape_.SeedKey != nullptr, r.SlotIndex,
                         shape_.Rewards->PoolSize)) {
    return false;
  }
  CheckedLine* line = &out->emplace_back();
  line->Line = number;
  line->Mode = DrawMode::kIchiban;
  line->IssueID = r.IssueID;
  line->Claimed = record.RewardID;
  line->UserID = r.UserID;
  line->Time = record.Time;
  line->Stake = record.Stake.value_or(0);
  line->Slot = static_cast<std::uint64_t>(r.SlotIndex) - 1;
  line->SeedKey = shape_.SeedKey;
  line->Rewards = shape_.Rewards;
  line->CommitmentChecked = shape_.CommitmentChecked;
  return true;
}

void LineChecker::finishDraws(std::vector<CheckedLine>* out) {
  if (pending_.empty()) return;
  std::vector<const MultiBufferDraws::KeyStates*> keys;
  std::vector<std::string_view> messages;
  keys.reserve(pending_.size());
  messages.reserve(pending_.size());
  for (const PendingDraw& draw : pending_) {
    keys.push_back(draw.Key);
    messages.push_back(std::string_view(messages_).substr(draw.MessageStart,
                                                          draw.MessageSize));
  }
  std::vector<std::uint64_t> prefixes(pending_.size());
  draws_.Prefixes(keys, messages, prefixes);
  for (std::size_t k = 0; k < pending_.size(); ++k) {
    const PendingDraw& draw = pending_[k];
    const WeightList& list = *draw.Weights;
    const std::int64_t rnd = unlimitedDrawValue(prefixes[k], list.TotalWeight);
    CheckedLine& line = (*out)[draw.Index];
    auto onWin = [&line](const auto& entry) { line.Expected = entry.ID; };
    const UnlimitedWin win =
        list.Entries.empty()
            ? pickUnlimitedEntry(RewardListText(*list.Text), rnd, onWin)
            : pickUnlimitedEntry(list.Entries, rnd, onWin);
    // The total is positive and rnd below it: some entry has won.
    assert(win.Index < list.Size);
    line.WinIndex = win.Index;
    line.Weights = &list;
  }
  pending_.clear();
  messages_.clear();
}

std::uint64_t LineChecker::CheckChunk(std::string_view text,
                                      std::uint64_t firstLine,
                                      std::vector<CheckedLine>* out) {
  std::uint64_t number = firstLine;
  while (!text.empty()) {
    // After a valid ichiban line, the next one is most often like it: it is
    // then found, decoded and checked in one pass.
    std::size_t end = shape_.Rewards != nullptr ? decoder_.DecodeLikeLast(text)
                                                : std::string_view::npos;
    if (end == std::string_view::npos || end > kMaxReceiptBytes ||
        !checkLikeLast(decoder_.Record(), number, out)) {
      end = text.find('\n');
      const std::string_view line = text.substr(0, end);
      if (!isBlank(line)) checkLine(line, number, out);
    }
    if (end >= text.size()) break;
    text.remove_prefix(end + 1);
    ++number;
  }
  finishDraws(out);
  return number - firstLine;
}

CheckedLine LineChecker::CheckLine(std::string_view line,
                                   std::uint64_t number) {
  std::vector<CheckedLine> out;
  StartBatch();
  checkLine(line, number, &out);
  finishDraws(&out);
  return std::move(out.front());
}

}  // namespace lottery_verifier
