/*
 * Writes one finding as a JSON line while checking it against its kind's row in the table. Each
 * public member call passes its name and the sort of call to member(), which compares them with
 * the row, and then hands the value to the JsonWriter. A row may allow two forms, so two flags
 * follow both at once, and a finding conforms while either still holds. Finish must come last,
 * since only it checks that no member is lacking.
 */
#include "tools/lottery_verifier/audit/findings/findings.h"

#include <cassert>

namespace lottery_verifier {
namespace {

// Each row sits at its kind's place, the last kind's the last.
constexpr bool tableInOrder() {
  // findingKindInfo uses the kind's value as an index, so a row out of place would give a kind
  // another's name and members.
  for (std::size_t k = 0; k < kFindingKinds; ++k) {
    if (static_cast<std::size_t>(kFindingKindTable[k].Kind) != k) return false;
  }
  return true;
}
static_assert(tableInOrder());
static_assert(static_cast<std::size_t>(FindingKind::kOk) + 1 == kFindingKinds);

}  // namespace

std::string_view memberTypeName(MemberType type) {
  switch (type) {
    case MemberType::kText:
      return "text";
    case MemberType::kInteger:
      return "integer";
    case MemberType::kUnsigned:
      return "unsigned";
    case MemberType::kNumber:
      return "number or null";
    case MemberType::kIntegerOrNull:
      return "integer or null";
    case MemberType::kTextOrNumber:
      return "text, number or null";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

std::string_view findingSubjectName(FindingSubject subject) {
  switch (subject) {
    case FindingSubject::kRecord:
      return "record";
    case FindingSubject::kList:
      return "list";
    case FindingSubject::kPlayer:
      return "player";
  }
  return "";
}

// The initializers run in the order the fields are declared, so info_ is set before asAlternative_
// reads it. Were an empty Alternative counted as a form, endsAt would accept it at 0 members and a
// finding without any would conform.
FindingWriter::FindingWriter(std::string* out, std::string_view file,
                             std::uint64_t line, FindingKind kind,
                             OnFault onFault)
    : json_(out),
      info_(&findingKindInfo(kind)),
      onFault_(onFault),
      // A row of one form has no alternative to match, not an empty one.
      asAlternative_(!info_->Alternative[0].Name.empty()) {
  // Written straight to json_ and not through member(), so members_ starts at 0 for the first
  // member of the row.
  json_.BeginObject()
      .Text(json_key::kFile, file)
      .Unsigned(json_key::kLine, line)
      .Text(json_key::kFinding, info_->Name);
}

namespace {

// Whether `call` writes a member of `type`; `raw` is the text of a Raw call.
template <typename Call>
bool writes(MemberType type, Call call, std::string_view raw) {
  // Call is a template parameter because FindingWriter::Call is private and cannot be named here.
  switch (type) {
    case MemberType::kText:
      return call == Call::kText;
    case MemberType::kInteger:
      return call == Call::kInteger;
    case MemberType::kUnsigned:
      return call == Call::kUnsigned;
    case MemberType::kNumber:
      return call == Call::kRaw && isJsonNumberOrNull(raw);
    case MemberType::kIntegerOrNull:
      // Raw is accepted here for null alone: Raw("5") does not conform, though it would for
      // kNumber.
      return call == Call::kInteger || (call == Call::kRaw && raw == "null");
    case MemberType::kTextOrNumber:
      return call == Call::kText ||
             (call == Call::kRaw && isJsonNumberOrNull(raw));
  }
  return false;
}

// Whether member `k` of `members` is `name`, written by `call`.
template <typename Call>
bool memberAt(const FindingMembers& members, std::size_t k,
              std::string_view name, Call call, std::string_view raw) {
  // The unused places at the end of a row have empty names, so without the test for an empty name
  // such a call would match one of them.
  return k < members.size() && !name.empty() && members[k].Name == name &&
         writes(members[k].Type, call, raw);
}

// Whether a finding may end after `k` members of `members`.
bool endsAt(const FindingMembers& members, std::size_t k) {
  // An "ok" finding may end at 2, where the next name is empty; a "top-absence" one fills all 7
  // places and ends at the array's size.
  return k == members.size() || members[k].Name.empty();
}

}  // namespace

void FindingWriter::member(std::string_view name, Call call,
                           std::string_view raw) {
  // A flag once false stays false. For pity-pattern, "weights" fits both forms, then "gaps" rules
  // out Alternative or "distance" rules out Members.
  asMembers_ =
      asMembers_ && memberAt(info_->Members, members_, name, call, raw);
  asAlternative_ =
      asAlternative_ && memberAt(info_->Alternative, members_, name, call, raw);
  assert(onFault_ == OnFault::kRecord || Conforms());
  // Counted only after the checks, which use members_ as the index of the member being written.
  ++members_;
  json_.Key(name);
}

FindingWriter& FindingWriter::Integer(std::string_view name,
                                      std::int64_t value) {
  member(name, Call::kInteger);
  json_.Integer(value);
  return *this;
}

FindingWriter& FindingWriter::Unsigned(std::string_view name,
                                       std::uint64_t value) {
  member(name, Call::kUnsigned);
  json_.Unsigned(value);
  return *this;
}

FindingWriter& FindingWriter::Text(std::string_view name,
                                   std::string_view value) {
  member(name, Call::kText);
  json_.Text(value);
  return *this;
}

FindingWriter& FindingWriter::Raw(std::string_view name,
                                  std::string_view json) {
  // Passes the text along as well, since whether a Raw call fits depends on what it writes.
  member(name, Call::kRaw, json);
  json_.Raw(json);
  return *this;
}

void FindingWriter::Finish() {
  // Narrows both flags before the assert, so that from here on Conforms speaks of the whole
  // finding and not just its first members.
  asMembers_ = asMembers_ && endsAt(info_->Members, members_);
  asAlternative_ = asAlternative_ && endsAt(info_->Alternative, members_);
  assert(onFault_ == OnFault::kRecord || Conforms());
  json_.EndObject().EndLine();
}

}  // namespace lottery_verifier
