#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/native_handle.hpp"
#include "platform/result.hpp"

namespace platform {

// Paths are handed to the system in its own form (path::native(): bytes on
// POSIX, UTF-16 on Windows), never through a narrow code-page conversion.
// Every error carries the system's own text ("File exists", "Permission
// denied", ...).

// Replaces the content of the file at `path` (created when missing) so that
// a reader or a crash sees either the old bytes or the new ones, never a
// mix: the bytes go to a temporary file in the same folder, are flushed to
// disk and then take the file's place. A file that is read-only is refused
// ("Permission denied") rather than silently replaced, as Windows refuses to
// replace it. The folder must exist. The error carries the system's text.
Result<> replace_file(const std::filesystem::path& path, std::string_view bytes);

// An open file of this process, closed when the object goes away. Move-only.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool is_open() const { return native_.open(); }

  // Writes all of `bytes` (retrying short writes), or fails with the
  // system's error; what was written before the error stays written.
  Result<> write(std::string_view bytes);
  // Reads up to `size` bytes into `buffer` and returns how many arrived;
  // 0 means end of file.
  Result<std::size_t> read(void* buffer, std::size_t size);
  // Closes the file and reports an error the system only gives at close
  // (a full disk on a network file system, for example). Closing a closed
  // file succeeds.
  Result<> close();

 private:
  friend Result<File> create_new_file(const std::filesystem::path& path);
  friend Result<File> open_file_for_reading(const std::filesystem::path& path);

  // Seen only by the system's file source.
  explicit File(NativeHandle native) : native_(native) {}
  NativeHandle native_;
};

// Creates a new, empty file at `path` and returns it open for writing.
// Fails when anything at all already has that name, be it a file, a folder
// or a link (dangling or not): an existing file is never truncated or
// written, and no link is ever followed. The file is created readable and
// writable by its owner only.
//   POSIX:   open(O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600).
//   Windows: CreateFileW(GENERIC_WRITE, no sharing for writers, CREATE_NEW,
//            FILE_FLAG_OPEN_REPARSE_POINT), not inherited by child processes.
Result<File> create_new_file(const std::filesystem::path& path);

// Opens an existing file for reading. Others may read it at the same time.
//   POSIX:   open(O_RDONLY | O_CLOEXEC).
//   Windows: CreateFileW(GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING).
Result<File> open_file_for_reading(const std::filesystem::path& path);

// Creates a new folder inside `parent` whose name is `prefix` followed by
// random characters, that only the current user may list, enter or change,
// and returns its full path. It never reuses an existing entry, so no one
// can prepare it beforehand; the caller removes it when done with it.
//   POSIX:   mkdtemp (mode 0700), then confirmed with lstat to be a folder
//            owned by this process's user with no access for anyone else.
//   Windows: CreateDirectoryW on a fresh random name (failing, and trying
//            another name, when it exists); `parent` is the user's own temp
//            folder (GetTempPath2W), whose access the folder inherits.
Result<std::filesystem::path> create_private_folder(const std::filesystem::path& parent, std::string_view prefix);

// Marks a folder as in use for as long as the object lives, so that
// remove_unheld_private_folders leaves it alone. Several holders (this
// process and a helper it starts) may hold the same folder at once.
//   POSIX:   a shared flock on the open folder (O_DIRECTORY | O_CLOEXEC).
//   Windows: an open handle on the folder that shares no delete access.
class FolderHold {
 public:
  FolderHold() = default;
  FolderHold(FolderHold&& other) noexcept;
  FolderHold& operator=(FolderHold&& other) noexcept;
  FolderHold(const FolderHold&) = delete;
  FolderHold& operator=(const FolderHold&) = delete;
  ~FolderHold();
  bool is_held() const { return native_ != kClosed; }

 private:
  friend Result<FolderHold> hold_folder(const std::filesystem::path& folder);
  static constexpr std::intptr_t kClosed = -1;
  explicit FolderHold(std::intptr_t native) : native_(native) {}
  std::intptr_t native_ = kClosed;
};

Result<FolderHold> hold_folder(const std::filesystem::path& folder);

// Removes, with everything in them, the folders directly inside `parent`
// that create_private_folder could have made with `prefix` (the prefix and
// then exactly its random part, nothing longer or shorter), that are
// folders (not links) of this user and that no process holds: what a run
// that was killed left behind. Returns the folders removed; one that cannot
// be removed is left alone.
std::vector<std::filesystem::path> remove_unheld_private_folders(const std::filesystem::path& parent,
                                                                 std::string_view prefix);

// Succeeds when this process may put a new file in the place of `file`:
// create entries in the file's folder and rename a file over `file`. The
// error names the obstacle with the system's text, for example a folder the
// user cannot write ("Permission denied", a system-wide install) or a
// read-only file system. Leaves nothing behind on disk.
//   POSIX:   write and search access to the folder for the effective user
//            (euidaccess), and in a folder with the sticky bit the file or
//            the folder owned by that user.
//   Windows: the folder accepts a new file (one created and deleted again)
//            and `file` is not read-only.
Result<> check_can_replace(const std::filesystem::path& file);

}  // namespace platform
