// The browser's file calls (platform/emulation/memory_files.cpp), over files put in the
// program's memory as the page puts logo.bmp there, built natively: they answer as the desktop's
// (files.cpp) wherever the picture loader can see it. Built with AddressSanitizer (linux-asan),
// a view that outlived its file's bytes, or a refused handle that was read, shows there.
#include "memory_files.h"

#include "platform.h"
#include "platform_results.h"
#include "platform_testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Win32 values the program never passes, which the calls must refuse.
constexpr DWORD kGenericWrite = 0x40000000;
constexpr DWORD kCreateAlways = 2;
constexpr DWORD kPageReadWrite = 0x04;
constexpr DWORD kFileMapWrite = 0x0002;

void Put(const char* name, const std::string& bytes) {
    unsigned char* at = PutMemoryFile(name, bytes.size());
    ASSERT_NE(at, nullptr) << name;
    std::memcpy(at, bytes.data(), bytes.size());
}

HANDLE Open(const char* path) {
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE Map(HANDLE file) {
    return CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
}

// What the loader learns of a path, call by call, as picture_file.cpp asks.
struct PathCase {
    const char* path;
    DWORD attributes;
    bool opens;
    std::int64_t size;  // when it opens
    bool maps;          // when it opens
};

TEST(MemoryFilesTest, PathsAnswerAsOnTheDesktop) {
    Put("logo.bmp", "BM picture");
    Put("empty.bmp", "");
    const std::vector<PathCase> cases = {
        {"logo.bmp", FILE_ATTRIBUTE_NORMAL, true, 10, true},
        {"./logo.bmp", FILE_ATTRIBUTE_NORMAL, true, 10, true},
        {".\\logo.bmp", FILE_ATTRIBUTE_NORMAL, true, 10, true},
        // Windows refuses to map an empty file.
        {"empty.bmp", FILE_ATTRIBUTE_NORMAL, true, 0, false},
        {"missing.bmp", INVALID_FILE_ATTRIBUTES, false, 0, false},
        {"LOGO.BMP", INVALID_FILE_ATTRIBUTES, false, 0, false},
        {"sub/logo.bmp", INVALID_FILE_ATTRIBUTES, false, 0, false},
        {"", INVALID_FILE_ATTRIBUTES, false, 0, false},
        // The folder itself is one, and does not open.
        {".", FILE_ATTRIBUTE_DIRECTORY, false, 0, false},
        {"./", FILE_ATTRIBUTE_DIRECTORY, false, 0, false},
    };
    for (const PathCase& expected : cases) {
        SCOPED_TRACE(expected.path);
        EXPECT_EQ(GetFileAttributesA(expected.path), expected.attributes);
        HANDLE file = Open(expected.path);
        ASSERT_EQ(file != INVALID_HANDLE_VALUE, expected.opens);
        if (!expected.opens) continue;
        EXPECT_EQ(GetFileType(file), FILE_TYPE_DISK);
        LARGE_INTEGER size{};
        EXPECT_EQ(GetFileSizeEx(file, &size), TRUE);
        EXPECT_EQ(size.QuadPart, expected.size);
        HANDLE mapping = Map(file);
        EXPECT_EQ(mapping != nullptr, expected.maps);
        if (mapping != nullptr) {
            const auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(std::string(view, 10), "BM picture");
            EXPECT_EQ(UnmapViewOfFile(view), TRUE);
            EXPECT_EQ(CloseHandle(mapping), TRUE);
        }
        EXPECT_EQ(CloseHandle(file), TRUE);
    }
    EXPECT_EQ(GetFileAttributesA(nullptr), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Open(nullptr), INVALID_HANDLE_VALUE);
}

TEST(MemoryFilesTest, NamesThatAreNoFilesPutNothing) {
    for (const char* name : {"", ".", "..", "sub/name.bmp", "sub\\name.bmp", "/name.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(PutMemoryFile(name, 4), nullptr);
        EXPECT_EQ(Open(name), INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(PutMemoryFile(nullptr, 4), nullptr);
}

// Only the calls and flags the loader uses; anything else fails, as files.cpp fails it.
TEST(MemoryFilesTest, OnlyReadingWholeFilesIsAllowed) {
    Put("flags.bmp", "BM flags");
    HANDLE file = Open("flags.bmp");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = Map(file);
    ASSERT_NE(mapping, nullptr);
    const auto opens = [](DWORD access, DWORD disposition) {
        return CreateFileA("flags.bmp", access, 0, nullptr, disposition, 0, nullptr) != INVALID_HANDLE_VALUE;
    };
    const auto maps = [&](DWORD protect, DWORD sizeLow, const char* name) {
        return CreateFileMappingA(file, nullptr, protect, 0, sizeLow, name) != nullptr;
    };
    const auto views = [&](DWORD access, DWORD offsetLow, SIZE_T bytes) {
        return MapViewOfFile(mapping, access, 0, offsetLow, bytes) != nullptr;
    };
    const std::vector<std::pair<const char*, std::function<bool()>>> refused = {
        {"open for writing", [&] { return !opens(kGenericWrite, OPEN_EXISTING); }},
        {"open creating", [&] { return !opens(GENERIC_READ, kCreateAlways); }},
        {"a writable mapping", [&] { return !maps(kPageReadWrite, 0, nullptr); }},
        {"a mapping of a size", [&] { return !maps(PAGE_READONLY, 4, nullptr); }},
        {"a named mapping", [&] { return !maps(PAGE_READONLY, 0, "name"); }},
        {"a writable view", [&] { return !views(kFileMapWrite, 0, 0); }},
        {"a view from an offset", [&] { return !views(FILE_MAP_READ, 4096, 0); }},
        {"a view past the end", [&] { return !views(FILE_MAP_READ, 0, 9); }},
        {"no size to write to", [&] { return GetFileSizeEx(file, nullptr) == FALSE; }},
    };
    for (const auto& [name, isRefused] : refused) {
        EXPECT_TRUE(isRefused()) << name;
    }
    // A view of the first bytes only.
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 2);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(VirtualUnlock(const_cast<void*>(view), 2), TRUE);
    EXPECT_EQ(VirtualUnlock(const_cast<void*>(view), 3), FALSE);
    EXPECT_EQ(UnmapViewOfFile(view), TRUE);
    EXPECT_EQ(CloseHandle(mapping), TRUE);
    EXPECT_EQ(CloseHandle(file), TRUE);
}

// Closed, doubled, foreign and wrong-kind handles are refused with ERROR_INVALID_HANDLE, and
// never read (a foreign block read would show under AddressSanitizer).
TEST(MemoryFilesTest, BadHandlesAreRefused) {
    Put("handles.bmp", "BM handles");
    HANDLE file = Open("handles.bmp");
    HANDLE mapping = Map(file);
    HANDLE closedFile = Open("handles.bmp");
    HANDLE closedMapping = Map(closedFile);
    ASSERT_NE(mapping, nullptr);
    ASSERT_NE(closedMapping, nullptr);
    ASSERT_EQ(CloseHandle(closedMapping), TRUE);
    ASSERT_EQ(CloseHandle(closedFile), TRUE);
    const auto foreign = std::make_unique<char>(0);
    HANDLE foreignHandle = reinterpret_cast<HANDLE>(foreign.get());

    using Call = std::function<bool(HANDLE)>;
    const Call getFileType = [](HANDLE h) { return GetFileType(h) == FILE_TYPE_UNKNOWN; };
    const Call getFileSize = [](HANDLE h) { LARGE_INTEGER size{}; return GetFileSizeEx(h, &size) == FALSE; };
    const Call createMapping = [](HANDLE h) { return Map(h) == nullptr; };
    const Call mapView = [](HANDLE h) { return MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0) == nullptr; };
    const Call closeHandle = [](HANDLE h) { return CloseHandle(h) == FALSE; };
    struct Case {
        const char* what;
        HANDLE handle;
        std::vector<Call> refusing;
    };
    const std::vector<Case> cases = {
        {"a closed file", closedFile, {getFileType, getFileSize, createMapping, mapView, closeHandle}},
        {"a closed mapping", closedMapping, {getFileType, getFileSize, createMapping, mapView, closeHandle}},
        {"a foreign address", foreignHandle, {getFileType, getFileSize, createMapping, mapView, closeHandle}},
        {"null", nullptr, {getFileType, getFileSize, createMapping, mapView, closeHandle}},
        {"INVALID_HANDLE_VALUE", INVALID_HANDLE_VALUE, {getFileType, getFileSize, createMapping, mapView, closeHandle}},
        {"a mapping for a file's call", mapping, {getFileType, getFileSize, createMapping}},
        {"a file for a mapping's call", file, {mapView}},
    };
    for (const Case& bad : cases) {
        SCOPED_TRACE(bad.what);
        for (std::size_t call = 0; call < bad.refusing.size(); ++call) {
            SetLastError(0);
            EXPECT_TRUE(bad.refusing[call](bad.handle)) << "call " << call;
            EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << "call " << call;
        }
    }
    // The live ones work after all of it, and each closes once.
    EXPECT_EQ(GetFileType(file), FILE_TYPE_DISK);
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(UnmapViewOfFile(view), TRUE);
    for (HANDLE handle : {mapping, file}) {
        EXPECT_EQ(CloseHandle(handle), TRUE);
        SetLastError(0);
        EXPECT_EQ(CloseHandle(handle), FALSE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

// The loader closes both handles before it reads the view; a file put in its place meanwhile
// (a new picture) leaves the view's bytes as they were.
TEST(MemoryFilesTest, AViewOutlivesItsHandlesAndItsFile) {
    Put("kept.bmp", "BM first");
    HANDLE file = Open("kept.bmp");
    HANDLE mapping = Map(file);
    ASSERT_NE(mapping, nullptr);
    const auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(CloseHandle(mapping), TRUE);
    EXPECT_EQ(CloseHandle(file), TRUE);
    Put("kept.bmp", "BM second, longer");
    EXPECT_EQ(std::string(view, 8), "BM first");
    EXPECT_EQ(VirtualUnlock(const_cast<char*>(view), 8), TRUE);

    HANDLE newFile = Open("kept.bmp");
    LARGE_INTEGER size{};
    EXPECT_EQ(GetFileSizeEx(newFile, &size), TRUE);
    EXPECT_EQ(size.QuadPart, 17);
    EXPECT_EQ(CloseHandle(newFile), TRUE);

    EXPECT_EQ(UnmapViewOfFile(view), TRUE);
    EXPECT_EQ(UnmapViewOfFile(view), FALSE);
    EXPECT_EQ(VirtualUnlock(const_cast<char*>(view), 1), FALSE);
}

TEST(MemoryFilesTest, OnlyLiveViewsUnmapOrUnlock) {
    Put("views.bmp", "BM views");
    HANDLE file = Open("views.bmp");
    HANDLE mapping = Map(file);
    const auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    const auto foreign = std::make_unique<char[]>(8);
    // Inside the view is not the view: only its start unmaps it.
    EXPECT_EQ(UnmapViewOfFile(view + 1), FALSE);
    for (const void* unknown : {static_cast<const void*>(nullptr), static_cast<const void*>(foreign.get())}) {
        EXPECT_EQ(UnmapViewOfFile(unknown), FALSE);
        EXPECT_EQ(VirtualUnlock(const_cast<void*>(unknown), 1), FALSE);
    }
    EXPECT_EQ(VirtualUnlock(const_cast<char*>(view), 0), FALSE);
    EXPECT_EQ(VirtualUnlock(const_cast<char*>(view) + 7, 1), TRUE);
    EXPECT_EQ(VirtualUnlock(const_cast<char*>(view) + 7, 2), FALSE);
    EXPECT_EQ(VirtualUnlock(const_cast<char*>(view) + 1, SIZE_MAX), FALSE);
    EXPECT_EQ(UnmapViewOfFile(view), TRUE);
    EXPECT_EQ(CloseHandle(mapping), TRUE);
    EXPECT_EQ(CloseHandle(file), TRUE);
}

// A file the program has no room for opens with its size and cannot be mapped: the loader's
// "too large to map", as on a desktop without the address space for it.
TEST(MemoryFilesTest, AFileWithoutRoomOpensAndDoesNotMap) {
    EXPECT_EQ(PutMemoryFile("huge.bmp", SIZE_MAX), nullptr);
    EXPECT_EQ(GetFileAttributesA("huge.bmp"), FILE_ATTRIBUTE_NORMAL);
    HANDLE file = Open("huge.bmp");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    EXPECT_EQ(GetFileSizeEx(file, &size), TRUE);
    EXPECT_EQ(static_cast<std::uint64_t>(size.QuadPart), static_cast<std::uint64_t>(SIZE_MAX));
    HANDLE mapping = Map(file);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0), nullptr);
    EXPECT_EQ(CloseHandle(mapping), TRUE);
    EXPECT_EQ(CloseHandle(file), TRUE);
}

}  // namespace
