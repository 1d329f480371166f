#include "render/removal_on_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>

namespace {

constexpr std::array kSignals = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kNameCapacity = 64;  // the temporary names are short and fixed

// What the handler reads: lock-free atomics, so it may read them at any moment.
struct Slot {
    std::atomic<bool> Taken{false};
    std::atomic<int> Directory{-1};  // -1: nothing to remove
    char Name[kNameCapacity] = {};
};
std::array<Slot, 16> slots;
static_assert(std::atomic<int>::is_always_lock_free);

void RemoveAndDie(int number) {
    for (Slot& slot : slots) {
        const int directory = slot.Directory.load();
        if (directory >= 0) unlinkat(directory, slot.Name, 0);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(number, &fallback, nullptr);
    raise(number);  // held back until this handler returns, then it ends the process
}

void InstallHandlers() {
    for (const int signal : kSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0) continue;
        const bool byDefault = !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL;
        if (!byDefault) continue;
        struct sigaction removal {};
        removal.sa_handler = RemoveAndDie;
        sigemptyset(&removal.sa_mask);
        for (const int other : kSignals) sigaddset(&removal.sa_mask, other);
        sigaction(signal, &removal, nullptr);
    }
}

}  // namespace

bool RemovalOnSignal::Register(int directory, const std::string& name) {
    static std::once_flag installed;
    std::call_once(installed, InstallHandlers);
    Cancel();
    if (name.size() >= kNameCapacity) return false;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].Taken.exchange(true)) continue;
        std::memcpy(slots[i].Name, name.c_str(), name.size() + 1);
        slots[i].Directory.store(directory);  // the name is complete before it counts
        Slot = int(i);
        return true;
    }
    return false;
}

void RemovalOnSignal::Cancel() {
    if (Slot < 0) return;
    slots[size_t(Slot)].Directory.store(-1);
    slots[size_t(Slot)].Taken.store(false);
    Slot = -1;
}
