#include "python/cluster_bindings.h"

#include <pybind11/stl.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/lottery_verifier/audit/input/ledger_input.h"
#include "tools/lottery_verifier/audit/options/audit_options.h"
#include "tools/lottery_verifier/audit/parts/part_audit.h"
#include "tools/lottery_verifier/audit/report/audit_report.h"
#include "tools/lottery_verifier/io/output.h"
#include "tools/lottery_verifier/io/standard_descriptors.h"
#include "tools/lottery_verifier/verify/threads.h"

namespace py = pybind11;

namespace lottery_verifier {
namespace {

// The bytes of a Python bytes object, valid while it lives.
std::string_view viewOf(const py::bytes& bytes) {
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(bytes.ptr(), &data, &size) != 0) {
    throw py::error_already_set();
  }
  return {data, static_cast<std::size_t>(size)};
}

std::vector<std::string_view> viewsOf(const std::vector<py::bytes>& list) {
  std::vector<std::string_view> views;
  for (const py::bytes& bytes : list) views.push_back(viewOf(bytes));
  return views;
}

// Parses the cluster audit's arguments; throws ValueError with the
// fault's line when they do not parse (the client has shown it already).
AuditOptions parsedOptions(const std::vector<std::string>& args,
                           ClusterOptions* cluster = nullptr) {
  AuditOptions options;
  ClusterOptions ignored;
  OptionSet set = clusterOptionSet();
  Result<ParseOutcome> parsed = parseClusterOptions(
      args, set, &options, cluster != nullptr ? cluster : &ignored);
  if (!parsed) throw py::value_error(parsed.error().Message);
  if (parsed.value() != ParseOutcome::kParsed) {
    throw py::value_error("the audit was asked for help");
  }
  return options;
}

// Parses the arguments of `python3 -m lottery_verifier.cluster`: returns
// the exit status after showing the fault or the help on standard error,
// or a dict of the ledgers, the scheduler's address and the bytes of a
// part.
py::object parseArguments(const std::vector<std::string>& args) {
  AuditOptions options;
  ClusterOptions cluster;
  OptionSet set = clusterOptionSet();
  Result<ParseOutcome> parsed =
      parseClusterOptions(args, set, &options, &cluster);
  if (!parsed || parsed.value() != ParseOutcome::kParsed) {
    Output err(2);
    return py::int_(finishWithoutRun(set, parsed, err));
  }
  py::dict result;
  result["ledgers"] = options.Ledgers;
  result["scheduler"] = cluster.Scheduler;
  result["blocksize"] = cluster.BlockBytes;
  return result;
}

// Returns the message of a ledger that cannot be opened or read, as the
// audit words it ("open day.jsonl: no such file or directory"), or of one
// that is not a regular file or a folder (whose read fails as the audit's
// does), or None.
py::object ledgerFault(const std::string& name) {
  std::optional<std::string> fault;
  {
    py::gil_scoped_release released;
    struct stat status;
    if (name == "-") {
      fault = "read -: standard input cannot be cut into parts: name files";
    } else if (stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
               !S_ISDIR(status.st_mode)) {
      // A pipe or a device has no size to cut by, and a worker opening its
      // name would not read what this process would (/dev/fd/63).
      fault = "read " + name +
              ": not a regular file: the workers read each ledger by its name";
    } else if (Result<std::unique_ptr<LedgerInput>> opened =
                   LedgerInput::Open(name);
               !opened) {
      fault = opened.error().Message;
    } else {
      char first[1];
      if (Result<std::size_t> read = opened.value()->Read(first); !read) {
        fault = read.error().Message;
      }
    }
  }
  if (!fault) return py::none();
  return py::str(*fault);
}

// Counts the line breaks of a part of a plain ledger: (count, None), or
// (0, the message of a failed read).
py::tuple countPartLines(const std::string& name, const std::string& path,
                         std::uint64_t offset, std::uint64_t length) {
  Result<std::uint64_t> counted = Error{};
  {
    py::gil_scoped_release released;
    Result<std::unique_ptr<LedgerInput>> opened =
        LedgerInput::OpenPart(name, path, offset, length);
    counted = opened ? countLineBreaks(*opened.value())
                     : Result<std::uint64_t>(opened.error());
  }
  if (!counted) return py::make_tuple(0, py::str(counted.error().Message));
  return py::make_tuple(counted.value(), py::none());
}

// Audits one part: (findings, failure or None, line breaks, sums, logs).
py::tuple auditPartOf(
    const std::vector<std::string>& args, std::uint32_t file,
    std::uint64_t firstLine, std::optional<py::bytes> text,
    const std::vector<py::bytes>& preludes, std::size_t buckets,
    unsigned threads, const std::string& path,
    std::optional<std::pair<std::uint64_t, std::uint64_t>> range,
    const std::vector<std::int64_t>& periods) {
  const AuditOptions options = parsedOptions(args);
  if (file >= options.Ledgers.size() || firstLine == 0) {
    throw py::value_error("no such part of the ledgers");
  }
  PartSource source{file, firstLine, std::nullopt, std::nullopt, path};
  if (text) source.Text = viewOf(*text);
  if (range) source.Range = ByteRange{range->first, range->second};
  const std::vector<std::string_view> told = viewsOf(preludes);
  std::optional<Result<PartOutcome>> outcome;
  {
    py::gil_scoped_release released;
    limitHardwareThreads(threads);
    outcome.emplace(auditPart(options, source, told, buckets, periods));
  }
  if (!*outcome) throw std::runtime_error(outcome->error().Message);
  PartOutcome part = std::move(*outcome).value();
  py::list logs;
  for (const std::string& log : part.Logs) logs.append(py::bytes(log));
  return py::make_tuple(
      py::bytes(part.Findings),
      part.Failure ? py::object(py::str(*part.Failure)) : py::none(),
      part.Lines, py::bytes(part.Sums), logs);
}

// Resolves a bucket: (preludes per part, parts to audit again, coverage).
py::tuple resolveBucketOf(const std::vector<py::bytes>& logs) {
  const std::vector<std::string_view> views = viewsOf(logs);
  std::optional<Result<BucketOutcome>> outcome;
  {
    py::gil_scoped_release released;
    outcome.emplace(resolveBucket(views));
  }
  if (!*outcome) throw std::runtime_error(outcome->error().Message);
  BucketOutcome bucket = std::move(*outcome).value();
  py::list preludes;
  for (const std::string& prelude : bucket.Preludes) {
    preludes.append(py::bytes(prelude));
  }
  return py::make_tuple(preludes, bucket.Again, py::bytes(bucket.Coverage));
}

py::bytes mergePartSumsOf(const py::bytes& earlier, const py::bytes& later) {
  const std::string_view a = viewOf(earlier), b = viewOf(later);
  std::optional<Result<std::string>> merged;
  {
    py::gil_scoped_release released;
    merged.emplace(mergePartSums(a, b));
  }
  if (!*merged) throw std::runtime_error(merged->error().Message);
  return py::bytes(merged->value());
}

// The end of a cluster audit in the client: findings to standard output,
// messages to standard error, the odds file.
class ClusterReport {
 public:
  explicit ClusterReport(std::vector<std::string> args)
      : options_(parsedOptions(args)) {}

