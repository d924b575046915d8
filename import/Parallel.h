#pragma once

// Work an import spreads over the cores: a large file has tens of thousands of rows, each read
// and checked on its own.

#include <cstddef>
#include <functional>

namespace shelvex::tool {

// The threads worth starting: the cores this process may run on, at most sixteen.
size_t workerCount();

// How many parts a large step is cut into: a few a core, which the threads take in turn, so
// that a core that other programs hold up (or a part slower than the rest) keeps the others
// waiting no longer than a small part takes.
size_t partsAcrossCores();
// How many parts n independent calls are worth: as many, with no part of fewer than `least`.
size_t partsFor(size_t n, size_t least = 500);
// Part `part` of `parts` of the indexes below n: a run of neighbours, the runs end to end.
struct Span
{
    size_t begin;
    size_t end;
};
Span runOf(size_t n, size_t part, size_t parts);

// Calls work(p) for every part p below `parts`, on the caller's thread and up to a thread a
// core beside it, each taking the next part no thread has yet; returns when all are done.
void inParallel(size_t parts, const std::function<void(size_t)> &work);

// Calls each(i) for every i below n, in runs of neighbours spread over the cores (no thread
// for fewer than `least` calls). The calls must be independent of each other.
void forEachInParallel(size_t n, const std::function<void(size_t)> &each, size_t least = 500);

// As forEachInParallel, but also calls then(i) on the caller's thread for every i in order, as
// soon as each(i) is done: work that must go in order follows the threads instead of waiting
// for all of them. each(i) may run on the caller's thread too, between calls of then.
void forEachThenInOrder(size_t n, const std::function<void(size_t)> &each,
                        const std::function<void(size_t)> &then, size_t least = 500);

} // namespace shelvex::tool
