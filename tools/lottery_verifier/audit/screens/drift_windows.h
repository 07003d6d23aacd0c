// The windows of a weight list's draws for the drift screen: per window the
// draws of each cell, the window's first record and that record's time,
// kept small for lists of few draws, as most lists of a ledger are.
//
// Invariants: DriftCells holds as many cells as it was made with (its
// list's cells), inline up to kInlineCells, and reads 0 past them.
// DriftWindows holds its first window alone and the others, once there are
// two keys, in a map, where windows stay in place. Neither is for use by
// several threads at once but for its const members.

#ifndef LOTTERY_VERIFIER_AUDIT_SCREENS_DRIFT_WINDOWS_H_
#define LOTTERY_VERIFIER_AUDIT_SCREENS_DRIFT_WINDOWS_H_

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace lottery_verifier {

// The cells of a weight list's windows: its top entries in cell 0, the
// other entries in list order in up to kDriftGroups cells after it.
inline constexpr std::size_t kDriftGroups = 16;
inline constexpr std::size_t kDriftCells = kDriftGroups + 1;

// Returns the cells of the windows of a list of `entries` entries.
inline std::size_t driftCellsOf(std::size_t entries) {
  return 1 + std::min(entries, kDriftGroups);
}

// A window's draws per cell.
class DriftCells {
 public:
  DriftCells() = default;
  // `cells` cells of 0. Requires: cells <= kDriftCells.
  explicit DriftCells(std::size_t cells)
      : size_(static_cast<std::uint32_t>(cells)) {
    assert(cells <= kDriftCells);
    if (size_ > kInlineCells) heap_ = new std::uint64_t[size_]();
  }
  DriftCells(const DriftCells& other) : DriftCells(other.size_) {
    std::copy(other.begin(), other.end(), data());
  }
  DriftCells(DriftCells&& other) noexcept { take(other); }
  DriftCells& operator=(DriftCells other) noexcept {
    release();
    take(other);
    return *this;
  }
  ~DriftCells() { release(); }

  // The draws of cell `c`, 0 past the cells held.
  std::uint64_t operator[](std::size_t c) const {
    return c < size_ ? data()[c] : 0;
  }
  // Adds `draws` to cell `c`. Requires: c < Size().
  void Add(std::size_t c, std::uint64_t draws = 1) {
    assert(c < size_);
    data()[c] += draws;
  }
  std::size_t Size() const { return size_; }
  const std::uint64_t* begin() const { return data(); }
  const std::uint64_t* end() const { return data() + size_; }

 private:
  static constexpr std::uint32_t kInlineCells = 3;  // a list of 2 entries
  std::uint64_t* data() { return size_ > kInlineCells ? heap_ : cells_; }
  const std::uint64_t* data() const {
    return size_ > kInlineCells ? heap_ : cells_;
  }
  void release() {
    if (size_ > kInlineCells) delete[] heap_;
    size_ = 0;
  }
  // Moves the cells of `other` here, leaving it empty. Requires: this holds
  // none.
  void take(DriftCells& other) {
    size_ = other.size_;
    if (size_ > kInlineCells) {
      heap_ = other.heap_;
    } else {
      std::copy(other.cells_, other.cells_ + kInlineCells, cells_);
    }
    other.size_ = 0;
  }

  std::uint32_t size_ = 0;
  union {
    std::uint64_t cells_[kInlineCells] = {};
    std::uint64_t* heap_;  // when more cells, owned
  };
};

// The draws of one window of a list.
struct DriftWindow {
  DriftCells Cells;
  std::uint64_t FirstRecord = 0;     // its first record, packPlace
  std::optional<std::int64_t> Time;  // the first record's
};

// The windows of one list by key, in key order.
template <typename Key>
class DriftWindows {
 public:
  using Map = std::map<Key, DriftWindow>;

  DriftWindows() = default;
  DriftWindows(DriftWindows&& other) noexcept
      : held_(std::exchange(other.held_, 0)) {}
  DriftWindows& operator=(DriftWindows&& other) noexcept {
    if (this != &other) {
      release();
      held_ = std::exchange(other.held_, 0);
    }
    return *this;
  }
  ~DriftWindows() { release(); }

  // Returns the window of `key`, made with `cells` cells of 0 when new. The
  // reference stays valid until the next call of At or Merge.
  DriftWindow& At(const Key& key, std::size_t cells) {
    if (many() == nullptr) {
      One* const alone = one();
      if (alone == nullptr) {
        One* const made =
            new One(key, DriftWindow{DriftCells(cells), 0, std::nullopt});
        held_ = reinterpret_cast<std::uintptr_t>(made);
        return made->second;
      }
      if (alone->first == key) return alone->second;
      auto made = std::make_unique<Many>();
      made->Last = made->Windows.emplace(std::move(*alone)).first;
      delete alone;
      held_ = reinterpret_cast<std::uintptr_t>(made.release()) | kManyBit;
    }
    typename Map::iterator& last = many()->Last;
    if (last->first != key) {
      last =
          many()
              ->Windows
              .try_emplace(key, DriftWindow{DriftCells(cells), 0, std::nullopt})
              .first;
    }
    return last->second;
  }

  // Adds the windows of `later` (of the same list) to these, cell by cell;
  // a window's first record is the earlier of the two.
  void Merge(const DriftWindows& later) {
    for (const auto& [key, window] : later) {
      DriftWindow& into = At(key, window.Cells.Size());
      for (std::size_t c = 0; c < window.Cells.Size(); ++c) {
        into.Cells.Add(c, window.Cells[c]);
      }
      if (into.FirstRecord == 0 ||
          (window.FirstRecord != 0 && window.FirstRecord < into.FirstRecord)) {
        into.FirstRecord = window.FirstRecord;
        into.Time = window.Time;
      }
    }
  }

  std::size_t size() const {
    return many() != nullptr ? many()->Windows.size()
                             : (one() != nullptr ? 1 : 0);
  }
  bool empty() const { return size() == 0; }

  // Walks the windows in key order as (key, window) pairs of references.
  class const_iterator {
   public:
    using value_type = std::pair<const Key&, const DriftWindow&>;
    value_type operator*() const {
      if (one_ != nullptr) return {one_->first, one_->second};
      return {at_->first, at_->second};
    }
    const_iterator& operator++() {
      if (one_ != nullptr) {
        one_ = nullptr;
        done_ = true;
      } else {
        ++at_;
      }
      return *this;
    }
    bool operator==(const const_iterator& other) const {
      return one_ == other.one_ && done_ == other.done_ && at_ == other.at_;
    }

   private:
    friend class DriftWindows;
    const std::pair<Key, DriftWindow>* one_ = nullptr;
    bool done_ = false;  // past the inline window
    typename Map::const_iterator at_{};
  };
  const_iterator begin() const {
    const_iterator it;
    if (many() != nullptr) {
      it.at_ = many()->Windows.begin();
    } else if (one() != nullptr) {
      it.one_ = one();
    } else {
      it.done_ = true;
    }
    return it;
  }
  const_iterator end() const {
    const_iterator it;
    if (many() != nullptr) {
      it.at_ = many()->Windows.end();
    } else {
      it.done_ = true;
    }
    return it;
  }

 private:
  struct Many {
    Map Windows;
    typename Map::iterator Last;  // the window of the last At
  };
  using One = std::pair<Key, DriftWindow>;
  // One pointer, owned: to the window of the one key while it is alone
  // (held apart, so that a list without draws of this kind takes 8 bytes),
  // then, marked by kManyBit, to all of them; 0 while none.
  static constexpr std::uintptr_t kManyBit = 1;
  One* one() const {
    return (held_ & kManyBit) == 0 ? reinterpret_cast<One*>(held_) : nullptr;
  }
  Many* many() const {
    return (held_ & kManyBit) != 0 ? reinterpret_cast<Many*>(held_ & ~kManyBit)
                                   : nullptr;
  }
  void release() {
    if (Many* const all = many()) {
      delete all;
    } else {
      delete one();
    }
    held_ = 0;
  }
  std::uintptr_t held_ = 0;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_SCREENS_DRIFT_WINDOWS_H_
