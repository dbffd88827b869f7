// Named shared memory between the engine and a helper process of the same user
// (the script compiler during development).
//
// Names are engine texts; the object behind a name belongs to the current user
// alone: it is created with owner-only access, and opening refuses an object
// of another user or one smaller than asked for.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The environment variable whose value, when set, scopes every name to one
// run (see HostObjectName); unset in a player's run.
inline constexpr char kSharedMemoryScopeVariable[] = "QORVEL_SHARED_MEMORY_SCOPE";

class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory() { Close(); }
    SharedMemory(SharedMemory&& other) noexcept { *this = std::move(other); }
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    bool IsOpen() const { return data_ != nullptr; }
    uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }

    // Unmaps; the creator also removes the name, so the object disappears once
    // every process has unmapped it.
    void Close();

private:
    friend bool CreateSharedMemory(std::string_view, size_t, SharedMemory*);
    friend bool OpenSharedMemory(std::string_view, size_t, SharedMemory*);
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    std::string hostName_;
    bool owner_ = false;
};

// Creates a zero-filled object of `size` bytes (at least 1) under `name` and
// maps it for reading and writing. A left-over object of an earlier run of
// this user under the same name is removed first.
bool CreateSharedMemory(std::string_view name, size_t size, SharedMemory* out);

// Maps an existing object created by `CreateSharedMemory`; `size` 0 maps all
// of it. False when it does not exist, belongs to someone else or is smaller
// than `size`.
bool OpenSharedMemory(std::string_view name, size_t size, SharedMemory* out);

// Removes the name at once (the memory lives on while mapped).
void UnlinkSharedMemory(std::string_view name);
