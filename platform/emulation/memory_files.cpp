// Implemented: the contract's file calls over files held in the program's memory, which the
// backend puts in the program's folder before the program starts (memory_files.h), for a
// system without a file system of its own (the browser). GetFileAttributesA, CreateFileA for
// reading an existing file, GetFileType and GetFileSizeEx; CreateFileMappingA and MapViewOfFile
// for read-only views of whole files, which are the file's own bytes, never a copy;
// UnmapViewOfFile, VirtualUnlock, and CloseHandle for both kinds of object. Handles are checked
// in the layer's handle table as in files.cpp: a closed, doubled, reused or foreign handle is
// refused with ERROR_INVALID_HANDLE and never read. A file's bytes live until its last handle and view are
// gone, whatever is put in its place meanwhile. One thread, as the rest of the layer.
// Where this differs from Windows: docs/platform-layer.md, "Files" and "The browser".
#include "memory_files.h"

#include "kernel_objects.h"
#include "platform.h"
#include "platform_results.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct MemoryFile {
    std::string name;
    std::size_t size = 0;
    // Null when the program had no room for the bytes.
    std::unique_ptr<unsigned char[]> bytes;
    // Out of the folder once another file took its name; its bytes stay while anything holds it.
    bool inFolder = true;
    // The handles and views that hold it.
    int holders = 0;
};

struct View {
    const unsigned char* start;
    std::size_t length;
    MemoryFile* file;
};

// The files in the folder, and those out of it that something still holds.
std::vector<std::unique_ptr<MemoryFile>>& Files() {
    static std::vector<std::unique_ptr<MemoryFile>> files;
    return files;
}

std::vector<View>& Views() {
    static std::vector<View> views;
    return views;
}

MemoryFile* Hold(MemoryFile* file) {
    ++file->holders;
    return file;
}

// Frees `file` once it is out of the folder and nothing holds it.
void ForgetIfUnheld(MemoryFile* file) {
    if (!file->inFolder && file->holders == 0) {
        std::erase_if(Files(), [file](const auto& held) { return held.get() == file; });
    }
}

void Release(MemoryFile* file) {
    --file->holders;
    ForgetIfUnheld(file);
}

// What `path` names in the folder: a file's name, alone or after "./" (".\" on Windows); "."
// and "" then mean the folder itself. No other folder exists.
std::string_view InFolder(std::string_view path) {
    while (path.size() >= 2 && path[0] == '.' && (path[1] == '/' || path[1] == '\\')) {
        path.remove_prefix(2);
    }
    return path;
}

bool IsFolder(const char* path) {
    const std::string_view name = InFolder(path);
    return *path != '\0' && (name.empty() || name == ".");
}

MemoryFile* Find(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    const std::string_view name = InFolder(path);
    for (const auto& file : Files()) {
        if (file->inFolder && file->name == name) {
            return file.get();
        }
    }
    return nullptr;
}

// A file handle and a mapping object are the same record: the file and what it was opened as.
struct FileObject {
    MemoryFile* file;
    bool isMapping;
};

using Objects = KernelObjects<FileObject>;
using Kind = KernelObjectKind;

FileObject* LiveObject(HANDLE handle, Kind kind) {
    return Objects::Live(handle, kind);
}

// A handle that holds `file`; null, holding nothing, when there is no room for one.
HANDLE Track(MemoryFile* file, bool isMapping) {
    HANDLE handle = Objects::Track(FileObject{Hold(file), isMapping});
    if (handle == nullptr) Release(file);
    return handle;
}

}  // namespace

unsigned char* PutMemoryFile(const char* name, std::size_t size) {
    if (name == nullptr) {
        return nullptr;
    }
    const std::string_view given(name);
    if (given.empty() || given == "." || given == ".." || given.find_first_of("/\\") != std::string_view::npos) {
        return nullptr;
    }
    auto file = std::make_unique<MemoryFile>();
    file->name = given;
    file->size = size;
    // No object may be larger than PTRDIFF_MAX, and emmalloc rounds a size near SIZE_MAX up
    // past zero instead of refusing it.
    if (size <= static_cast<std::size_t>(PTRDIFF_MAX)) {
        file->bytes.reset(new (std::nothrow) unsigned char[size]);
    }
    unsigned char* bytes = file->bytes.get();
    if (MemoryFile* old = Find(name)) {
        old->inFolder = false;
        ForgetIfUnheld(old);
    }
    Files().push_back(std::move(file));
    return bytes;
}