  // Checks the outputs and reads the disclosure; returns None, or the exit
  // status after the message.
  py::object Start() {
    Result<std::unique_ptr<PartedReport>> started =
        PartedReport::Start(options_, out_, err_);
    if (!started) {
      err_ << kAuditProgram << ": " << InputText{started.error().Message}
           << '\n';
      err_.Flush();
      return py::int_(kAuditFailed);
    }
    report_ = std::move(started).value();
    return py::none();
  }

  // Writes a part's findings; returns None, or the message of a failed
  // write.
  py::object Write(const py::bytes& findings, const py::bytes& sums) {
    const std::string_view text = viewOf(findings), counts = viewOf(sums);
    Status written;
    {
      py::gil_scoped_release released;
      written = started().Write(text, counts);
    }
    if (!written) return py::str(written.error().Message);
    return py::none();
  }

  // Drops the report of an audit that was interrupted: the findings written
  // so far are flushed, the odds and charts files keep their bytes.
  void Abandon() {
    report_.reset();
    py::gil_scoped_release released;
    out_.Flush();
  }

  // The periods of the disclosure's history, for every part's audit_part.
  std::vector<std::int64_t> Periods() { return started().Periods(); }

  int Fail(const std::string& message) {
    py::gil_scoped_release released;
    return started().Fail(Error{message});
  }

