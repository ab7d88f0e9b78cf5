// Implemented: GetFileAttributesA on stat; CreateFileA for reading an existing file, with
// GetFileType and GetFileSizeEx on fstat; CreateFileMappingA, MapViewOfFile, UnmapViewOfFile
// and VirtualUnlock for read-only views of whole regular files on mmap; CloseHandle for both
// kinds of object. Every handle is checked in the layer's handle table (handle_table.h) before
// it is used, as windows, device contexts and rendering contexts are: a closed, doubled,
// reused or foreign handle is refused with ERROR_INVALID_HANDLE and never read. This file
// needs no backend, so tools that only read files link it alone with the handle table (the
// platform_files library). Like the rest of the layer it runs on one thread (backend.h), so
// its lists take no lock.
// Where this differs from Windows: docs/platform-layer.md, "Files".
#include "kernel_objects.h"
#include "platform.h"
#include "platform_results.h"
#include "platform_testing.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

namespace {

// A file handle and a mapping object are the same record: an open descriptor and what it
// was opened as. Open until CloseHandle.
struct OpenDescriptor {
    int descriptor;
    bool isMapping;
};

using Objects = KernelObjects<OpenDescriptor>;
using Kind = KernelObjectKind;

OpenDescriptor* LiveObject(HANDLE handle, Kind kind) {
    return Objects::Live(handle, kind);
}

// The length of every live view, which munmap needs and UnmapViewOfFile is not given.
std::map<const void*, std::size_t>& ViewLengths() {
    static std::map<const void*, std::size_t> lengths;
    return lengths;
}

// A handle for `descriptor`, which is closed when there is no room for one.
HANDLE Track(int descriptor, bool isMapping) {
    HANDLE handle = Objects::Track(OpenDescriptor{descriptor, isMapping});
    if (handle == nullptr) {
        close(descriptor);
        errno = EMFILE;
    }
    return handle;
}

}  // namespace

DWORD GetFileAttributesA(LPCSTR path) {
    struct stat status {};
    if (path == nullptr || stat(path, &status) != 0) {
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(status.st_mode)) {
        return FILE_ATTRIBUTE_DIRECTORY;
    }
    return S_ISREG(status.st_mode) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_DEVICE;
}

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD /*shareMode*/, LPSECURITY_ATTRIBUTES /*security*/,
                   DWORD disposition, DWORD /*flags*/, HANDLE /*templateFile*/) {
    if (path == nullptr || access != GENERIC_READ || disposition != OPEN_EXISTING) {
        errno = EINVAL;
        return INVALID_HANDLE_VALUE;
    }
    // Non-blocking: the open of a FIFO must not wait for a writer. No controlling terminal
    // from a tty either, and nothing inherited by a child.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return INVALID_HANDLE_VALUE;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        close(descriptor);
        errno = EISDIR;
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = Track(descriptor, false);
    return handle != nullptr ? handle : INVALID_HANDLE_VALUE;
}

DWORD GetFileType(HANDLE handle) {
    struct stat status {};
    const OpenDescriptor* file = LiveObject(handle, Kind::File);
    if (file == nullptr || fstat(file->descriptor, &status) != 0) {
        return FILE_TYPE_UNKNOWN;
    }
    if (S_ISREG(status.st_mode)) {
        return FILE_TYPE_DISK;
    }
    if (S_ISCHR(status.st_mode)) {
        return FILE_TYPE_CHAR;
    }
    return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) ? FILE_TYPE_PIPE : FILE_TYPE_UNKNOWN;
}

BOOL GetFileSizeEx(HANDLE handle, LARGE_INTEGER* size) {
    struct stat status {};
    const OpenDescriptor* file = LiveObject(handle, Kind::File);
    if (file == nullptr || size == nullptr || fstat(file->descriptor, &status) != 0 ||
        !S_ISREG(status.st_mode)) {
        return FALSE;
    }
    size->QuadPart = static_cast<std::int64_t>(status.st_size);
    return TRUE;
}

HANDLE CreateFileMappingA(HANDLE handle, LPSECURITY_ATTRIBUTES /*security*/, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name) {
    struct stat status {};
    const OpenDescriptor* file = LiveObject(handle, Kind::File);
    // Windows refuses to map an empty file as well.
    if (file == nullptr || protect != PAGE_READONLY || maximumSizeHigh != 0 ||
        maximumSizeLow != 0 || name != nullptr || fstat(file->descriptor, &status) != 0 ||
        !S_ISREG(status.st_mode) || status.st_size == 0) {
        errno = EINVAL;
        return nullptr;
    }
    // The mapping outlives the file handle, as on Windows.
    const int descriptor = fcntl(file->descriptor, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
        return nullptr;
    }
    return Track(descriptor, true);
}

LPVOID MapViewOfFile(HANDLE handle, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
    struct stat status {};
    const OpenDescriptor* mapping = LiveObject(handle, Kind::Mapping);
    if (mapping == nullptr || access != FILE_MAP_READ || offsetHigh != 0 ||
        offsetLow != 0 || fstat(mapping->descriptor, &status) != 0 || status.st_size <= 0) {
        errno = EINVAL;
        return nullptr;
    }
    const auto fileSize = static_cast<std::uint64_t>(status.st_size);
    if (fileSize > SIZE_MAX || (bytes != 0 && bytes > fileSize)) {
        errno = ENOMEM;
        return nullptr;
    }
    const std::size_t length = bytes != 0 ? bytes : static_cast<std::size_t>(fileSize);
    // Pages come in as they are first read, not all at once: a file whose header already
    // tells that it is no picture costs only its header, however large it is (MAP_POPULATE
    // read all of a 1 GB sparse file first, 5 s).
    void* view = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, mapping->descriptor, 0);
    if (view == MAP_FAILED) {
        return nullptr;
    }
    ViewLengths()[view] = length;
    return view;
}

BOOL UnmapViewOfFile(LPCVOID view) {
    auto& lengths = ViewLengths();
    const auto found = lengths.find(view);
    if (found == lengths.end()) {
        return FALSE;
    }
    const std::size_t length = found->second;
    lengths.erase(found);
    return munmap(const_cast<void*>(view), length) == 0 ? TRUE : FALSE;
}

BOOL VirtualUnlock(LPVOID address, SIZE_T bytes) {
    const std::size_t pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    // Every page that holds a byte of the range, as on Windows.
    const std::uintptr_t first = start & ~(pageSize - 1);
    const std::uintptr_t end = (start + bytes + pageSize - 1) & ~(pageSize - 1);
    const auto& lengths = ViewLengths();
    const auto after = lengths.upper_bound(reinterpret_cast<const void*>(first));
    if (bytes == 0 || after == lengths.begin()) {
        return FALSE;
    }
    const auto view = std::prev(after);
    const auto viewStart = reinterpret_cast<std::uintptr_t>(view->first);
    const std::uintptr_t viewEnd = (viewStart + view->second + pageSize - 1) & ~(pageSize - 1);
    if (end > viewEnd) {
        return FALSE;
    }
    return madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED) == 0 ? TRUE : FALSE;
}

BOOL CloseHandle(HANDLE handle) {
    const OpenDescriptor* object = LiveObject(handle, Kind::Any);
    if (object == nullptr) {
        return FALSE;
    }
    const int result = close(object->descriptor);
    Objects::Forget(handle);
    return result == 0 ? TRUE : FALSE;
}
