// Writes std::to_chars(double) of a fixed set of doubles, one a line after
// the double's bits in hex: built natively and for the page, the two
// outputs must be the same bytes (tests/web/shortest_doubles_test.mjs).
// The set: for every biased exponent (subnormals too) and both signs, the
// boundary significands and `perExponent` pseudo-random ones; powers of
// ten and their neighbours; integers from 2^53 to 2^70 and around the
// points where fixed and scientific notation are as long; short decimals.
// Usage: shortest_doubles [PER_EXPONENT]   (default 1000)

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

std::string out;

void write(double value) {
  char line[64];
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  int at = std::snprintf(line, sizeof line, "%016llx ",
                         static_cast<unsigned long long>(bits));
  char* end = std::to_chars(line + at, line + sizeof line - 1, value).ptr;
  *end++ = '\n';
  out.append(line, end);
  if (out.size() > (1 << 20)) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
  }
}

void writeWithNeighbours(double value) {
  const double infinity = std::numeric_limits<double>::infinity();
  write(std::nextafter(value, -infinity));
  write(value);
  write(std::nextafter(value, infinity));
}

// splitmix64: the same sequence on every machine.
std::uint64_t nextRandom(std::uint64_t* state) {
  std::uint64_t z = (*state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

int main(int argc, char** argv) {
  const long perExponent = argc > 1 ? std::atol(argv[1]) : 1000;
  constexpr std::uint64_t kSignificand = (std::uint64_t{1} << 52) - 1;
  const std::uint64_t boundaries[] = {0,
                                      1,
                                      2,
                                      3,
                                      kSignificand,
                                      kSignificand - 1,
                                      std::uint64_t{1} << 51,
                                      (std::uint64_t{1} << 51) - 1,
                                      (std::uint64_t{1} << 51) + 1};
  std::uint64_t state = 20270104;
  for (std::uint64_t sign = 0; sign < 2; ++sign) {
    for (std::uint64_t exponent = 0; exponent < 2048; ++exponent) {
      const std::uint64_t high = sign << 63 | exponent << 52;
      for (std::uint64_t significand : boundaries) {
        write(std::bit_cast<double>(high | significand));
      }
      for (long i = 0; i < perExponent; ++i) {
        write(
            std::bit_cast<double>(high | (nextRandom(&state) & kSignificand)));
      }
    }
  }
  for (int k = -325; k <= 309; ++k) {
    writeWithNeighbours(
        std::strtod(("1e" + std::to_string(k)).c_str(), nullptr));
    writeWithNeighbours(
        std::strtod(("5e" + std::to_string(k)).c_str(), nullptr));
  }
  for (int bit = 53; bit <= 70; ++bit) {
    writeWithNeighbours(std::ldexp(1.0, bit));
    for (int i = 0; i < 200; ++i) {
      write(static_cast<double>(nextRandom(&state) >> (64 - bit)));
      write(-static_cast<double>(nextRandom(&state) >> (64 - bit)));
    }
  }
  // Integers of 15 to 23 digits and 1 to 17 significant ones, where fixed
  // and scientific notation come close in length.
  for (int digits = 15; digits <= 23; ++digits) {
    for (int significant = 1; significant <= 17; ++significant) {
      for (int i = 0; i < 20; ++i) {
        std::string text = std::to_string(1 + nextRandom(&state) % 9);
        for (int d = 1; d < significant; ++d) {
          text += static_cast<char>('0' + nextRandom(&state) % 10);
        }
        text += "e" + std::to_string(digits - 1);
        writeWithNeighbours(std::strtod(text.c_str(), nullptr));
      }
    }
  }
  for (int i = 0; i < 100000; ++i) {
    const double scale =
        std::pow(10.0, static_cast<int>(nextRandom(&state) % 12));
    write(static_cast<double>(nextRandom(&state) % 1000000) / scale);
  }
  for (double special :
       {0.0, -0.0, std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::max(), -419244183493398912.0, 0.1, 0.2,
        0.3, 0.19999999999999998}) {
    writeWithNeighbours(special);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
