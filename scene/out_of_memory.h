#pragma once

#include <new>
#include <stdexcept>
#include <string>

// Running out of memory, told with what was being made: "out of memory
// reading objekt.gra" rather than the bare name of the library's exception.
class OutOfMemory : public std::runtime_error {
  public:
    explicit OutOfMemory(const std::string& making)
        : std::runtime_error("out of memory " + making) {}
};

// Runs make; an allocation failure in it becomes an OutOfMemory about making.
template <class Make>
auto MakeOrTellOutOfMemory(const std::string& making, Make&& make) -> decltype(make()) {
    try {
        return make();
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(making);
    }
}
