// The extension module lottery_verifier._core: the draws of the command
// line and the ledger audit, each through the same report functions the
// tools print with. The package lottery_verifier (python/lottery_verifier/)
// wraps these in its Python API; nothing here is meant to be called
// directly.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "python/audit_run.h"
#include "python/cluster_bindings.h"
#include "tools/lottery_verifier/audit/options/audit_options.h"
#include "tools/lottery_verifier/io/output.h"
#include "tools/lottery_verifier/io/receipt_rules.h"
#include "tools/lottery_verifier/verifier/commands.h"
#include "tools/lottery_verifier/verifier/report.h"
#include "tools/lottery_verifier/verify/draw_value.h"
#include "tools/lottery_verifier/verify/ichiban.h"
#include "tools/lottery_verifier/verify/rewards.h"

namespace py = pybind11;

namespace lottery_verifier {
namespace {

// Returns `bytes` as a str: UTF-8, a byte that is not kept as a lone
// surrogate (Python's "surrogateescape"), so that encoding it back the same
// way gives the bytes.
py::str decodedText(std::string_view bytes) {
  PyObject* text = PyUnicode_DecodeUTF8(
      bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape");
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

// Runs `print(out)`, one of the report functions, without the GIL, on an
// Output that is not a terminal; returns what it returned and the report.
template <typename Print>
std::pair<Result<DrawResult>, std::string> printed(Print print) {
  std::string report;
  std::optional<Result<DrawResult>> drawn;
  {
    py::gil_scoped_release released;
    Output out(&report);
    drawn.emplace(print(out));
  }
  return {std::move(drawn).value(), std::move(report)};
}

// The draw as the package's Draw takes it: (reward ID or None, report
// bytes, the line shown instead of a verified result or None). A failure
// of the report function itself (a line instead of a report) gives
// ValueError with that line when `argumentsFault`, else a Draw with it.
py::tuple drawTuple(std::pair<Result<DrawResult>, std::string> printed,
                    bool argumentsFault) {
  const auto& [drawn, report] = printed;
  py::object rewardID = py::none();
  py::object error = py::none();
  if (!drawn) {
    if (argumentsFault) throw py::value_error(drawn.error().Message);
    error = decodedText(drawn.error().Message);
  } else if (drawn.value().Failure) {
    error = decodedText(failureLine(*drawn.value().Failure));
  } else {
    rewardID = py::int_(drawn.value().RewardID);
  }
  return py::make_tuple(rewardID, py::bytes(report), error);
}

py::tuple verifyUnlimited(const std::string& seed, std::int64_t issueID,
                          std::int64_t userID, const std::string& salt,
                          const std::string& weights) {
  return drawTuple(printed([&](Output& out) {
                     return runUnlimited(out, seed, issueID, userID, salt,
                                         weights);
                   }),
                   true);
}

py::tuple verifyIchiban(const std::string& seed, std::int64_t issueID,
                        std::int64_t slotIndex, const std::string& rewards) {
  return drawTuple(printed([&](Output& out) {
                     return runIchiban(out, seed, issueID, slotIndex, rewards);
                   }),
                   true);
}

// verify-file on the file at `path`: an empty path gives ValueError, a
// file that cannot be read OSError, each with verify-file's line.
py::tuple verifyFile(const std::string& path) {
  std::optional<Result<std::string>> content;
  {
    py::gil_scoped_release released;
    content.emplace(readReceiptToVerify(path));
  }
  if (!*content) {
    const std::string& line = content->error().Message;
    if (path.empty()) throw py::value_error(line);
    PyErr_SetString(PyExc_OSError, line.c_str());
    throw py::error_already_set();
  }
  std::string text = std::move(*content).value();
  return drawTuple(printed([&](Output& out) {
                     return runVerifyReceipt(out, std::move(text));
                   }),
                   false);
}

py::tuple verifyReceipt(std::string content) {
  return drawTuple(printed([&](Output& out) {
                     return runVerifyReceipt(out, std::move(content));
                   }),
                   false);
}

// An issue's whole shuffled table, as inspect-ichiban shows it, held for
// Python to read in rows. Constant after construction; rows are read with
// the GIL held.
class SlotTable {
 public:
  // Shuffles the pool of `rewards` for `issueID` with `seedKey`, without
  // the GIL.
  SlotTable(std::vector<RewardItem> rewards,
            const std::vector<std::uint8_t>& seedKey, std::int64_t issueID)
      : rewards_(std::move(rewards)) {
    py::gil_scoped_release released;
    const DrawKey key(seedKey);
    // The narrowest index that tells the entries apart, as the report uses.
    if (rewards_.size() <= 0x100) {
      slots_ = shuffled<std::uint8_t>(key, issueID);
    } else if (rewards_.size() <= 0x10000) {
      slots_ = shuffled<std::uint16_t>(key, issueID);
    } else {
      slots_ = shuffled<std::uint32_t>(key, issueID);
    }
  }

  std::size_t Size() const {
    return std::visit([](const auto& slots) { return slots.size(); }, slots_);
  }

  // Returns the rows of slots [start, start + count) within the table,
  // each a tuple (slot number from 1, reward ID, name).
  py::list Rows(std::size_t start, std::size_t count) {
    if (entries_.empty()) {
      for (const RewardItem& item : rewards_) {
        entries_.emplace_back(py::int_(item.ID), decodedText(item.Name));
      }
    }
    const std::size_t size = Size();
    const std::size_t end =
        start < size ? start + std::min(count, size - start) : start;
    py::list rows;
    std::visit(
        [&](const auto& slots) {
          for (std::size_t k = start; k < end; ++k) {
            const auto& [id, name] = entries_[slots[k]];
            rows.append(py::make_tuple(k + 1, id, name));
          }
        },
        slots_);
    return rows;
  }

 private:
  template <typename Index>
  std::vector<Index> shuffled(const DrawKey& key, std::int64_t issueID) {
    std::vector<Index> slots = expandSlots<Index>(rewards_);
    shuffleSlots<Index>(key, issueID, std::span<Index>(slots));
    return slots;
  }

  std::vector<RewardItem> rewards_;
  std::variant<std::vector<std::uint8_t>, std::vector<std::uint16_t>,
               std::vector<std::uint32_t>>
      slots_;
  // Each entry's ID and name as Python objects, made at the first read.
  std::vector<std::pair<py::int_, py::str>> entries_;
};

// inspect-ichiban's table; ValueError with the line the command prints
// instead of the table when there is none.
SlotTable inspectIchiban(const std::string& seed, std::int64_t issueID,
                         const std::string& rewardsText) {
  if (ichibanTableArgumentsMissing(seed, issueID, rewardsText)) {
    throw py::value_error(std::string(kMissingArgumentsLine));
  }
  std::vector<RewardItem> rewards = ParseRewardsString(rewardsText);
  Result<IchibanTableInputs> inputs = checkIchibanTable(seed, rewards);
  if (!inputs) throw py::value_error(failureLine(inputs.error()));
  return SlotTable(std::move(rewards), inputs.value().SeedKey, issueID);
}

// Raises ValueError with the fault's line when lottery_audit would refuse
// the options in `args`.
void checkAuditArguments(const std::vector<std::string>& args) {
  AuditOptions options;
  OptionSet set = auditOptionSet();
  Result<ParseOutcome> parsed = parseAuditOptions(args, set, &options);
  if (!parsed) throw py::value_error(parsed.error().Message);
}

// How long one wait for the audit lasts before Python's signal handlers
// are run.
constexpr std::chrono::milliseconds kSignalCheck{50};

// An AuditRun as Python holds it: every wait for the audit is made without
// the GIL, in steps between which Python's signal handlers run. One that
// raises (KeyboardInterrupt) stops the audit and is raised.
class PyAuditRun {
 public:
  explicit PyAuditRun(std::vector<std::string> args)
      : run_(std::make_unique<AuditRun>(std::move(args))) {}
  // Stops the audit; waits for its thread without the GIL, so that the
  // threads it waits for can run.
  ~PyAuditRun() {
    run_->Stop();
    if (run_->Ended()) return;
    PyThreadState* saved = PyEval_SaveThread();
    run_.reset();
    PyEval_RestoreThread(saved);
  }
  PyAuditRun(const PyAuditRun&) = delete;
  PyAuditRun& operator=(const PyAuditRun&) = delete;

  // Up to `limit` bytes of findings, as soon as some come; b"" at their
  // end (and after Close). Raises OSError with "read findings: CAUSE".
  py::bytes Read(std::size_t limit) {
    std::string text;
    until([&]() -> std::optional<bool> {
      Result<AuditRun::ReadOutcome> read =
          run_->Read(limit, kSignalCheck, &text);
      if (!read) {
        failure_ = read.error().Message;
        return true;
      }
      if (read.value() == AuditRun::ReadOutcome::kWaiting) return std::nullopt;
      return true;
    });
    if (failure_) {
      const std::string message = std::move(*failure_);
      failure_.reset();
      PyErr_SetString(PyExc_OSError, message.c_str());
      throw py::error_already_set();
    }
    return py::bytes(text);
  }

  // Stops the audit; does not wait.
  void Close() { run_->Stop(); }

  // (exit status, standard error, the line that says why a failed audit
  // failed) once the audit has ended.
  py::tuple Wait() {
    std::string err;
    const AuditOutcome outcome =
        until([&] { return run_->Wait(kSignalCheck, &err); });
    return py::make_tuple(outcome.Status, py::bytes(err),
                          py::bytes(outcome.Failure));
  }

 private:
  // Runs `step` without the GIL until it gives a value, and returns it.
  template <typename Step>
  typename std::invoke_result_t<Step>::value_type until(Step step) {
    for (;;) {
      decltype(step()) got;
      {
        py::gil_scoped_release released;
        got = step();
      }
      if (got) return *std::move(got);
      if (PyErr_CheckSignals() != 0) {
        run_->Stop();
        throw py::error_already_set();
      }
    }
  }

  std::unique_ptr<AuditRun> run_;
  std::optional<std::string> failure_;  // of the last read
};

void bindAudit(py::module_& m) {
  m.def("check_audit_arguments", &checkAuditArguments, py::arg("args"));
  py::class_<PyAuditRun>(m, "AuditRun")
      .def(py::init<std::vector<std::string>>(), py::arg("args"))
      .def("read", &PyAuditRun::Read, py::arg("limit"))
      .def("close", &PyAuditRun::Close)
      .def("wait", &PyAuditRun::Wait);
}

}  // namespace
}  // namespace lottery_verifier

PYBIND11_MODULE(_core, m) {
  using namespace lottery_verifier;
  m.doc() = "The C++ core of lottery_verifier; use the package's API.";
  m.attr("VERSION") = LV_VERSION;
  m.def("verify_unlimited", &verifyUnlimited, py::arg("seed"),
        py::arg("issue_id"), py::arg("user_id"), py::arg("salt"),
        py::arg("weights"));
  m.def("verify_ichiban", &verifyIchiban, py::arg("seed"), py::arg("issue_id"),
        py::arg("slot_index"), py::arg("rewards"));
  m.def("verify_file", &verifyFile, py::arg("path"));
  m.def("verify_receipt", &verifyReceipt, py::arg("content"));
  py::class_<SlotTable>(m, "SlotTable")
      .def("__len__", &SlotTable::Size)
      .def("rows", &SlotTable::Rows, py::arg("start"), py::arg("count"));
  m.def("inspect_ichiban", &inspectIchiban, py::arg("seed"),
        py::arg("issue_id"), py::arg("rewards"));
  bindAudit(m);
  bindCluster(m);
}
