// Transaction cases every KeyValueStore must pass, run on the registry and
// on the in-memory store, so that tests on the latter mean the same.
#pragma once

#include <gtest/gtest.h>

#include "store/KeyValueStore.h"
#include "store/Schema.h"
#include "store/StoreValues.h"

namespace velmo::store::testcases {

// Exercises nested transactions through a single number, the zoom value, which is written at each
// level and read back after each end. The two helpers open and close their own key on every call,
// so no handle is carried from one step to the next. Reading falls back to the caller's number
// when the key or the value cannot be read. The check runs its steps in a fixed order, and the
// later ones start from the value the earlier ones left.
inline DWORD ReadZoom(KeyValueStore& store, DWORD missing) {
    ScopedKey key(store);
    DWORD value = missing;
    if (key.Open(kPropertyValueKeyPath) == ERROR_SUCCESS &&
        ReadDword(store, key.Get(), kZoom, &value) != ERROR_SUCCESS)
        value = missing;
    return value;
}

// Creates the key when it is absent, so the first call works on an empty store. The first error
// code is returned, and nothing is written if the key cannot be had.
inline LONG WriteZoom(KeyValueStore& store, DWORD value) {
    ScopedKey key(store);
    LONG rc = key.Create(kPropertyValueKeyPath);
    return rc != ERROR_SUCCESS ? rc : WriteDword(store, key.Get(), kZoom, value);
}

// A failed ASSERT leaves this function at once, possibly with a transaction still open, so the
// store should not be used further after that.
inline void CheckTransactions(KeyValueStore& store) {
    ASSERT_EQ(WriteZoom(store, 100), ERROR_SUCCESS);
    struct Case {
        const char* name;
        bool outerCommit;
        bool innerCommit;
        DWORD expected;
        LONG outerCode;
    } cases[] = {
        {"both commit: the writes land", true, true, 300, ERROR_SUCCESS},
        {"outer rolls back", false, true, 100, ERROR_SUCCESS},
        {"inner rolls back: so does the outer, which says so", true, false, 100,
         static_cast<LONG>(ERROR_CANTWRITE)},
    };
    for (const auto& c : cases) {
        // Every case starts again from 100, since the first one leaves 300 behind.
        ASSERT_EQ(WriteZoom(store, 100), ERROR_SUCCESS) << c.name;
        ASSERT_EQ(store.BeginTransaction(), ERROR_SUCCESS) << c.name;
        ASSERT_EQ(WriteZoom(store, 200), ERROR_SUCCESS) << c.name;
        ASSERT_EQ(store.BeginTransaction(), ERROR_SUCCESS) << c.name;
        ASSERT_EQ(WriteZoom(store, 300), ERROR_SUCCESS) << c.name;
        // Ending the inner level succeeds even when it rolls back, and 300 stays readable. The
        // undoing waits for the outer end: in the third case that end asks to commit, gets
        // ERROR_CANTWRITE, and the value is 100 again.
        EXPECT_EQ(store.EndTransaction(c.innerCommit), ERROR_SUCCESS) << c.name;
        // Inside the transaction its own writes are seen.
        EXPECT_EQ(ReadZoom(store, 0), 300u) << c.name;
        EXPECT_EQ(store.EndTransaction(c.outerCommit), c.outerCode) << c.name;
        EXPECT_EQ(ReadZoom(store, 0), c.expected) << c.name;
    }
    // With no transaction open, ending one is an error. This also proves that the loop above
    // closed as many as it opened.
    EXPECT_EQ(store.EndTransaction(true), ERROR_INVALID_PARAMETER);

    // A key created inside a rolled-back transaction is gone again.
    const std::string fresh = std::string(kRootKeyPath) + "\\TransactionProbe";
    ASSERT_EQ(store.BeginTransaction(), ERROR_SUCCESS);
    {
        // The inner scope closes the key before the transaction that created it is rolled back.
        ScopedKey key(store);
        ASSERT_EQ(key.Create(fresh), ERROR_SUCCESS);
    }
    EXPECT_EQ(store.EndTransaction(false), ERROR_SUCCESS);
    ScopedKey probe(store);
    EXPECT_EQ(probe.Open(fresh), ERROR_FILE_NOT_FOUND);

    // InTransaction: the function's failure rolls back and is returned.
    EXPECT_EQ(InTransaction(store,
                            [&] {
                                // The write itself succeeds, so the 100 read afterwards can only
                                // come from the rollback.
                                EXPECT_EQ(WriteZoom(store, 250), ERROR_SUCCESS);
                                return static_cast<LONG>(ERROR_CANTWRITE);
                            }),
              static_cast<LONG>(ERROR_CANTWRITE));
    EXPECT_EQ(ReadZoom(store, 0), 100u);
    EXPECT_EQ(InTransaction(store, [&] { return WriteZoom(store, 250); }), ERROR_SUCCESS);
    EXPECT_EQ(ReadZoom(store, 0), 250u);
}

}  // namespace velmo::store::testcases
