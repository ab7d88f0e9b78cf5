// The live kernel objects behind file and mapping handles, for either way the layer keeps files
// (files.cpp over the system's files, memory_files.cpp over files in the program's memory). Each
// defines its own PlatformKernelObject with an `isMapping` field; this list gives out handles
// to them and checks every handle it is given against the live ones before anything reads it.
// One thread, as the rest of the layer.
#pragma once

#include "platform.h"
#include "platform_results.h"
#include "platform_testing.h"

#include <algorithm>
#include <memory>
#include <vector>

enum class KernelObjectKind { Any, File, Mapping };

template <typename Object>
class KernelObjects {
public:
    HANDLE Track(Object object) {
        objects_.push_back(std::make_unique<Object>(object));
        return objects_.back().get();
    }

    // The live object `handle` names, when it is of `kind`; otherwise null, with the last
    // error Windows gives. The handle is only compared, never read, until it is found.
    Object* Live(HANDLE handle, KernelObjectKind kind) const {
        const auto found = std::find_if(objects_.begin(), objects_.end(),
                                        [handle](const auto& live) { return live.get() == handle; });
        if (found == objects_.end() || (kind == KernelObjectKind::File && (*found)->isMapping) ||
            (kind == KernelObjectKind::Mapping && !(*found)->isMapping)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        return found->get();
    }

    // Ends a live object; its handle names nothing from then on.
    void Forget(const Object* object) {
        std::erase_if(objects_, [object](const auto& live) { return live.get() == object; });
    }

private:
    std::vector<std::unique_ptr<Object>> objects_;
};
