// The system's texts of error numbers: a table of its own for the Win32 ones, and for a
// number that is a socket error, that error's text.
#include <cstdio>
#include <string>

#include "platform/Win32Error.h"
#include "platform/WinsockError.h"

namespace platform {

namespace {

// Pairs one Win32 error number with its message; SystemErrorText compares only code and copies
// text.
struct ErrorText {
    DWORD code;
    // Points at a string literal, so the table owns nothing and needs no cleanup.
    const char* text;
};

// Searched front to back on every call, so order only matters if a code were listed twice, where
// the first entry would win; nothing here relies on the numbers being sorted.
constexpr ErrorText kTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of "
     "the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_BAD_PIPE, "The pipe state is invalid."},
    {ERROR_PIPE_BUSY, "All pipe instances are busy."},
    {ERROR_NO_DATA, "The pipe is being closed."},
    {ERROR_PIPE_NOT_CONNECTED, "No process is on the other end of the pipe."},
    {ERROR_MORE_DATA, "More data is available."},
    {WAIT_TIMEOUT, "The wait operation timed out."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_TOO_MANY_POSTS, "Too many posts were made to a semaphore."},
    {ERROR_PIPE_CONNECTED, "There is a process on other end of the pipe."},
    {ERROR_PIPE_LISTENING, "Waiting for a process to open the other end of the pipe."},
    {ERROR_OPERATION_ABORTED,
     "The I/O operation has been aborted because of either a thread exit or an application "
     "request."},
    {ERROR_IO_INCOMPLETE, "Overlapped I/O event is not in a signaled state."},
    {ERROR_IO_PENDING, "Overlapped I/O operation is in progress."},
    {ERROR_NOACCESS, "Invalid access to memory location."},
    {ERROR_REGISTRY_CORRUPT,
     "The structure of one of the files containing registry data is corrupt, or the image "
     "of the file in memory is corrupt, or the file could not be recovered because the "
     "alternate copy or log was absent or corrupt."},
    {ERROR_KEY_DELETED,
     "Illegal operation attempted on a registry key that has been marked for "
     "deletion."},
    {ERROR_SERVICE_DOES_NOT_EXIST, "The specified service does not exist as an installed service."},
    // The service manager's own codes (named where service mode uses them).
    {1062, "The service has not been started."},
    {1063, "The service process could not connect to the service controller."},
    {ERROR_CANCELLED, "The operation was canceled by the user."},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
};

}  // namespace

// Looks in the Win32 table first and only then in the socket table, and ends every known text with
// "\r\n". A code neither table knows returns an empty string with no line end, so callers can test
// empty() to detect an unknown number.
std::string SystemErrorText(DWORD code) {
    for (const auto& entry : kTexts) {
        // The first matching entry wins; the literal is copied into a new string before the line
        // end is added.
        if (entry.code == code) return std::string(entry.text) + "\r\n";
    }
    // Socket error numbers are looked up in the same number space, so a code missing from kTexts
    // gets one more chance as a socket code.
    const std::string socketText = WinsockErrorText(static_cast<int>(code));
    // Empty stays empty, so an unknown code never turns into a bare "\r\n".
    return socketText.empty() ? socketText : socketText + "\r\n";
}

// Builds a one-line "(code) text" label from SystemErrorText: code 5 gives "(5) Access is
// denied.", while a code neither table knows gives just "(12345) " with the trailing space and no
// text.
std::string FormatErrorCode(DWORD code) {
    std::string message;
    for (char c : SystemErrorText(code)) {
        // Every CR, LF and form feed is dropped wherever it sits, not just at the end, so a text
        // spanning lines is joined with nothing between the pieces.
        if (c != '\r' && c != '\n' && c != '\f') message.push_back(c);
    }
    // 32 bytes hold "(", the up to 11 characters of a signed int, ") " and the terminating NUL.
    char head[32];
    // The cast to int for %d makes a code with its top bit set print as a negative number.
    std::snprintf(head, sizeof head, "(%d) ", static_cast<int>(code));
    // The char array decays to a pointer and joins the message through std::string's operator+.
    return head + message;
}

}  // namespace platform
