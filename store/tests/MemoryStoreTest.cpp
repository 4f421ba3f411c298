// The in-memory store's transactions and commit count, which the settings
// model's tests count on.
#include <gtest/gtest.h>

#include "TransactionCases.h"
#include "store/MemoryStore.h"

namespace velmo::store {
namespace {

TEST(MemoryStoreTest, TransactionsNestAndRollBack) {
    MemoryStore store;
    testcases::CheckTransactions(store);
}

TEST(MemoryStoreTest, CommitsAreCountedAndAFailedCommitRollsBack) {
    MemoryStore store;
    ASSERT_EQ(testcases::WriteZoom(store, 100), ERROR_SUCCESS);
    EXPECT_EQ(store.CommitCount(), 1u);  // a write on its own commits
    ASSERT_EQ(InTransaction(store,
                            [&] {
                                LONG rc = testcases::WriteZoom(store, 200);
                                return rc != ERROR_SUCCESS ? rc : testcases::WriteZoom(store, 300);
                            }),
              ERROR_SUCCESS);
    EXPECT_EQ(store.CommitCount(), 2u);
    EXPECT_EQ(store.WriteCount(), 3u);

    store.FailNextCommit(ERROR_DISK_FULL);
    EXPECT_EQ(InTransaction(store, [&] { return testcases::WriteZoom(store, 400); }),
              static_cast<LONG>(ERROR_DISK_FULL));
    EXPECT_EQ(testcases::ReadZoom(store, 0), 300u);
    EXPECT_EQ(store.CommitCount(), 2u);
    // The fault was for one commit only.
    EXPECT_EQ(InTransaction(store, [&] { return testcases::WriteZoom(store, 400); }),
              ERROR_SUCCESS);
    EXPECT_EQ(testcases::ReadZoom(store, 0), 400u);
}

}  // namespace
}  // namespace velmo::store
