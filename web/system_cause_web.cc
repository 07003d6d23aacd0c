// The system's words for error numbers in the page's build, whose C
// library (musl's) words many of them otherwise ("filename too long"
// where the command line prints "file name too long"): the page prints
// the command line's bytes. The table holds the GNU C library's texts,
// which the command line's builds print; a number outside it falls back
// to the page's own C library.

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "tools/lottery_verifier/text/file_error.h"

namespace lottery_verifier {
namespace {

// One row of the table: an error number and the text that goes with it. The rows name their
// numbers by the errno macros, so each number is the one this build's C library uses, whatever its
// value on another system, while the text stays fixed.
struct SystemWords {
  // The key of the lookup, compared for equality only. The rows are in no numeric order, and a
  // number may occur twice.
  int Number;
  // Points to a string literal, which lives as long as the program, so nothing owns or frees it.
  // The text is kept with its capital as the GNU C library spells it; systemCause lowers the first
  // letter on its own copy.
  const char* Text;
};

// Some numbers have two names (EAGAIN and EWOULDBLOCK): the first row of a
// number is the one used, and both have the same text.
constexpr SystemWords kSystemWords[] = {
    {EPERM, "Operation not permitted"},
    {ENOENT, "No such file or directory"},
    {ESRCH, "No such process"},
    {EINTR, "Interrupted system call"},
    {EIO, "Input/output error"},
    {ENXIO, "No such device or address"},
    {E2BIG, "Argument list too long"},
    {ENOEXEC, "Exec format error"},
    {EBADF, "Bad file descriptor"},
    {ECHILD, "No child processes"},
    {EAGAIN, "Resource temporarily unavailable"},
    {ENOMEM, "Cannot allocate memory"},
    {EACCES, "Permission denied"},
    {EFAULT, "Bad address"},
    {EBUSY, "Device or resource busy"},
    {EEXIST, "File exists"},
    {EXDEV, "Invalid cross-device link"},
    {ENODEV, "No such device"},
    {ENOTDIR, "Not a directory"},
    {EISDIR, "Is a directory"},
    {EINVAL, "Invalid argument"},
    {ENFILE, "Too many open files in system"},
    {EMFILE, "Too many open files"},
    {ENOTTY, "Inappropriate ioctl for device"},
    {ETXTBSY, "Text file busy"},
    {EFBIG, "File too large"},
    {ENOSPC, "No space left on device"},
    {ESPIPE, "Illegal seek"},
    {EROFS, "Read-only file system"},
    {EMLINK, "Too many links"},
    {EPIPE, "Broken pipe"},
    {EDOM, "Numerical argument out of domain"},
    {ERANGE, "Numerical result out of range"},
    {EDEADLK, "Resource deadlock avoided"},
    {ENAMETOOLONG, "File name too long"},
    {ENOLCK, "No locks available"},
    {ENOSYS, "Function not implemented"},
    {ENOTEMPTY, "Directory not empty"},
    {ELOOP, "Too many levels of symbolic links"},
    {ENOMSG, "No message of desired type"},
    {EIDRM, "Identifier removed"},
    {ENOLINK, "Link has been severed"},
    {EPROTO, "Protocol error"},
    {EMULTIHOP, "Multihop attempted"},
    {EBADMSG, "Bad message"},
    {EOVERFLOW, "Value too large for defined data type"},
    {EILSEQ, "Invalid or incomplete multibyte or wide character"},
    {ENOTSOCK, "Socket operation on non-socket"},
    {EDESTADDRREQ, "Destination address required"},
    {EMSGSIZE, "Message too long"},
    {EPROTOTYPE, "Protocol wrong type for socket"},
    {ENOPROTOOPT, "Protocol not available"},
    {EPROTONOSUPPORT, "Protocol not supported"},
    {EAFNOSUPPORT, "Address family not supported by protocol"},
    {EADDRINUSE, "Address already in use"},
    {EADDRNOTAVAIL, "Cannot assign requested address"},
    {ENETDOWN, "Network is down"},
    {ENETUNREACH, "Network is unreachable"},
    {ENETRESET, "Network dropped connection on reset"},
    {ECONNABORTED, "Software caused connection abort"},
    {ECONNRESET, "Connection reset by peer"},
    {ENOBUFS, "No buffer space available"},
    {EISCONN, "Transport endpoint is already connected"},
    {ENOTCONN, "Transport endpoint is not connected"},
    {ETIMEDOUT, "Connection timed out"},
    {ECONNREFUSED, "Connection refused"},
    {EHOSTUNREACH, "No route to host"},
    {EALREADY, "Operation already in progress"},
    {EINPROGRESS, "Operation now in progress"},
    {ESTALE, "Stale file handle"},
    {EDQUOT, "Disk quota exceeded"},
    {ECANCELED, "Operation canceled"},
    {EOWNERDEAD, "Owner died"},
    {ENOTRECOVERABLE, "State not recoverable"},
    {ENOSTR, "Device not a stream"},
    {EBFONT, "Bad font file format"},
    {EBADSLT, "Invalid slot"},
    {EBADRQC, "Invalid request code"},
    {ENOANO, "No anode"},
    {ENOTBLK, "Block device required"},
    {ECHRNG, "Channel number out of range"},
    {EL3HLT, "Level 3 halted"},
    {EL3RST, "Level 3 reset"},
    {ELNRNG, "Link number out of range"},
    {EUNATCH, "Protocol driver not attached"},
    {ENOCSI, "No CSI structure available"},
    {EL2HLT, "Level 2 halted"},
    {EBADE, "Invalid exchange"},
    {EBADR, "Invalid request descriptor"},
    {EXFULL, "Exchange full"},
    {ENODATA, "No data available"},
    {ETIME, "Timer expired"},
    {ENOSR, "Out of streams resources"},
    {ENONET, "Machine is not on the network"},
    {ENOPKG, "Package not installed"},
    {EREMOTE, "Object is remote"},
    {EADV, "Advertise error"},
    {ESRMNT, "Srmount error"},
    {ECOMM, "Communication error on send"},
    {EDOTDOT, "RFS specific error"},
    {ENOTUNIQ, "Name not unique on network"},
    {EBADFD, "File descriptor in bad state"},
    {EREMCHG, "Remote address changed"},
    {ELIBACC, "Can not access a needed shared library"},
    {ELIBBAD, "Accessing a corrupted shared library"},
    {ELIBSCN, ".lib section in a.out corrupted"},
    {ELIBMAX, "Attempting to link in too many shared libraries"},
    {ELIBEXEC, "Cannot exec a shared library directly"},
    {ERESTART, "Interrupted system call should be restarted"},
    {ESTRPIPE, "Streams pipe error"},
    {EUSERS, "Too many users"},
    {ESOCKTNOSUPPORT, "Socket type not supported"},
    {EOPNOTSUPP, "Operation not supported"},
    {EPFNOSUPPORT, "Protocol family not supported"},
    {ESHUTDOWN, "Cannot send after transport endpoint shutdown"},
    {ETOOMANYREFS, "Too many references: cannot splice"},
    {EHOSTDOWN, "Host is down"},
    {EUCLEAN, "Structure needs cleaning"},
    {ENOTNAM, "Not a XENIX named type file"},
    {ENAVAIL, "No XENIX semaphores available"},
    {EISNAM, "Is a named type file"},
    {EREMOTEIO, "Remote I/O error"},
    {ENOMEDIUM, "No medium found"},
    {EMEDIUMTYPE, "Wrong medium type"},
    {ENOKEY, "Required key not available"},
    {EKEYEXPIRED, "Key has expired"},
    {EKEYREVOKED, "Key has been revoked"},
    {EKEYREJECTED, "Key was rejected by service"},
    {ERFKILL, "Operation not possible due to RF-kill"},
    {EL2NSYNC, "Level 2 not synchronized"},
    {EWOULDBLOCK, "Resource temporarily unavailable"},
    {EDEADLOCK, "Resource deadlock avoided"},
    {ENOTSUP, "Operation not supported"},
};

}  // namespace

// Takes the C library's text as a default, replaces it when the table has a row for the number,
// and lowers the first letter of whichever was chosen. For ENAMETOOLONG the row gives "File name
// too long", which is returned as "file name too long".
std::string systemCause(int errorNumber) {
  // The text is copied at once because strerror may reuse its buffer on a later call. Fetching it
  // before the search means that a number without a row, such as 0, needs no branch of its own:
  // the loop ends without a match and this text stands.
  std::string cause = std::strerror(errorNumber);
  // A plain scan from the top, since the rows are not sorted and a binary search would miss some
  // of them. The order matters only between rows of equal number.
  for (const SystemWords& words : kSystemWords) {
    // The match is by value and not by macro name: where EWOULDBLOCK equals EAGAIN, either one
    // stops at the EAGAIN row and the later row is not reached.
    if (words.Number == errorNumber) {
      // The assignment copies the literal into the string, so the change of case below leaves the
      // constant table as it is.
      cause = words.Text;
      // Stopping here is what makes the first row of a number count; without it, a later duplicate
      // would overwrite the text.
      break;
    }
  }
  // An empty text has no first letter to lower and is returned empty.
  if (!cause.empty()) {
    // Only the first character changes, so capitals further on survive: "Not a XENIX named type
    // file" becomes "not a XENIX named type file". A character without a lower case stays as it
    // is, like the dot of ".lib section in a.out corrupted". The cast to unsigned char is needed
    // because tolower is defined only for such values and EOF, and a plain char may be negative.
    cause[0] =
        static_cast<char>(std::tolower(static_cast<unsigned char>(cause[0])));
  }
  // Texts from the table and from the C library have both passed the step above, so callers get
  // the same form from either source.
  return cause;
}

}  // namespace lottery_verifier
