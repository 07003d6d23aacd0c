// The Boost.Math policy of the audit's statistics: a failure inside a
// distribution sets errno and returns a value instead of throwing. Callers
// check their arguments first, so none is expected. Doubles are computed
// as doubles, not promoted to long double, whose width differs between
// machines (80 bits on x86-64, 128 in WebAssembly), so that every build
// prints the same p-values. Include it from .cc files only: Boost is a
// private dependency of the statistics library.

#ifndef LOTTERY_VERIFIER_AUDIT_STATS_NO_THROW_POLICY_H_
#define LOTTERY_VERIFIER_AUDIT_STATS_NO_THROW_POLICY_H_

#include <boost/math/policies/policy.hpp>

namespace lottery_verifier {

using NoThrowPolicy = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::errno_on_error>,
    boost::math::policies::overflow_error<
        boost::math::policies::errno_on_error>,
    boost::math::policies::evaluation_error<
        boost::math::policies::errno_on_error>,
    boost::math::policies::promote_double<false>>;

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_STATS_NO_THROW_POLICY_H_