  // Ends the audit; raises KeyboardInterrupt, with the odds and charts
  // files left as they were, when an interrupt came before they are moved
  // into place.
  int Finish(const py::bytes& sums, const std::vector<py::bytes>& coverage) {
    const std::string_view merged = viewOf(sums);
    const std::vector<std::string_view> covered = viewsOf(coverage);
    bool interrupted = false;
    int status;
    {
      py::gil_scoped_release released;
      status = started().Finish(merged, covered, [&] {
        py::gil_scoped_acquire held;
        interrupted = PyErr_CheckSignals() != 0;
        return !interrupted;
      });
    }
    if (interrupted) throw py::error_already_set();
    return status;
  }

 private:
  PartedReport& started() {
    if (report_ == nullptr)
      throw std::logic_error("the report has not started");
    return *report_;
  }

  const AuditOptions options_;
  Output out_{1};
  Output err_{2};
  std::unique_ptr<PartedReport> report_;  // once started
};

}  // namespace

void bindCluster(py::module_& m) {
  m.def("cluster_arguments", &parseArguments, py::arg("args"));
  // Opens /dev/null on each standard descriptor that is closed; returns the
  // message of a failure, or None.
  m.def("open_standard_descriptors", []() -> py::object {
    if (Status opened = openClosedStandardDescriptors(); !opened) {
      return py::str(opened.error().Message);
    }
    return py::none();
  });
  m.def("ledger_fault", &ledgerFault, py::arg("name"));
  m.def("audit_part", &auditPartOf, py::arg("args"), py::arg("file"),
        py::arg("first_line"), py::arg("text"), py::arg("preludes"),
        py::arg("buckets"), py::arg("threads"), py::arg("path") = "",
        py::arg("range") = py::none(),
        py::arg("periods") = std::vector<std::int64_t>{});
  m.def("count_part_lines", &countPartLines, py::arg("name"), py::arg("path"),
        py::arg("offset"), py::arg("length"));
  m.def("resolve_bucket", &resolveBucketOf, py::arg("logs"));
  m.def("merge_part_sums", &mergePartSumsOf, py::arg("earlier"),
        py::arg("later"));
  m.def("part_counts", [](const py::bytes& sums) {
    // The counts lead the sums (see PartedReport::Write): enough for it.
    const std::string_view bytes = viewOf(sums);
    return py::bytes(std::string(bytes.substr(0, kPartSumsCountBytes)));
  });
  py::class_<ClusterReport>(m, "ClusterReport")
      .def(py::init<std::vector<std::string>>(), py::arg("args"))
      .def("start", &ClusterReport::Start)
      .def("write", &ClusterReport::Write, py::arg("findings"), py::arg("sums"))
      .def("fail", &ClusterReport::Fail, py::arg("message"))
      .def("abandon", &ClusterReport::Abandon)
      .def("periods", &ClusterReport::Periods)
      .def("finish", &ClusterReport::Finish, py::arg("sums"),
           py::arg("coverage"));
}

}  // namespace lottery_verifier
