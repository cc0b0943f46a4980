// Writing a file the user named for output over what is there already, without harm to what is
// not an ordinary file: a device, a FIFO or a socket is refused, a symbolic link is followed to its
// target, and a regular file keeps its inode (mode, owner, hard links) and gets new contents.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Why output may not go over `path`: empty when `path` names nothing, a regular file, or a
// symbolic link (a dangling one too) that leads to either; otherwise what it is, for a message:
// "a folder", "a character device", "a block device", "a FIFO", "a socket", "not a regular file".
// Symbolic links are followed.
std::string NotARegularFile(const std::string& path);

// Replaces the contents of the regular file that `path` names (through symbolic links) with
// `text`, in place, and flushes it to disk. Room for `text` is taken before the old contents are
// touched where the file system can (fallocate), so a full file system refuses with the old
// contents whole. Where `path` names nothing (or a dangling link) the file is made (mode 0666
// less the umask). Opens without blocking and without taking a terminal, and refuses (EINVAL)
// when the opened file turns out not to be a regular file. Returns 0 or an errno.
int OverwriteFile(const std::string& path, std::string_view text);

}  // namespace base
