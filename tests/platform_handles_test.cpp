// Every call of the Linux layer that takes a handle, handed a stale one (its object closed or
// destroyed, also once new objects took its place), a doubled close, a live handle of another
// kind and a foreign address: each is refused as Windows refuses it (FALSE, 0 or null, and the
// last error Windows sets), and none is read. Built with AddressSanitizer (linux-asan), a
// handle that was read as an address shows as an overflow of the foreign block.
#include "platform.h"
#include "platform_messages.h"
#include "platform_results.h"
#include "platform_testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Window procedures are plain callbacks with no access to the fixture, so the count lives at
// namespace scope. It is not reset between tests; ExpectRefused compares its value before and
// after a call, so only the difference matters.
int procedureCalls = 0;

// Counts before handing the message on, so even a message whose default handling does nothing
// visible still shows in procedureCalls.
LRESULT CALLBACK CountingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ++procedureCalls;
    return DefWindowProcA(window, message, wParam, lParam);
}

// A well-formed request, with the size and version Win32 expects and all other fields zero.
// ChoosePixelFormat and SetPixelFormat get it along with a bad device context, so the handle is
// the only thing left to refuse.
PIXELFORMATDESCRIPTOR Request() {
    PIXELFORMATDESCRIPTOR request{};
    request.nSize = sizeof(request);
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.cColorBits = 24;
    request.cDepthBits = 24;
    return request;
}

// One window with its device context and a rendering context, all live.
struct LiveSet {
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC context = nullptr;
};

