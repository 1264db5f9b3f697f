#include "QH_File.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "QH_Internal.h"
#include "QH_Log.h"
#include "QH_Types.h"

namespace {


const char* StreamMode(int mode) {
  switch (mode) {
    case VOF_READ: return "rb";
    case VOF_WRITE: return "ab";
    case VOF_RDWR: return "wb+";
    case VOF_APPEND: return "ab+";
    default: return nullptr;
  }
}

// The platform code of an errno.
int ErrorCode(int err) {
  switch (err) {
    case ENOENT: return V_E_NOTFOUND;
    case EACCES: return V_E_ACCESS;
    case EEXIST: return V_E_EXIST;
    case ENAMETOOLONG: return V_E_LONGNAME;
    case EBADR: return V_E_BADHANDLE;
    default: return V_E_FAIL;
  }
}

// Maps the errno a failed call left (saved before the caller's own log line).
int Fail(int err) {
  errno = err;
  return QH_FsGetError();
}

}  // namespace

int QH_FsGetError() {
  int err = errno;
  qhpal::Log(qhpal::kInfo, "QH_FsGetError() error:%d(%s)", err, strerror(err));
  return ErrorCode(err);
}

namespace {

const mode_t kOwnerOnly = 0600;

// Says once per file name that its mode could not be set (a file another user owns, storage
// that keeps no modes): a logger opens its file for each line.
void SayModeNotSet(const char* name, int err) {
  static std::mutex lock;
  static std::string* const said = new std::string;  // lines may come while the process ends
  std::lock_guard<std::mutex> hold(lock);
  if (*said == name) return;
  *said = name;
  qhpal::Log(qhpal::kWarn, "QH_FsOpenPrivate() name:%s, mode 0600 could not be set (%s), written as it is",
             name, strerror(err));
}

// The stream of fopen(name, streamMode), a file it creates made with the given permissions.
FILE* OpenStream(const char* name, const char* streamMode, mode_t permissions) {
  int flags = O_RDONLY;
  if (strcmp(streamMode, "ab") == 0) flags = O_WRONLY | O_CREAT | O_APPEND;
  if (strcmp(streamMode, "wb+") == 0) flags = O_RDWR | O_CREAT | O_TRUNC;
  if (strcmp(streamMode, "ab+") == 0) flags = O_RDWR | O_CREAT | O_APPEND;
  int file = open(name, flags, permissions);
  if (file < 0) return nullptr;
  // A private file written to is its owner's alone, also one an earlier run left readable;
  // one whose mode cannot be set is written all the same (its lines are not lost).
  if (permissions == kOwnerOnly && flags != O_RDONLY && fchmod(file, kOwnerOnly) != 0) {
    SayModeNotSet(name, errno);
  }
  FILE* f = fdopen(file, streamMode);
  if (f == nullptr) {
    int err = errno;
    close(file);
    errno = err;
  }
  return f;
}

// A quiet open writes no line of its own when the file cannot be opened (errno says why).
int Open(const char* name, int mode, FILE** fd, mode_t permissions, bool quiet) {
  if (name == nullptr) return qhpal::InvalidParam("name", 0, "name != NULL", V_E_BADPARAM);
  const char* streamMode = StreamMode(mode);
  if (streamMode == nullptr)
    return qhpal::InvalidParam("mode", mode, "mode >= VOF_READ && mode <= VOF_APPEND", V_E_BADPARAM);
  if (fd == nullptr) return qhpal::InvalidParam("fd", 0, "fd != NULL", V_E_BADHANDLE);
  FILE* f = OpenStream(name, streamMode, permissions);
  if (f == nullptr) {
    int err = errno;
    if (quiet) return ErrorCode(err);
    qhpal::Log(qhpal::kInfo, "QH_FsOpen() name:%s, mode:%d (%s)", name, mode, strerror(err));
    return Fail(err);
  }
  if (mode == VOF_WRITE) fseeko(f, 0, SEEK_SET);  // writes still go to the end ("ab")
  *fd = f;
  return V_E_SUCCESS;
}

}  // namespace

QX_C_API int QH_FsOpen(const char* name, int mode, FILE** fd) { return Open(name, mode, fd, 0666, false); }

int QH_FsOpenPrivate(const char* name, int mode, FILE** fd) {
  return Open(name, mode, fd, kOwnerOnly, true);
}

QX_C_API int QH_FsRead(void* buffer, uint32_t size, FILE* fd) {
  if (buffer == nullptr) return qhpal::InvalidParam("ptr", 0, "ptr != NULL", V_E_BADPARAM);
  if (size == 0) return qhpal::InvalidParam("size", 0, "size > 0", V_E_BADPARAM);
  if (fd == nullptr) return qhpal::InvalidParam("fd", 0, "fd != NULL", V_E_BADHANDLE);
  size_t n = fread(buffer, 1, size, fd);
  if (n < size && ferror(fd)) {
    int err = errno;
    qhpal::Log(qhpal::kError, "QH_FsRead() fd:0x%x, size:%d", QH_PtrWord(fd), static_cast<int>(size));
    return Fail(err);
  }
  if (n == 0) return V_E_EOF;
  return static_cast<int>(n);
}

QX_C_API int QH_FsWrite(const void* data, uint32_t size, FILE* fd) {
  if (data == nullptr) return qhpal::InvalidParam("ptr", 0, "ptr != NULL", V_E_BADPARAM);
  if (size == 0) return qhpal::InvalidParam("size", 0, "size > 0", V_E_BADPARAM);
  if (fd == nullptr) return qhpal::InvalidParam("fd", 0, "fd != NULL", V_E_BADHANDLE);
  size_t n = fwrite(data, 1, size, fd);
  if (ferror(fd)) {
    int err = errno;
    qhpal::Log(qhpal::kError, "QH_FsWrite() fd:0x%x, size:%d", QH_PtrWord(fd), static_cast<int>(size));
    return Fail(err);
  }
  return static_cast<int>(n);
}

