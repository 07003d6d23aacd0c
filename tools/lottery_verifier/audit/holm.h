// Holm's adjustment of a family of p-values, so that the chance of any
// false finding in the whole family stays at most the level it is tested at.

#ifndef LOTTERY_VERIFIER_AUDIT_HOLM_H_
#define LOTTERY_VERIFIER_AUDIT_HOLM_H_

#include <cstddef>
#include <span>
#include <vector>

namespace lottery_verifier {

// Returns the adjusted p-values, in the order of `p`: with the m values
// sorted ascending (equal values in input order), the k-th smallest
// (k from 1) becomes the largest of (m - j + 1) times the j-th smallest
// for j <= k, capped at 1. Equal p-values get equal adjusted values; an
// adjusted value below alpha is a finding at family-wise error rate alpha.
// A family of `family` p-values may be given by the p.size() below 1 and
// no others: the rest are 1 (their adjusted values, 1, are not returned).
// Requires: every p-value in [0, 1]; family >= p.size().
std::vector<double> holmAdjust(std::span<const double> p);
std::vector<double> holmAdjust(std::span<const double> p, std::size_t family);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_HOLM_H_
