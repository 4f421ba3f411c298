// Win32 error codes, the HRESULTs made of them, and the one table that turns
// an errno into such a code. Every layer that sees an errno maps it here, so
// that the same failure reads the same everywhere. Where a caller must read
// an errno differently, that reading is a named function below, built on the
// table, with the reason beside it.
#pragma once

#include <cerrno>

#include <velmo/WinTypes.h>

namespace velmo {

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_BAD_FORMAT = 11;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_LOCK_VIOLATION = 33;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_CANNOT_MAKE = 82;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_OPEN_FAILED = 110;
constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_BUSY = 170;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
// A save whose target exists and is not a regular file ("not a regular
// file": a link, FIFO, device node, socket or folder).
constexpr DWORD ERROR_BAD_FILE_TYPE = 222;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_WAIT_TIMEOUT = 258;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_BADDB = 1009;
constexpr DWORD ERROR_CANTREAD = 1012;
constexpr DWORD ERROR_CANTWRITE = 1013;
constexpr DWORD ERROR_KEY_DELETED = 1018;
constexpr DWORD ERROR_TOO_MANY_LINKS = 1142;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr DWORD ERROR_NOT_FOUND = 1168;
constexpr DWORD ERROR_NOT_ALL_ASSIGNED = 1300;
constexpr DWORD ERROR_NO_SUCH_PRIVILEGE = 1313;
constexpr DWORD ERROR_PRIVILEGE_NOT_HELD = 1314;
constexpr DWORD ERROR_TIMEOUT = 1460;

// The COM results that are Win32 codes in HRESULT form, kept as literals
// where they are declared and tied to their codes here.
static_assert(E_ACCESSDENIED == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
static_assert(E_OUTOFMEMORY == HRESULT_FROM_WIN32(ERROR_OUTOFMEMORY));
static_assert(E_INVALIDARG == HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER));

struct ErrnoMapping {
    int errnoValue;
    DWORD win32;
};

// The table. Errno values it does not name become ERROR_GEN_FAILURE.
inline constexpr ErrnoMapping kErrnoTable[] = {
    {0, ERROR_SUCCESS},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {ELOOP, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_WRITE_PROTECT},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {ENOEXEC, ERROR_BAD_FORMAT},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {EIO, ERROR_GEN_FAILURE},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EBUSY, ERROR_BUSY},
    {EAGAIN, ERROR_LOCK_VIOLATION},
    {EDEADLK, ERROR_LOCK_VIOLATION},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {EINVAL, ERROR_INVALID_PARAMETER},
    // A value out of the range a call takes (a device control's limits).
    {ERANGE, ERROR_INVALID_PARAMETER},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EMLINK, ERROR_TOO_MANY_LINKS},
    {ENOSYS, ERROR_CALL_NOT_IMPLEMENTED},
    {ENOTSUP, ERROR_NOT_SUPPORTED},
    {ETIMEDOUT, ERROR_TIMEOUT},
    {ENODEV, ERROR_DEVICE_NOT_CONNECTED},
    {ENXIO, ERROR_DEVICE_NOT_CONNECTED},
    {ENOTCONN, ERROR_NOT_READY},
    {ESRCH, ERROR_NOT_FOUND},
};

// The Win32 code for an errno value. Codes without a closer match become
// ERROR_GEN_FAILURE; 0 becomes ERROR_SUCCESS.
[[nodiscard]] constexpr DWORD Win32ErrorFromErrno(int errnoValue) {
    for (const ErrnoMapping& m : kErrnoTable) {
        if (m.errnoValue == errnoValue)
            return m.win32;
    }
    return ERROR_GEN_FAILURE;
}

// Creating or writing a file the user named. A missing (or non-folder) path
// component is "path not found", as a create by path reports it, so that it
// is never mistaken for a missing file; a file too large for its file system
// is a full disk, because the user hears of space and size limits in one
// message. Everything else keeps the table's code.
[[nodiscard]] constexpr DWORD Win32ErrorFromWriteErrno(int errnoValue) {
    switch (errnoValue) {
        case ENOENT:
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EFBIG:
            return ERROR_DISK_FULL;
        default:
            return Win32ErrorFromErrno(errnoValue);
    }
}

// A recording writer's failure, in the codes the recording guard reads from
// a graph's abort: the file-size limit is ERROR_FILE_NOT_FOUND (the abort
// code 0x80070002 means "file limit" there), so EFBIG must become that code
// and a missing folder must not; a write that fails for no named reason is
// a write fault, not a general failure.
[[nodiscard]] constexpr DWORD Win32ErrorFromRecordingErrno(int errnoValue) {
    if (errnoValue == EFBIG)
        return ERROR_FILE_NOT_FOUND;
    const DWORD code = Win32ErrorFromWriteErrno(errnoValue);
    return code == ERROR_GEN_FAILURE ? ERROR_WRITE_FAULT : code;
}

// Starting a program by name. A search through PATH that meets a plain file
// where a folder should be reports ENOTDIR; for the caller the program is
// simply not there.
[[nodiscard]] constexpr DWORD Win32ErrorFromSpawnErrno(int errnoValue) {
    return errnoValue == ENOTDIR ? ERROR_FILE_NOT_FOUND : Win32ErrorFromErrno(errnoValue);
}

// A capture device's failure as the media layer's HRESULT. A closed list: a
// device's errno must never come out as a recording abort code (ENOSPC from
// a USB bandwidth refusal would read as a full disk, ENOENT as the file
// limit), so only the errnos a device call means something by are mapped
// and the rest is E_FAIL. A device node that vanished (ENOENT) went with
// its device; a device another program holds is the media layer's own
// "in use"; allocation failures are E_OUTOFMEMORY, as COM callers test.
[[nodiscard]] constexpr HRESULT DeviceResultFromErrno(int errnoValue) {
    switch (errnoValue) {
        case ENOENT:
            return HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);
        case EBUSY:
            return VFW_E_DEVICE_IN_USE;
        case ENOMEM:
            return E_OUTOFMEMORY;
        case ENODEV:
        case ENXIO:
        case EINVAL:
        case ERANGE:
        case EACCES:
        case EPERM:
            return HRESULT_FROM_WIN32(Win32ErrorFromErrno(errnoValue));
        default:
            return E_FAIL;
    }
}

}  // namespace velmo
