#include "tools/lottery_verifier/audit/findings/findings.h"

#include <cassert>
#include <charconv>

#include "tools/lottery_verifier/text/escape.h"

namespace lottery_verifier {
namespace {

// Each row sits at its kind's place.
constexpr bool tableInOrder() {
  for (std::size_t k = 0; k < kFindingKinds; ++k) {
    if (static_cast<std::size_t>(kFindingKindTable[k].Kind) != k) return false;
  }
  return true;
}
static_assert(tableInOrder());
static_assert(static_cast<std::size_t>(FindingKind::kOk) + 1 == kFindingKinds);

template <typename Number>
void appendNumber(Number value, std::string* out) {
  char digits[24];
  out->append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace

void appendJsonString(std::string_view text, std::string* out) {
  appendEscaped(text, EscapePolicy::kJsonString, out);
}

FindingWriter::FindingWriter(std::string* out, std::string_view file,
                             std::uint64_t line, FindingKind kind)
    : out_(out), info_(&findingKindInfo(kind)) {
  out_->append("{\"file\":");
  appendJsonString(file, out_);
  out_->append(",\"line\":");
  appendNumber(line, out_);
  out_->append(",\"finding\":");
  appendJsonString(info_->Name, out_);
}

namespace {

// Whether `name` is member `k` of `members`.
bool memberAt(const FindingMembers& members, std::size_t k,
              std::string_view name) {
  return k < members.size() && !name.empty() && members[k] == name;
}

// Whether a finding may end after `k` members of `members`.
[[maybe_unused]] bool endsAt(const FindingMembers& members, std::size_t k) {
  return k == members.size() || members[k].empty();
}

}  // namespace

void FindingWriter::key(std::string_view name) {
  asMembers_ = asMembers_ && memberAt(info_->Members, members_, name);
  asAlternative_ =
      asAlternative_ && memberAt(info_->Alternative, members_, name);
  assert(asMembers_ || asAlternative_);
  ++members_;
  out_->append(",\"").append(name).append("\":");
}

FindingWriter& FindingWriter::Integer(std::string_view name,
                                      std::int64_t value) {
  key(name);
  appendNumber(value, out_);
  return *this;
}

FindingWriter& FindingWriter::Unsigned(std::string_view name,
                                       std::uint64_t value) {
  key(name);
  appendNumber(value, out_);
  return *this;
}

FindingWriter& FindingWriter::Text(std::string_view name,
                                   std::string_view value) {
  key(name);
  appendJsonString(value, out_);
  return *this;
}

FindingWriter& FindingWriter::Raw(std::string_view name,
                                  std::string_view json) {
  key(name);
  out_->append(json);
  return *this;
}

void FindingWriter::Finish() {
  assert((asMembers_ && endsAt(info_->Members, members_)) ||
         (asAlternative_ && endsAt(info_->Alternative, members_)));
  out_->append("}\n");
}

}  // namespace lottery_verifier