QX_C_API int64_t QH_FsSeek(FILE* fd, int64_t offset, int origin) {
  if (fd == nullptr) return qhpal::InvalidParam("fd", 0, "fd != NULL", V_E_BADHANDLE);
  if (origin != VSEEK_BEGIN && origin != VSEEK_CURRENT && origin != VSEEK_END)
    return qhpal::InvalidParam("origin", origin, "origin == VSEEK_BEGIN || origin == VSEEK_CURRENT || origin == VSEEK_END",
                               V_E_BADPARAM);
  off_t position = ftello(fd);
  off_t size = -1;
  if (position >= 0 && fseeko(fd, 0, SEEK_END) == 0) {
    size = ftello(fd);
    fseeko(fd, position, SEEK_SET);
  }
  if (size < 0) {  // a stream without a size (a pipe) cannot be range-checked
    int err = errno;
    qhpal::Log(qhpal::kError, "QH_FsSeek() fd:0x%x, offset:%d, origin:%d", QH_PtrWord(fd), static_cast<int32_t>(offset), origin);
    return Fail(err);
  }
  switch (origin) {
    case VSEEK_BEGIN:
      if (offset < 0 || offset > size) return V_E_SEEKRANGE;
      break;
    case VSEEK_CURRENT: {
      int64_t target = 0;
      if (__builtin_add_overflow(static_cast<int64_t>(position), offset, &target)) return V_E_SEEKRANGE;
      if (target < 0 || target > size) return V_E_SEEKRANGE;
      break;
    }
    default:
      if (offset > 0) return V_E_SEEKRANGE;
      break;
  }
  if (fseeko(fd, static_cast<off_t>(offset), origin) != 0) {
    int err = errno;
    qhpal::Log(qhpal::kError, "QH_FsSeek() fd:0x%x, offset:%d, origin:%d", QH_PtrWord(fd), static_cast<int32_t>(offset), origin);
    return Fail(err);
  }
  return static_cast<int64_t>(ftello(fd));
}

QX_C_API int64_t QH_FsTell(FILE* fd) {
  if (fd == nullptr) return qhpal::InvalidParam("fd", 0, "fd != NULL", V_E_BADHANDLE);
  off_t position = ftello(fd);
  if (position == -1 && ferror(fd)) {
    int err = errno;
    qhpal::Log(qhpal::kError, "QH_FsTell() fd:0x%x", QH_PtrWord(fd));
    return Fail(err);
  }
  return static_cast<int64_t>(position);
}

QX_C_API int QH_FsClose(FILE* fd) {
  if (fd == nullptr) return qhpal::InvalidParam("fd", 0, "fd != NULL", V_E_BADHANDLE);
  // The stream is gone after fclose, even when it fails: take its value for the line first.
  volatile uint32_t shown = QH_PtrWord(fd);
  if (fclose(fd) != 0) {
    int err = errno;
    qhpal::Log(qhpal::kError, "QH_FsClose() fd:0x%x", shown);
    return Fail(err);
  }
  return V_E_SUCCESS;
}

QX_C_API int QH_FsFlush(FILE* fd) {
  if (fd == nullptr) return qhpal::InvalidParam("fd", 0, "fd != NULL", V_E_BADHANDLE);
  if (fflush(fd) != 0) {
    int err = errno;
    qhpal::Log(qhpal::kError, "QH_FsFlush() fd:0x%x", QH_PtrWord(fd));
    return Fail(err);
  }
  return V_E_SUCCESS;
}

QX_C_API int QH_FsRemove(const char* filename) {
  if (filename == nullptr) return qhpal::InvalidParam("filename", 0, "filename != NULL", V_E_BADFILENAME);
  if (remove(filename) != 0) {
    int err = errno;
    qhpal::Log(qhpal::kError, "QH_FsRemove() filename:%s", filename);
    return Fail(err);
  }
  return V_E_SUCCESS;
}

QX_C_API int QH_FsRename(const char* oldname, const char* newname) {
  if (oldname == nullptr) return qhpal::InvalidParam("oldname", 0, "oldname != NULL", V_E_BADFILENAME);
  if (newname == nullptr) return qhpal::InvalidParam("newname", 0, "newname != NULL", V_E_BADFILENAME);
  if (rename(oldname, newname) != 0) {
    int err = errno;
    qhpal::Log(qhpal::kError, "QH_FsRename() oldname:%s, newname:%s", oldname, newname);
    return Fail(err);
  }
  return V_E_SUCCESS;
}

QX_C_API int QH_FsExist(const char* filename) {
  if (filename == nullptr) return qhpal::InvalidParam("filename", 0, "filename != NULL", V_E_BADFILENAME);
  FILE* f = fopen(filename, "rb");
  if (f == nullptr) return V_E_NOTFOUND;
  fclose(f);
  return V_E_SUCCESS;
}

QX_C_API int QH_FsGetStatus(const char* filename, VFILE_STATUS* status) {
  if (filename == nullptr) return qhpal::InvalidParam("filename", 0, "filename != NULL", V_E_BADFILENAME);
  if (status == nullptr) return qhpal::InvalidParam("status", 0, "status != NULL", V_E_BADFILENAME);
  struct stat st;
  if (stat(filename, &st) != 0) {
    int err = errno;
    qhpal::Log(qhpal::kError, "QH_FsGetStatus() filename:%s", filename);
    return Fail(err);
  }
  memset(status, 0, sizeof *status);
  status->modifyTime = static_cast<uint64_t>(st.st_mtime);
  status->size = static_cast<uint64_t>(st.st_size);
  return V_E_SUCCESS;
}
