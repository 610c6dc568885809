// The append protocol: a log opened for appending under its lock where a
// reader's view of it ends, and the tail of an output or append file put on
// the disk whole or not at all.
#pragma once

#include "block_file.h"
#include "disk.h"
#include "file_lock.h"
#include "log_end.h"

namespace timelog {

// What an open for appending does while another run holds the file's lock
// (file_lock.h), and the moment the lock is granted. Either may end the open
// by throwing: the file is then closed, and a file created meanwhile is
// kept, since another run may hold it by then.
class AppendWait : public LockWait {
 public:
  // Called once the file the name stands for is locked, before it is read.
  virtual void granted() = 0;
};

// Opens (creating when missing) `file.name` for appending where a reader's
// view of the file ends (log_end.h), and holds a lock on it; the file's
// buffer then holds the block the record begins in. Zero blocks and a dead
// run's tail after the records are cut off first; hidden data are refused.
// Without `wait` the lock is tried again at once until it is granted.
void openForAppending(Disk& disk, BlockFile& file, AppendWait* wait);

// Puts the tail of an output or append file, ended by the end-of-file mark,
// on the disk and closes the file; a failure leaves the file as it was
// found. Returns the error of the close, which comes once the tail is
// durable, or 0.
int commitTail(Disk& disk, BlockFile& file);

}  // namespace timelog
