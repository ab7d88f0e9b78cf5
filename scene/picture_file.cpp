#include "scene/picture_file.h"

#include <cstdint>
#include <limits>

#include "platform.h"

namespace {

BmpDecodeResult Failed(BmpFailure failure) {
    return BmpDecodeResult{nullptr, failure};
}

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
    BmpFailure failure = BmpFailure::None;
};

FileView MapWholeFile(const char* path) {
    FileView view;
    // Shared for reading only: while another process holds the file open for writing, the
    // open fails, so a half-written picture is reported as unreadable.
    const OwnedHandle file(
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.IsOpen() || GetFileType(file.Get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.Get(), &size) ||
        size.QuadPart <= 0) {
        view.failure = BmpFailure::CannotOpen;  // also an empty file: nothing to map
        return view;
    }
    // A file larger than the address space can never be held.
    if (static_cast<std::uint64_t>(size.QuadPart) > std::numeric_limits<std::size_t>::max()) {
        view.failure = BmpFailure::OutOfMemory;
        return view;
    }
    const OwnedHandle mapping(CreateFileMappingA(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping.IsOpen()) {
        view.failure = BmpFailure::CannotOpen;
        return view;
    }
    // The view keeps the mapping alive after both handles close. Mapping a regular file fails
    // only when no stretch of the address space is free for it.
    view.bytes = static_cast<const std::uint8_t*>(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0));
    if (view.bytes == nullptr) {
        view.failure = BmpFailure::OutOfMemory;
        return view;
    }
    view.size = static_cast<std::size_t>(size.QuadPart);
    return view;
}

}  // namespace

bool MayNamePicture(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes == INVALID_FILE_ATTRIBUTES ||
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

BmpDecodeResult DecodeBmpFile(const char* path) {
    if (path == nullptr) {
        return Failed(BmpFailure::CannotOpen);
    }
    const FileView view = MapWholeFile(path);
    if (view.failure != BmpFailure::None) {
        return Failed(view.failure);
    }
    const BmpDecodeResult decoded = DecodeBmp(view.bytes, view.size);
    UnmapViewOfFile(view.bytes);
    return decoded;
}
