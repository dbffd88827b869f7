#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The host name of an object: per user, so no other user can take the name
// first, and made of characters every system accepts (others are written as
// hex escapes, which keeps different engine names different).
std::string HostObjectName(std::string_view name) {
    std::string host = "/qorvel-" + std::to_string(geteuid()) + "-";
    // A test run puts its own scope before every name, so two runs of one user
    // (two builds tested at once, say) never open each other's objects. The
    // engine and the compiler it starts inherit the same scope.
    std::string scoped;
    if (const char* scope = std::getenv(kSharedMemoryScopeVariable); scope && *scope) scoped = std::string(scope) + "-";
    scoped += name;
    for (char c : scoped) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '-';
        if (plain) {
            host.push_back(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "_%02X", static_cast<unsigned char>(c));
            host += escape;
        }
    }
    return host;
}

uint8_t* Map(int fd, size_t size) {
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return data == MAP_FAILED ? nullptr : static_cast<uint8_t*>(data);
}

}  // namespace

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
        Close();
        data_ = other.data_;
        size_ = other.size_;
        hostName_ = std::move(other.hostName_);
        owner_ = other.owner_;
        other.data_ = nullptr;
        other.size_ = 0;
        other.owner_ = false;
    }
    return *this;
}

void SharedMemory::Close() {
    if (data_) munmap(data_, size_);
    if (owner_) shm_unlink(hostName_.c_str());
    data_ = nullptr;
    size_ = 0;
    owner_ = false;
    hostName_.clear();
}

bool CreateSharedMemory(std::string_view name, size_t size, SharedMemory* out) {
    out->Close();
    if (size == 0) return false;
    std::string host = HostObjectName(name);
    shm_unlink(host.c_str());  // a crashed earlier run may have left it
    int fd = shm_open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    uint8_t* data = nullptr;
    if (ftruncate(fd, static_cast<off_t>(size)) == 0) data = Map(fd, size);
    close(fd);
    if (!data) {
        shm_unlink(host.c_str());
        return false;
    }
    out->data_ = data;
    out->size_ = size;
    out->hostName_ = std::move(host);
    out->owner_ = true;
    return true;
}

bool OpenSharedMemory(std::string_view name, size_t size, SharedMemory* out) {
    out->Close();
    std::string host = HostObjectName(name);
    int fd = shm_open(host.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) return false;
    struct stat st;
    bool usable = fstat(fd, &st) == 0 && st.st_uid == geteuid() && st.st_size > 0 &&
                  static_cast<size_t>(st.st_size) >= size;
    uint8_t* data = nullptr;
    if (usable) {
        if (size == 0) size = static_cast<size_t>(st.st_size);
        data = Map(fd, size);
    }
    close(fd);
    if (!data) return false;
    out->data_ = data;
    out->size_ = size;
    out->hostName_ = std::move(host);
    out->owner_ = false;
    return true;
}

void UnlinkSharedMemory(std::string_view name) { shm_unlink(HostObjectName(name).c_str()); }
