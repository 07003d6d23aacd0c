// Plain binary encoding of what the parts of an audit hand each other:
// little-endian integers, doubles by their bits, and byte strings after
// their length. A reader never reads past its input: once a read would,
// it fails, and every later read gives zero. Each read may name the field
// it reads; a failed reader keeps the name of the field it first failed
// on, and Check turns that into a Status. What a format's pieces begin
// with (tags, versions) is the format's own (audit/parts/part_format.h).

#ifndef LOTTERY_VERIFIER_BASE_BYTE_CODEC_H_
#define LOTTERY_VERIFIER_BASE_BYTE_CODEC_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/lottery_verifier/base/result.h"

namespace lottery_verifier {

class ByteWriter {
 public:
  explicit ByteWriter(std::string* out) : out_(out) {}

  void U64(std::uint64_t value) {
    char bytes[8];
    for (int k = 0; k < 8; ++k) bytes[k] = static_cast<char>(value >> 8 * k);
    out_->append(bytes, sizeof bytes);
  }
  void I64(std::int64_t value) { U64(static_cast<std::uint64_t>(value)); }
  void F64(double value) { U64(std::bit_cast<std::uint64_t>(value)); }
  void Bool(bool value) { out_->push_back(value ? 1 : 0); }
  void Bytes(std::string_view bytes) {
    U64(bytes.size());
    out_->append(bytes);
  }
  template <std::size_t N>
  void Fixed(const std::array<std::uint8_t, N>& bytes) {
    out_->append(reinterpret_cast<const char*>(bytes.data()), N);
  }

 private:
  std::string* out_;
};

class ByteReader {
 public:
  explicit ByteReader(std::string_view in) : in_(in) {}

  std::uint64_t U64() {
    if (!take(8)) return 0;
    std::uint64_t value = 0;
    for (int k = 0; k < 8; ++k) {
      value |= std::uint64_t{static_cast<std::uint8_t>(in_[at_ - 8 + k])}
               << 8 * k;
    }
    return value;
  }
  std::int64_t I64() { return static_cast<std::int64_t>(U64()); }
  double F64() { return std::bit_cast<double>(U64()); }
  bool Bool() { return take(1) && in_[at_ - 1] != 0; }
  std::string_view Bytes() {
    const std::uint64_t size = U64();
    // A length past the end fails the reader, as a read past it does.
    if (!ok_ || size > in_.size() - at_) {
      failOn(field_);
      return {};
    }
    take(static_cast<std::size_t>(size));
    return in_.substr(at_ - size, size);
  }
  template <std::size_t N>
  std::array<std::uint8_t, N> Fixed() {
    std::array<std::uint8_t, N> bytes{};
    if (take(N)) std::memcpy(bytes.data(), in_.data() + at_ - N, N);
    return bytes;
  }
  // Reads a count of items of at least `itemBytes` each: fails when the
  // rest of the input cannot hold that many.
  std::uint64_t Count(std::size_t itemBytes) {
    const std::uint64_t count = U64();
    if (itemBytes != 0 && count > (in_.size() - at_) / itemBytes) fail();
    return ok_ ? count : 0;
  }

  // The reads above, naming the field read: `field` must outlive the
  // reader (a literal). A read without a name is of the field named last.
  std::uint64_t U64(std::string_view field) { return at(field).U64(); }
  std::int64_t I64(std::string_view field) { return at(field).I64(); }
  double F64(std::string_view field) { return at(field).F64(); }
  bool Bool(std::string_view field) { return at(field).Bool(); }
  std::string_view Bytes(std::string_view field) { return at(field).Bytes(); }
  template <std::size_t N>
  std::array<std::uint8_t, N> Fixed(std::string_view field) {
    return at(field).template Fixed<N>();
  }
  std::uint64_t Count(std::string_view field, std::size_t itemBytes) {
    return at(field).Count(itemBytes);
  }

  // Names the field that the reads without a name after this are of.
  void Name(std::string_view field) { field_ = field; }

  // Fails the reader (a value read is not one the format allows), on the
  // field named last or on `field`.
  void fail() { failOn(field_); }
  void fail(std::string_view field) { failOn(field); }
  // True when every read so far was within the input.
  bool Ok() const { return ok_; }
  bool AtEnd() const { return at_ == in_.size(); }
  // The field of the first failure ("" when it had no name, or while Ok).
  std::string_view FailedField() const { return failedField_; }
  // Ok, or "bad FIELD" (the first failure's) when not; with `atEnd`, also
  // fails with "bytes after the end" when input is left.
  Status Check(bool atEnd = false) const {
    if (!ok_) {
      return Error{"bad " +
                   std::string(failedField_.empty() ? "field" : failedField_)};
    }
    if (atEnd && !AtEnd()) return Error{"bytes after the end"};
    return Status();
  }

 private:
  ByteReader& at(std::string_view field) {
    field_ = field;
    return *this;
  }
  void failOn(std::string_view field) {
    if (ok_) failedField_ = field;
    ok_ = false;
  }
  bool take(std::size_t bytes) {
    if (!ok_ || bytes > in_.size() - at_) {
      failOn(field_);
      return false;
    }
    at_ += bytes;
    return true;
  }

  std::string_view in_;
  std::size_t at_ = 0;
  bool ok_ = true;
  std::string_view field_;        // named last
  std::string_view failedField_;  // of the first failure
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_BASE_BYTE_CODEC_H_