// Each step needs the one before: the window gives the device context, which gives the rendering
// context. The class "handles" must already be registered. Nothing is checked here, so callers
// assert on the members or on the later releases. The caller owns the set and deletes the context
// before it destroys the window; the device context goes with its window and is not released
// separately.
LiveSet MakeLiveSet() {
    LiveSet set;
    set.window = CreateWindowExA(0, "handles", "handles", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    set.dc = GetDC(set.window);
    set.context = wglCreateContext(set.dc);
    return set;
}

// A small file to open, map and close.
constexpr const char* kFile = "platform_handles_test.bin";

// A call that takes a handle, and what it returns when it refuses it.
struct HandleCall {
    const char* name;
    // Takes a plain void* so that one list of calls can be handed handles of every kind; each
    // lambda casts to the type its own call expects.
    std::function<bool(void* handle)> refused;  // true when the call refused `handle`
    DWORD error;                               // GetLastError after the refusal
};

// A bad handle: what it is, and the value.
struct BadHandle {
    std::string what;
    void* handle;
};

// Gives each test a fresh window, device context, rendering context, open file and mapping. They
// serve twice: as live handles of the wrong kind for calls that expect another, and afterwards as
// proof that the refused calls left the live objects working.
class PlatformHandlesTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, because a window class name can be registered only once while
    // it stays registered.
    static void SetUpTestSuite() {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = CountingProcedure;
        windowClass.lpszClassName = "handles";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        // The temporary stream closes at the end of this statement, so the 7 bytes are on disk
        // before SetUp opens the file. The file must not be empty, since an empty one cannot be
        // mapped with a size of 0.
        std::ofstream(kFile, std::ios::binary) << "handles";
    }

    // A failed assertion here makes GoogleTest skip the test body but still run TearDown, which
    // then works on whatever the members hold, including their initial values.
    void SetUp() override {
        live = MakeLiveSet();
        ASSERT_NE(live.window, nullptr);
        ASSERT_NE(live.dc, nullptr);
        ASSERT_NE(live.context, nullptr);
        // Sharing for reading lets the tests open the same file again while this handle stays
        // open.
        file = CreateFileA(kFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        // A maximum size of 0, 0 means the current size of the file.
        mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        ASSERT_NE(mapping, nullptr);
    }

    // Goes from dependent to owner: mapping before file, context before window. The context is
    // detached first because a test may leave it current, as the rendering context test does in
    // its last step.
    void TearDown() override {
        CloseHandle(mapping);
        CloseHandle(file);
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(live.context);
        DestroyWindow(live.window);
    }

    // Each call refuses each bad handle, with the last error Windows sets, and reaches no
    // window procedure.
    static void ExpectRefused(const std::vector<HandleCall>& calls, const std::vector<BadHandle>& bad) {
        // Tries the full product of handles and calls: the window test's 4 bad handles and 9 calls
        // make 36 refusals. The trace names the pair, since the expectations below are shared by
        // all of them.
        for (const BadHandle& handle : bad) {
            for (const HandleCall& call : calls) {
                SCOPED_TRACE(std::string(call.name) + " given " + handle.what);
                // Neighbouring calls mostly expect the same error, so without this reset a call
                // that refuses but sets no error would pass on the value left by the one before.
                SetLastError(0);
                const int callsBefore = procedureCalls;
                EXPECT_TRUE(call.refused(handle.handle));
                EXPECT_EQ(GetLastError(), call.error);
                EXPECT_EQ(procedureCalls, callsBefore);
            }
        }
    }

    LiveSet live;
    // The two initial values differ because the two calls report failure differently: CreateFileA
    // returns INVALID_HANDLE_VALUE, CreateFileMappingA returns null.
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE mapping = nullptr;
    // A heap block smaller than any of the layer's records: reading one through it overflows.
    std::unique_ptr<char> foreign = std::make_unique<char>('x');
};

TEST_F(PlatformHandlesTest, WindowCallsRefuseStaleAndForeignWindows) {
    // The members are not checked for null; the two releases returning TRUE show that the window
    // and context were live before they went stale.
    const LiveSet gone = MakeLiveSet();
    ASSERT_EQ(wglDeleteContext(gone.context), TRUE);
    ASSERT_EQ(DestroyWindow(gone.window), TRUE);

    // Null is not among the bad handles: Win32 gives a null window a meaning in some of these
    // calls, such as the whole screen for GetDC and any window of the thread for PeekMessageA.
    const std::vector<HandleCall> calls = {
        {"ShowWindow", [](void* h) { return ShowWindow(static_cast<HWND>(h), SW_SHOW) == FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"UpdateWindow", [](void* h) { return UpdateWindow(static_cast<HWND>(h)) == FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"DestroyWindow", [](void* h) { return DestroyWindow(static_cast<HWND>(h)) == FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"GetClientRect", [](void* h) { RECT r{}; return GetClientRect(static_cast<HWND>(h), &r) == FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"GetWindowRect", [](void* h) { RECT r{}; return GetWindowRect(static_cast<HWND>(h), &r) == FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"GetDC", [](void* h) { return GetDC(static_cast<HWND>(h)) == nullptr; }, ERROR_INVALID_WINDOW_HANDLE},
        {"PostMessageA", [](void* h) { return PostMessageA(static_cast<HWND>(h), WM_CLOSE, 0, 0) == FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"SendMessageA", [](void* h) { return SendMessageA(static_cast<HWND>(h), WM_CLOSE, 0, 0) == 0; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"PeekMessageA",
         [](void* h) { MSG msg{}; return PeekMessageA(&msg, static_cast<HWND>(h), 0, 0, PM_REMOVE) == FALSE; },
         ERROR_INVALID_WINDOW_HANDLE},
    };
    ExpectRefused(calls, {{"a destroyed window", gone.window},
                          {"a device context", live.dc},
                          {"a file", file},
                          {"a foreign address", foreign.get()}});
    // Nothing queued for a refused window reaches the live one.
    MSG msg{};
    // The WM_CLOSE that PostMessageA was given for each bad handle would be found here if it had
    // been queued for the live window instead of being dropped.
    EXPECT_EQ(PeekMessageA(&msg, live.window, 0, 0, PM_REMOVE), FALSE);
}

TEST_F(PlatformHandlesTest, DeviceContextCallsRefuseStaleAndForeignContexts) {
    const LiveSet gone = MakeLiveSet();
    ASSERT_EQ(wglDeleteContext(gone.context), TRUE);
    ASSERT_EQ(DestroyWindow(gone.window), TRUE);
    // A local copy, so the lambda can capture it by value. wglMakeCurrent takes two handles, and
    // the other one must be live for the refusal to come from the device context alone.
    HGLRC liveContext = live.context;

    const std::vector<HandleCall> calls = {
        {"ReleaseDC", [](void* h) { return ReleaseDC(nullptr, static_cast<HDC>(h)) == 0; }, ERROR_INVALID_HANDLE},
        {"GetDeviceCaps", [](void* h) { return GetDeviceCaps(static_cast<HDC>(h), BITSPIXEL) == 0; },
         ERROR_INVALID_HANDLE},
        {"ChoosePixelFormat",
         [](void* h) { const auto r = Request(); return ChoosePixelFormat(static_cast<HDC>(h), &r) == 0; },
         ERROR_INVALID_HANDLE},
        {"SetPixelFormat",
         [](void* h) { const auto r = Request(); return SetPixelFormat(static_cast<HDC>(h), 1, &r) == FALSE; },
         ERROR_INVALID_HANDLE},
        {"DescribePixelFormat",
         [](void* h) {
             // The buffer and its size are valid, so the call has no reason but the handle to
             // return 0.
             PIXELFORMATDESCRIPTOR d{};
             return DescribePixelFormat(static_cast<HDC>(h), 1, sizeof(d), &d) == 0;
         },
         ERROR_INVALID_HANDLE},
        {"SwapBuffers", [](void* h) { return SwapBuffers(static_cast<HDC>(h)) == FALSE; }, ERROR_INVALID_HANDLE},
        {"wglCreateContext", [](void* h) { return wglCreateContext(static_cast<HDC>(h)) == nullptr; },
         ERROR_INVALID_HANDLE},
        {"wglMakeCurrent",
         [liveContext](void* h) { return wglMakeCurrent(static_cast<HDC>(h), liveContext) == FALSE; },
         ERROR_INVALID_HANDLE},
    };
    // gone.dc was never released by itself; destroying its window is what made it stale.
    ExpectRefused(calls, {{"a destroyed window's device context", gone.dc},
                          {"a window", live.window},
                          {"a rendering context", live.context},
                          {"a foreign address", foreign.get()}});
}

TEST_F(PlatformHandlesTest, RenderingContextCallsRefuseStaleAndForeignContexts) {
    // A second context on the same device context, so one can go stale while live.context and
    // live.dc stay usable.
    HGLRC deleted = wglCreateContext(live.dc);
    ASSERT_NE(deleted, nullptr);
    ASSERT_EQ(wglDeleteContext(deleted), TRUE);
    HDC liveDc = live.dc;

    const std::vector<HandleCall> calls = {
        {"wglMakeCurrent", [liveDc](void* h) { return wglMakeCurrent(liveDc, static_cast<HGLRC>(h)) == FALSE; },
         ERROR_INVALID_HANDLE},
        {"wglDeleteContext", [](void* h) { return wglDeleteContext(static_cast<HGLRC>(h)) == FALSE; },
         ERROR_INVALID_HANDLE},
    };
    ExpectRefused(calls, {{"a deleted context", deleted},
                          {"a device context", live.dc},
                          {"a window", live.window},
                          {"a foreign address", foreign.get()}});
    // The live context is untouched by all of it.
    EXPECT_EQ(wglMakeCurrent(live.dc, live.context), TRUE);
}

TEST_F(PlatformHandlesTest, FileCallsRefuseStaleForeignAndWrongKindHandles) {
    HANDLE closedFile = CreateFileA(kFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(closedFile, INVALID_HANDLE_VALUE);
    HANDLE closedMapping = CreateFileMappingA(closedFile, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(closedMapping, nullptr);
    // Both handles are closed, so neither the mapping nor the file under it is kept alive by the
    // other's handle when they are tried below.
    ASSERT_EQ(CloseHandle(closedMapping), TRUE);
    ASSERT_EQ(CloseHandle(closedFile), TRUE);

    // FILE_TYPE_UNKNOWN can also be a legitimate answer from GetFileType, so it is the last error
    // checked in ExpectRefused that marks it as a refusal.
    const std::vector<HandleCall> fileCalls = {
        {"GetFileType", [](void* h) { return GetFileType(static_cast<HANDLE>(h)) == FILE_TYPE_UNKNOWN; },
         ERROR_INVALID_HANDLE},
        {"GetFileSizeEx",
         [](void* h) { LARGE_INTEGER size{}; return GetFileSizeEx(static_cast<HANDLE>(h), &size) == FALSE; },
         ERROR_INVALID_HANDLE},
        {"CreateFileMappingA",
         [](void* h) {
             return CreateFileMappingA(static_cast<HANDLE>(h), nullptr, PAGE_READONLY, 0, 0, nullptr) == nullptr;
         },
         ERROR_INVALID_HANDLE},
    };
    // The calls are split by the kind they accept, because a live handle that is wrong for one
    // group is right for another: the mapping is bad for fileCalls, the file for mappingCalls.
    // CloseHandle accepts both, so it is given neither; it would really close them.
    const std::vector<HandleCall> mappingCalls = {
        {"MapViewOfFile",
         [](void* h) { return MapViewOfFile(static_cast<HANDLE>(h), FILE_MAP_READ, 0, 0, 0) == nullptr; },
         ERROR_INVALID_HANDLE},
    };
    const std::vector<HandleCall> anyCalls = {
        {"CloseHandle", [](void* h) { return CloseHandle(static_cast<HANDLE>(h)) == FALSE; }, ERROR_INVALID_HANDLE},
    };
    const std::vector<BadHandle> bad = {{"a closed file", closedFile},
                                        {"a closed mapping", closedMapping},
                                        {"a window", live.window},
                                        {"a foreign address", foreign.get()},
                                        {"INVALID_HANDLE_VALUE", INVALID_HANDLE_VALUE}};
    ExpectRefused(fileCalls, bad);
    ExpectRefused(fileCalls, {{"a mapping", mapping}});
    ExpectRefused(mappingCalls, bad);
    ExpectRefused(mappingCalls, {{"a file", file}});
    ExpectRefused(anyCalls, bad);

    // The live ones still work after all of it.
    EXPECT_EQ(GetFileType(file), FILE_TYPE_DISK);
    // Mapping a view shows that no refused CloseHandle closed the fixture's mapping. The view is
    // unmapped here because TearDown closes only the handles.
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(UnmapViewOfFile(view), TRUE);
}

// A handle released and its place in the layer given to new objects of its kind: the old
// handle names none of them and stays refused, while each new one works. Handles that were
// the records' addresses failed here once a new record took the freed memory.
// Null is no bad handle where a call takes none (a thread message, the screen's device
// context) or looks one up for itself (no context current while a new one is made): the last
// error stays as it was. A file call refuses null as any bad handle.
TEST_F(PlatformHandlesTest, NullWhereNoHandleIsNeededSetsNoError) {
    constexpr DWORD kEarlier = 0xBEEF;
    SetLastError(kEarlier);
    const MSG threadMessage{nullptr, WM_APP, 0, 0, 0, POINT{0, 0}};
    EXPECT_EQ(DispatchMessageA(&threadMessage), 0);
    EXPECT_NE(GetDC(nullptr), nullptr);
    ASSERT_EQ(wglGetCurrentContext(), nullptr);
    HGLRC another = wglCreateContext(live.dc);
    EXPECT_NE(another, nullptr);
    EXPECT_EQ(wglDeleteContext(another), TRUE);
    EXPECT_EQ(GetLastError(), kEarlier);

    EXPECT_EQ(CloseHandle(nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A handle released and its place in the layer given to new objects of its kind: the old
// handle names none of them and stays refused, while each new one works. Handles that were
// the records' addresses failed here once a new record took the freed memory.
TEST_F(PlatformHandlesTest, StaleHandlesStayRefusedWhenTheirPlaceIsReused) {
    // Making a device context also makes a window whose handle the caller never sees. This map
    // lets the release step find and destroy it, and it must outlive the lambdas that refer to it.
    std::map<void*, HWND> ownerOf;  // a device context's window
    const auto makeWindow = [] {
        return CreateWindowExA(0, "handles", "handles", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    };
    // Lets one loop run the same steps on every kind of handle: make one, release it, make
    // replacements, then try the old one. The error is what `works` must leave behind when given
    // the stale handle.
    struct Kind {
        const char* name;
        std::function<void*()> make;
        std::function<BOOL(void*)> release;
        std::function<bool(void*)> works;  // a call that succeeds only with a live handle
        DWORD error;
    };
    HDC liveDc = live.dc;
    HANDLE liveFile = file;
    const std::vector<Kind> kinds = {
        {"window", makeWindow, [](void* h) { return DestroyWindow(static_cast<HWND>(h)); },
         [](void* h) { RECT r{}; return GetClientRect(static_cast<HWND>(h), &r) == TRUE; },
         ERROR_INVALID_WINDOW_HANDLE},
        {"device context",
         [&] {
             // Each device context gets a window of its own, so destroying that window ends this
             // device context and no other.
             HWND owner = makeWindow();
             HDC dc = GetDC(owner);
             ownerOf[dc] = owner;
             return static_cast<void*>(dc);
         },
         [&](void* h) { return DestroyWindow(ownerOf[h]); },
         [](void* h) { return GetDeviceCaps(static_cast<HDC>(h), BITSPIXEL) != 0; }, ERROR_INVALID_HANDLE},
        {"rendering context", [liveDc] { return static_cast<void*>(wglCreateContext(liveDc)); },
         [](void* h) { return wglDeleteContext(static_cast<HGLRC>(h)); },
         [liveDc](void* h) { return wglMakeCurrent(liveDc, static_cast<HGLRC>(h)) == TRUE; }, ERROR_INVALID_HANDLE},
        {"file",
         [] {
             return static_cast<void*>(
                 CreateFileA(kFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
         },
         [](void* h) { return CloseHandle(static_cast<HANDLE>(h)); },
         [](void* h) { return GetFileType(static_cast<HANDLE>(h)) == FILE_TYPE_DISK; }, ERROR_INVALID_HANDLE},
        {"file mapping",
         [liveFile] {
             return static_cast<void*>(CreateFileMappingA(liveFile, nullptr, PAGE_READONLY, 0, 0, nullptr));
         },
         [](void* h) { return CloseHandle(static_cast<HANDLE>(h)); },
         [](void* h) {
             // With a stale handle the view is null and UnmapViewOfFile is not reached, so the
             // last error read afterwards is the one from MapViewOfFile.
             const void* view = MapViewOfFile(static_cast<HANDLE>(h), FILE_MAP_READ, 0, 0, 0);
             return view != nullptr && UnmapViewOfFile(view) == TRUE;
         },
         ERROR_INVALID_HANDLE},
    };
    // The replacements are all alive together, so they need 8 different places, which makes it
    // likely that one of them takes the place just freed.
    constexpr int kReplacements = 8;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        void* stale = kind.make();
        ASSERT_NE(stale, nullptr);
        // Must come before the replacements are made, or no place would be free to reuse. It also
        // catches a failed CreateFileA, whose INVALID_HANDLE_VALUE passes the null check above.
        ASSERT_EQ(kind.release(stale), TRUE);
        std::vector<void*> replacements;
        for (int i = 0; i < kReplacements; ++i) {
            replacements.push_back(kind.make());
            ASSERT_NE(replacements.back(), nullptr);
            EXPECT_NE(replacements.back(), stale) << "a new " << kind.name << " got the released one's handle";
            EXPECT_TRUE(kind.works(replacements.back()));
        }
        // The successful calls on the replacements may have left any value in the last error, so
        // it is cleared just before the stale handle is tried.
        SetLastError(0);
        EXPECT_FALSE(kind.works(stale));
        EXPECT_EQ(GetLastError(), kind.error);
        for (void* replacement : replacements) EXPECT_EQ(kind.release(replacement), TRUE);
    }
    // The `works` check for rendering contexts made each replacement current, so the thread is
    // detached before the test ends.
    wglMakeCurrent(nullptr, nullptr);
}

// A second close, delete or destroy of the same handle fails as Windows fails it.
TEST_F(PlatformHandlesTest, DoubledReleasesFailTheSecondTime) {
    HANDLE doubledFile = CreateFileA(kFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(doubledFile, INVALID_HANDLE_VALUE);
    HANDLE doubledMapping = CreateFileMappingA(doubledFile, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(doubledMapping, nullptr);
    // A set apart from `live`, so that TearDown still finds its own window and context to release.
    const LiveSet doubled = MakeLiveSet();
    ASSERT_NE(doubled.context, nullptr);

    struct Release {
        const char* name;
        std::function<BOOL()> release;
        DWORD error;
    };
    // The order matters: the mapping goes before its file and the context before its window, so
    // each first release acts on an object whose owner still exists.
    const std::vector<Release> releases = {
        {"CloseHandle of a mapping", [&] { return CloseHandle(doubledMapping); }, ERROR_INVALID_HANDLE},
        {"CloseHandle of a file", [&] { return CloseHandle(doubledFile); }, ERROR_INVALID_HANDLE},
        {"wglDeleteContext", [&] { return wglDeleteContext(doubled.context); }, ERROR_INVALID_HANDLE},
        {"DestroyWindow", [&] { return DestroyWindow(doubled.window); }, ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const Release& release : releases) {
        SCOPED_TRACE(release.name);
        // The first release must succeed; that proves the handle was live, so the failure that
        // follows comes from the repetition. Nothing new is made in between, unlike in the test of
        // reused places.
        EXPECT_EQ(release.release(), TRUE);
        SetLastError(0);
        EXPECT_EQ(release.release(), FALSE);
        EXPECT_EQ(GetLastError(), release.error);
    }
}

}  // namespace
