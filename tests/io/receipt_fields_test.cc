#include "tools/lottery_verifier/io/receipt_fields.h"

#include <string>

#include "gtest/gtest.h"

namespace lottery_verifier {
namespace {

// Every key of the table is found by its own bytes and by nothing one byte
// from it, receipts' keys without the ledger's too.
TEST(ReceiptFields, EveryKeyFindsItsField) {
  for (const ReceiptField& field : kReceiptFields) {
    SCOPED_TRACE(std::string(field.Key));
    EXPECT_EQ(findReceiptField(field.Key, true), &field);
    EXPECT_EQ(findReceiptField(field.Key, false),
              field.IsLedger() ? nullptr : &field);
    std::string near(field.Key);
    near.back() = near.back() == 'z' ? 'y' : 'z';
    EXPECT_EQ(findReceiptField(near, true), nullptr);
    EXPECT_EQ(findReceiptField(std::string(field.Key) + "s", true), nullptr);
  }
}

// The lookup's table holds as many keys of one length as a table has: a
// fifth key of four letters beside mode, seed, salt and time fits.
TEST(ReceiptFields, KeysOfOneLengthAreCountedFromTheTable) {
  static constexpr ReceiptField kFiveOfFour[] = {
      {"mode"}, {"seed"}, {"salt"}, {"time"}, {"game"}, {"weights"},
  };
  using receipt_fields_internal::kMostOfOneLength;
  using receipt_fields_internal::mostOfOneLength;
  static_assert(mostOfOneLength(kFiveOfFour) == 5);
  static_assert(mostOfOneLength(kReceiptFields) == kMostOfOneLength);
  for (const ReceiptField& field : kReceiptFields) {
    const auto& same =
        receipt_fields_internal::kFieldsByLength.at(field.Key.size());
    EXPECT_NE(std::find(same.begin(), same.end(), &field), same.end())
        << field.Key;
  }
}

}  // namespace
}  // namespace lottery_verifier