DWORD GetFileAttributesA(LPCSTR path) {
    if (path != nullptr && IsFolder(path)) {
        return FILE_ATTRIBUTE_DIRECTORY;
    }
    return Find(path) != nullptr ? FILE_ATTRIBUTE_NORMAL : INVALID_FILE_ATTRIBUTES;
}

// The folder itself does not open, as on Windows without backup semantics.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD /*shareMode*/, LPSECURITY_ATTRIBUTES /*security*/,
                   DWORD disposition, DWORD /*flags*/, HANDLE /*templateFile*/) {
    MemoryFile* file = Find(path);
    if (file == nullptr || access != GENERIC_READ || disposition != OPEN_EXISTING) {
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = Track(file, false);
    return handle != nullptr ? handle : INVALID_HANDLE_VALUE;
}

DWORD GetFileType(HANDLE handle) {
    return LiveObject(handle, Kind::File) != nullptr ? FILE_TYPE_DISK : FILE_TYPE_UNKNOWN;
}

BOOL GetFileSizeEx(HANDLE handle, LARGE_INTEGER* size) {
    const FileObject* file = LiveObject(handle, Kind::File);
    if (file == nullptr || size == nullptr) {
        return FALSE;
    }
    size->QuadPart = static_cast<std::int64_t>(file->file->size);
    return TRUE;
}

HANDLE CreateFileMappingA(HANDLE handle, LPSECURITY_ATTRIBUTES /*security*/, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name) {
    const FileObject* file = LiveObject(handle, Kind::File);
    // Windows refuses to map an empty file as well.
    if (file == nullptr || protect != PAGE_READONLY || maximumSizeHigh != 0 ||
        maximumSizeLow != 0 || name != nullptr || file->file->size == 0) {
        return nullptr;
    }
    // The mapping outlives the file handle, as on Windows.
    return Track(file->file, true);
}

LPVOID MapViewOfFile(HANDLE handle, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
    const FileObject* mapping = LiveObject(handle, Kind::Mapping);
    if (mapping == nullptr || access != FILE_MAP_READ || offsetHigh != 0 ||
        offsetLow != 0) {
        return nullptr;
    }
    const MemoryFile& file = *mapping->file;
    // Bytes the program had no room for cannot be seen, as a file larger than the free address
    // space cannot on the desktop.
    if (file.bytes == nullptr || bytes > file.size) {
        return nullptr;
    }
    Views().push_back(View{file.bytes.get(), bytes != 0 ? bytes : file.size, Hold(mapping->file)});
    return file.bytes.get();
}

// Two views of one file are its one copy of the bytes, at one address: each unmap of that
// address lets one of them go.
BOOL UnmapViewOfFile(LPCVOID view) {
    auto& views = Views();
    const auto found =
        std::find_if(views.begin(), views.end(), [view](const View& live) { return live.start == view; });
    if (view == nullptr || found == views.end()) {
        return FALSE;
    }
    MemoryFile* file = found->file;
    views.erase(found);
    Release(file);
    return TRUE;
}

// A view's bytes are the file's only copy, so nothing can be let go: a range inside a live view
// succeeds and changes nothing, any other range fails.
BOOL VirtualUnlock(LPVOID address, SIZE_T bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    for (const View& view : Views()) {
        const auto viewStart = reinterpret_cast<std::uintptr_t>(view.start);
        // Both sides stay below the view's length, so neither can wrap.
        if (bytes != 0 && start >= viewStart && start - viewStart < view.length &&
            bytes <= view.length - (start - viewStart)) {
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CloseHandle(HANDLE handle) {
    const FileObject* object = LiveObject(handle, Kind::Any);
    if (object == nullptr) {
        return FALSE;
    }
    MemoryFile* file = object->file;
    Objects::Forget(handle);
    Release(file);
    return TRUE;
}
