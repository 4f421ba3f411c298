// The errno table.
#include "os/Win32Error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace velmo::os {
namespace {

// Checks Win32ErrorFromErrno against a table of errno values and the codes expected for them.
// Several errno values may share one code, as EACCES and EPERM do, so the mapping cannot be
// reversed. Zero must stay success, while values without a closer match, even the negative -1,
// must come out as a general failure and never as success.
TEST(Win32ErrorTest, ErrnoValuesMapToTheirWin32Codes) {
    const std::pair<int, DWORD> cases[] = {
        {0, ERROR_SUCCESS},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {ETXTBSY, ERROR_SHARING_VIOLATION},
        {EEXIST, ERROR_ALREADY_EXISTS},
        {ENOSPC, ERROR_DISK_FULL},
        {EDQUOT, ERROR_DISK_FULL},
        {EXDEV, ERROR_NOT_SAME_DEVICE},
        {EROFS, ERROR_WRITE_PROTECT},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
        {EINVAL, ERROR_INVALID_PARAMETER},
        {EBADF, ERROR_INVALID_HANDLE},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {EFBIG, ERROR_FILE_TOO_LARGE},
        {EIO, ERROR_GEN_FAILURE},
        {EHOSTUNREACH, ERROR_GEN_FAILURE},  // nothing closer: the general failure
        {-1, ERROR_GEN_FAILURE},
    };
    for (const auto& [err, code] : cases)
        EXPECT_EQ(Win32ErrorFromErrno(err), code) << err;
}

}  // namespace
}  // namespace velmo::os
