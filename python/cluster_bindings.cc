#include "python/cluster_bindings.h"

namespace lottery_verifier {

void bindCluster(pybind11::module_&) {}

}  // namespace lottery_verifier
