// The cluster audit's part of the extension module: what its tasks call in
// the C++ core, added to the module after the draws and the audit.

#ifndef LOTTERY_VERIFIER_PYTHON_CLUSTER_BINDINGS_H_
#define LOTTERY_VERIFIER_PYTHON_CLUSTER_BINDINGS_H_

#include <pybind11/pybind11.h>

namespace lottery_verifier {

// Adds the cluster audit's functions and types to `m`.
void bindCluster(pybind11::module_& m);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_PYTHON_CLUSTER_BINDINGS_H_
