/*
 * Keeps a Win32-style last error for each thread and turns errno values into Win32 codes.
 * SetLastErrorFromErrno chains the two, so it must run right after the failing call, before
 * anything else can change errno.
 */
#include "platform/Win32Error.h"

#include <cerrno>

namespace platform {

namespace {

// Each thread sees only its own code, starting at ERROR_SUCCESS.
thread_local DWORD t_lastError = ERROR_SUCCESS;

}  // namespace

DWORD GetLastError() noexcept {
    return t_lastError;
}

void SetLastError(DWORD code) noexcept {
    t_lastError = code;
}

// Several errno values share one code: EACCES, EPERM and EROFS all give ERROR_ACCESS_DENIED.
DWORD FromErrno(int err) noexcept {
    switch (err) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case EACCES:
        case EPERM:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EBUSY:
            // EBUSY is reported as a sharing violation.
            return ERROR_SHARING_VIOLATION;
        case EWOULDBLOCK:
            return ERROR_LOCK_VIOLATION;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case EPIPE:
            return ERROR_BROKEN_PIPE;
        case ENOSPC:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_INVALID_NAME;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case ETIMEDOUT:
            return ERROR_TIMEOUT;
        case ECANCELED:
            return ERROR_OPERATION_ABORTED;
        case EOPNOTSUPP:
            return ERROR_NOT_SUPPORTED;
        case ENXIO:
        case ENODEV:
            return ERROR_NOT_READY;
        case EIO:
            return ERROR_GEN_FAILURE;
        // Any errno not listed, like EIO above, becomes ERROR_GEN_FAILURE, so that code alone does
        // not show which errno caused it.
        default:
            return ERROR_GEN_FAILURE;
    }
}

DWORD SetLastErrorFromErrno() noexcept {
    const DWORD code = FromErrno(errno);
    SetLastError(code);
    return code;
}

}  // namespace platform
