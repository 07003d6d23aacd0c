// Quoting of command lines as the page shows them to copy into a shell.

// Returns `arg` as a POSIX shell reads it back: as it is when it holds only
// characters that the shell takes literally, otherwise in single quotes
// (each quote inside written '\'').
export function shellQuote(arg) {
  return /^[\w@%+=:,./-]+$/.test(arg) ? arg
                                       : `'${arg.replaceAll("'", "'\\''")}'`;
}
