// The Boost.Math policy of the audit's statistics: a failure inside a
// distribution sets errno and returns a value instead of throwing. Callers
// check their arguments first, so none is expected. Include it from .cc
// files only: Boost is a private dependency of the statistics library.

#ifndef LOTTERY_VERIFIER_AUDIT_NO_THROW_POLICY_H_
#define LOTTERY_VERIFIER_AUDIT_NO_THROW_POLICY_H_

#include <boost/math/policies/policy.hpp>

namespace lottery_verifier {

using NoThrowPolicy = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::errno_on_error>,
    boost::math::policies::overflow_error<
        boost::math::policies::errno_on_error>,
    boost::math::policies::evaluation_error<
        boost::math::policies::errno_on_error>>;

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_NO_THROW_POLICY_H_
