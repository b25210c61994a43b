// The FileOps seam on Windows: the POSIX-shaped calls over Win32 handles, in binary
// always (no CRLF, no stop at 1Ah), with UTF-8 names and Win32 errors as errno values.
//
// A descriptor is the handle's value: Windows documents that only the lower 32 bits of
// a handle are significant, so it fits an int and comes back by sign extension.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "dos/dos.h"
#include "dos/windows/win32.h"

namespace dos {

namespace {

using win32::FailFromLastError;

HANDLE ToHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }

// The byte that the hold locks: far past any data, so that a held file stays readable.
constexpr DWORD kLockOffsetHigh = 0x40000000;

bool Wide(const std::string& path, std::wstring& wide) {
  bool ok = true;
  wide = win32::Widen(path, &ok);
  if (!ok || wide.empty()) {
    errno = ENOENT;  // no file has a name that is not UTF-8
    return false;
  }
  return true;
}

bool IsDirectory(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(h, &info) != 0 && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

long ModeFromAttributes(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return S_IFDIR | 0777;
  return S_IFREG | ((attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666);
}

class Win32 final : public FileOps {
 public:
  int Open(const std::string& path, int flags, unsigned mode) override {
    std::wstring name;
    if (!Wide(path, name)) return -1;
    const bool directory = (flags & O_DIRECTORY) != 0;
    DWORD access = 0;
    switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
      case O_WRONLY:
        access = GENERIC_WRITE;
        break;
      case O_RDWR:
        access = GENERIC_READ | GENERIC_WRITE;
        break;
      default:
        access = GENERIC_READ;
    }
    DWORD disposition = OPEN_EXISTING;
    if ((flags & O_CREAT) && (flags & O_EXCL)) {
      disposition = CREATE_NEW;
    } else if ((flags & O_CREAT) && (flags & O_TRUNC)) {
      disposition = CREATE_ALWAYS;
    } else if (flags & O_CREAT) {
      disposition = OPEN_ALWAYS;
    } else if (flags & O_TRUNC) {
      disposition = TRUNCATE_EXISTING;
    }
    // Others may read, write, rename and delete what we have open, as on POSIX; a
    // new file without write permission is made read-only.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    DWORD attributes = (mode & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    if (directory) attributes = FILE_FLAG_BACKUP_SEMANTICS;  // how a directory is opened
    // The C runtime's _O_TEMPORARY: gone when the last handle to it closes, whichever
    // way its program ends; and kept out of the user's sight meanwhile.
    if (flags & O_TEMPORARY) attributes |= FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_HIDDEN;
    if (flags & O_NOFOLLOW) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
    const HANDLE h = CreateFileW(name.c_str(), access, share, nullptr, disposition, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FailFromLastError();
    if (directory && !IsDirectory(h)) {
      CloseHandle(h);
      errno = ENOTDIR;
      return -1;
    }
    const auto value = reinterpret_cast<std::intptr_t>(h);
    if (value < 0 || value > INT32_MAX) {  // never seen; documented as impossible
      CloseHandle(h);
      errno = EMFILE;
      return -1;
    }
    return static_cast<int>(value);
  }

  long Read(int fd, void* buf, std::size_t n) override {
    DWORD done = 0;
    const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    if (!ReadFile(ToHandle(fd), buf, want, &done, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
      errno = win32::ErrnoFromWin32(error);
      return -1;
    }
    return static_cast<long>(done);
  }

  long Write(int fd, const void* buf, std::size_t n) override {
    DWORD done = 0;
    const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    if (!WriteFile(ToHandle(fd), buf, want, &done, nullptr)) return FailFromLastError();
    return static_cast<long>(done);
  }

  long Seek(int fd, long offset, int whence) override {
    const DWORD method = whence == SEEK_CUR ? FILE_CURRENT : whence == SEEK_END ? FILE_END : FILE_BEGIN;
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(ToHandle(fd), distance, &position, method)) return FailFromLastError();
    return static_cast<long>(position.QuadPart);
  }

  long Size(int fd) override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(ToHandle(fd), &size)) return FailFromLastError();
    return static_cast<long>(size.QuadPart);
  }

  long ModeOf(int fd) override {
    const HANDLE h = ToHandle(fd);
    switch (GetFileType(h)) {
      case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(h, &info)) return FailFromLastError();
        return ModeFromAttributes(info.dwFileAttributes);
      }
      case FILE_TYPE_CHAR:
        return S_IFCHR | 0666;
      case FILE_TYPE_PIPE:
        return S_IFIFO | 0666;
      default:
        if (GetLastError() != NO_ERROR) return FailFromLastError();
        return 0;  // of no known type: not a regular file
    }
  }

  int Sync(int fd) override {
    const HANDLE h = ToHandle(fd);
    if (FlushFileBuffers(h)) return 0;
    // A directory has nothing to flush: a rename is written through when it is made
    // (MOVEFILE_WRITE_THROUGH), which is what flushing the directory does on POSIX.
    if (IsDirectory(h)) return 0;
    return FailFromLastError();
  }

  int Close(int fd) override { return CloseHandle(ToHandle(fd)) ? 0 : FailFromLastError(); }

  int Rename(const std::string& from, const std::string& to) override {
    std::wstring old_name, new_name;
    if (!Wide(from, old_name) || !Wide(to, new_name)) return -1;
    // Replaces the target in one step, and returns only once the move is on the disk.
    if (!MoveFileExW(old_name.c_str(), new_name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return FailFromLastError();
    }
    return 0;
  }

  int Unlink(const std::string& path) override {
    std::wstring name;
    if (!Wide(path, name)) return -1;
    return DeleteFileW(name.c_str()) ? 0 : FailFromLastError();
  }

  // Only the write permission means something: the read-only attribute.
  int Chmod(const std::string& path, unsigned mode) override {
    std::wstring name;
    if (!Wide(path, name)) return -1;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FailFromLastError();
    DWORD wanted = (mode & 0200) ? attributes & ~DWORD{FILE_ATTRIBUTE_READONLY} : attributes | FILE_ATTRIBUTE_READONLY;
    if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
    if (wanted != attributes && !SetFileAttributesW(name.c_str(), wanted)) return FailFromLastError();
    return 0;
  }

  long Mode(const std::string& path) override {
    std::wstring name;
    if (!Wide(path, name)) return -1;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FailFromLastError();
    return ModeFromAttributes(attributes);
  }

  // stat(2): the volume's serial number and the file's index stand for the device and
  // the inode. Opened for no access at all, so that any file can be looked at.
  int Status(const std::string& path, LinkFollow /*follow*/, FileStatus& status) override {
    std::wstring name;
    if (!Wide(path, name)) return -1;
    const HANDLE h = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FailFromLastError();
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    const DWORD type = GetFileType(h);
    if (!ok) {
      FailFromLastError();
      CloseHandle(h);
      return -1;
    }
    CloseHandle(h);
    status.mode = type == FILE_TYPE_DISK ? static_cast<unsigned>(ModeFromAttributes(info.dwFileAttributes))
                                         : static_cast<unsigned>(S_IFCHR | 0666);
    status.device = info.dwVolumeSerialNumber;
    status.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    status.links = info.nNumberOfLinks;
    status.size = static_cast<long>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    return 0;
  }

  // ftruncate(2): the end moved to size, the file position left where it was.
  int Truncate(int fd, long size) override {
    const HANDLE h = ToHandle(fd);
    LARGE_INTEGER here{}, zero{}, to{};
    to.QuadPart = size;
    if (!SetFilePointerEx(h, zero, &here, FILE_CURRENT)) return FailFromLastError();
    const bool ok = SetFilePointerEx(h, to, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    if (!ok) FailFromLastError();
    SetFilePointerEx(h, here, nullptr, FILE_BEGIN);
    return ok ? 0 : -1;
  }

  // flock(2) as a byte-range lock far past the data; a lock that another handle holds
  // is EWOULDBLOCK, as flock says it.
  int Flock(int fd, int operation) override {
    const HANDLE h = ToHandle(fd);
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (operation & LOCK_UN) return UnlockFileEx(h, 0, 1, 0, &at) ? 0 : FailFromLastError();
    DWORD flags = (operation & LOCK_EX) ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (operation & LOCK_NB) flags |= LOCKFILE_FAIL_IMMEDIATELY;
    if (LockFileEx(h, flags, 0, 1, 0, &at)) return 0;
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
      errno = EWOULDBLOCK;
      return -1;
    }
    errno = win32::ErrnoFromWin32(error);
    return -1;
  }
};

}  // namespace

FileOps& SystemFileOps() {
  // Stateless, so one shared instance is no shared state.
  static Win32 ops;
  return ops;
}

}  // namespace dos
