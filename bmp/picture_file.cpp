#include "bmp/picture_file.h"

#include <cstdint>
#include <limits>

#include "platform.h"

namespace {

// Closes a handle when it goes out of scope.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (IsOpen()) {
            CloseHandle(handle_);
        }
    }
    bool IsOpen() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// A whole file, read-only, in this process's address space.
struct FileView {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    BmpReason refused = BmpReason::None;
};

HANDLE OpenForReading(const char* path, DWORD shareMode) {
    return CreateFileA(path, GENERIC_READ, shareMode, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Why the reader's open of `path` failed. Only Windows refuses an open for sharing: where an
// open that lets writers in succeeds, a file is there and another process is writing it.
// Anything else (nothing there, no right to read it, a folder, a holder that lets nobody read)
// refuses that open too, as it refuses the C library's fopen: no file the program may read.
BmpReason WhyNotOpened(const char* path) {
    const OwnedHandle shared(OpenForReading(path, FILE_SHARE_READ | FILE_SHARE_WRITE));
    return shared.IsOpen() ? BmpReason::FileUnreadable : BmpReason::NoFile;
}

FileView MapWholeFile(const char* path) {
    FileView view;
    // Shared for reading only: while another process holds the file open for writing, the
    // open fails, so a half-written picture is reported as unreadable.
    const OwnedHandle file(OpenForReading(path, FILE_SHARE_READ));
    if (!file.IsOpen()) {
        view.refused = WhyNotOpened(path);
        return view;
    }
    // A pipe or a device is no picture. The open itself never waits: the Linux layer opens
    // without blocking, so a FIFO with no writer opens at once.
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
        view.refused = BmpReason::NoFile;
        return view;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0) {
        view.refused = BmpReason::FileUnreadable;
        return view;
    }
    if (size.QuadPart == 0) {
        view.refused = BmpReason::FileEmpty;  // nothing to map
        return view;
    }
    // A file larger than the address space can never be held.
    if (static_cast<std::uint64_t>(size.QuadPart) > std::numeric_limits<std::size_t>::max()) {
        view.refused = BmpReason::FileTooLargeToMap;
        return view;
    }
    const OwnedHandle mapping(CreateFileMappingA(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping.IsOpen()) {
        view.refused = BmpReason::FileUnreadable;
        return view;
    }
    // The view keeps the mapping alive after both handles close. Mapping a regular file fails
    // only when no stretch of the address space is free for it.
    view.bytes = static_cast<const std::uint8_t*>(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0));
    if (view.bytes == nullptr) {
        view.refused = BmpReason::FileTooLargeToMap;
        return view;
    }
    view.size = static_cast<std::size_t>(size.QuadPart);
    return view;
}

// What of a view the conversion has left behind goes out of memory band by band, so the file's
// pages never all stand beside the picture (they stay in the system's file cache).
struct ViewRelease {
    const std::uint8_t* releasedTo;
};

constexpr std::size_t kPageBytes = 4096;

void ReleaseReadPages(const std::uint8_t* end, void* context) {
    auto* state = static_cast<ViewRelease*>(context);
    // Whole pages only: the page that holds `end` may still be read.
    const auto endAddress = reinterpret_cast<std::uintptr_t>(end) & ~std::uintptr_t{kPageBytes - 1};
    const auto from = reinterpret_cast<std::uintptr_t>(state->releasedTo);
    if (endAddress > from) {
        VirtualUnlock(const_cast<std::uint8_t*>(state->releasedTo), endAddress - from);
        state->releasedTo = reinterpret_cast<const std::uint8_t*>(endAddress);
    }
}

}  // namespace

BmpDecodeResult DecodeBmpFile(const char* path) {
    if (path == nullptr) {
        return BmpRefusal(BmpReason::NoFile);
    }
    const FileView view = MapWholeFile(path);
    if (view.refused != BmpReason::None) {
        return BmpRefusal(view.refused);
    }
    // The view starts on a page boundary.
    ViewRelease released{view.bytes};
    const BmpDecodeResult decoded =
        DecodeBmpReleasingInput(view.bytes, view.size, BmpInputRelease{ReleaseReadPages, &released});
    UnmapViewOfFile(view.bytes);
    return decoded;
}
