#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

// Runs work(chunk) for every chunk below chunks on up to threads threads, the
// calling one among them, and returns once all are done. A chunk's work must
// not depend on which thread runs it, so what is built is the same for any
// number of threads. An exception from a chunk (out of memory) is passed on
// once every thread has stopped.
template <class Work>
void InParallel(std::size_t chunks, int32_t threads, Work work) {
    const std::size_t workers = std::min(chunks, std::size_t(threads > 1 ? threads : 1));
    std::vector<std::exception_ptr> errors(workers);
    const auto run = [&](std::size_t worker) {
        try {
            for (std::size_t chunk = worker; chunk < chunks; chunk += workers) work(chunk);
        } catch (...) {
            errors[worker] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> started;  // joined on leaving the block
        started.reserve(workers);
        for (std::size_t worker = 1; worker < workers; ++worker) started.emplace_back(run, worker);
        if (workers > 0) run(0);
    }
    for (const std::exception_ptr& error : errors) {
        if (error) std::rethrow_exception(error);
    }
}
