#pragma once

// The data file held open for one step of a user's action. No widget code here.

#include "collection/store/DataStore.h"

namespace shelvex {

// Opens the data file (OpenDataFile, which recounts gItemCount) when made, and closes it
// (CloseDataFile) at close() or, whatever path leaves the step, when it goes. The step's
// error is the first one met: the opening's, a step's own (keep), or the closing's; a later
// one never hides it.
class DataFileGuard
{
public:
    explicit DataFileGuard(DataStore &store) : m_store(store), m_error(store.OpenDataFile()) {}
    ~DataFileGuard() { close(); }
    DataFileGuard(const DataFileGuard &) = delete;
    DataFileGuard &operator=(const DataFileGuard &) = delete;

    // The file is open and nothing has failed yet.
    explicit operator bool() const { return !m_error; }
    const MaybeError &error() const { return m_error; }

    // Keeps a step's error when it is the first. True while nothing has failed.
    bool keep(MaybeError err)
    {
        if (!m_error)
            m_error = std::move(err);
        return !m_error;
    }

    // Whether record n (from 1) still holds `book`: false when the file is shorter now or the
    // record holds another book (another program changed the file since it was read), and
    // false when it cannot be read, the error then kept.
    bool stillHolds(int n, const BookRecord &book)
    {
        if (!*this || n < 1 || n > m_store.gItemCount)
            return false;
        return keep(m_store.ReadRecord(n)) && m_store.gCurrentBook == book;
    }

    // Closes the file, once, and returns the step's first error.
    const MaybeError &close()
    {
        if (!m_closed) {
            m_closed = true;
            keep(m_store.CloseDataFile());
        }
        return m_error;
    }

private:
    DataStore &m_store;
    MaybeError m_error;
    bool m_closed = false;
};

} // namespace shelvex
