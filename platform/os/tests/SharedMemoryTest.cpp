// Opening and mapping a section another process created.
#include "os/SharedMemory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace velmo::os {
namespace {

// A section created the way the outside component creates it.
class Creator {
  public:
    Creator(const std::string& name, std::size_t size) : name_(SharedMemoryObjectName(name)) {
        // O_EXCL makes a leftover object of the same name an error, so a test never runs against
        // an old section of another size.
        fd_ = shm_open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        // A new object is empty until ftruncate sizes it; if that fails, the descriptor is dropped
        // and Ok() reports it.
        if (fd_ >= 0 && ftruncate(fd_, static_cast<off_t>(size)) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Creator() {
        if (fd_ >= 0)
            close(fd_);
        // A POSIX object outlives its process until its name is unlinked.
        shm_unlink(name_.c_str());
    }
    bool Ok() const { return fd_ >= 0; }

  private:
    std::string name_;
    int fd_ = -1;
};

std::string UniqueName(const char* tag) {
    // The process id keeps test runs side by side apart, the tag the tests within one run.
    return std::string("Global\\VelmoTest") + tag + std::to_string(getpid());
}

TEST(SharedMemoryTest, SectionNamesBecomePosixObjectNames) {
    EXPECT_EQ(SharedMemoryObjectName("Global\\CMSHM016"), "/CMSHM016");
    EXPECT_EQ(SharedMemoryObjectName("Local\\CMSHM001"), "/CMSHM001");
    EXPECT_EQ(SharedMemoryObjectName("CMSHM003"), "/CMSHM003");
    // Separators left after the prefix become underscores, so the result has just its leading
    // slash.
    EXPECT_EQ(SharedMemoryObjectName("Global\\a\\b/c"), "/a_b_c");
    EXPECT_EQ(SharedMemoryObjectName("../x"), "/.._x");
}

TEST(SharedMemoryTest, MapsASectionLargeEnoughAndWritesReachTheCreator) {
    const std::string name = UniqueName("Big");
    Creator creator(name, 4096 * 3);
    ASSERT_TRUE(creator.Ok());
    SharedSection section;
    ASSERT_EQ(section.Open(name), ERROR_SUCCESS);
    ASSERT_EQ(section.MapView(4096 * 3), ERROR_SUCCESS);
    ASSERT_NE(section.View(), nullptr);
    std::memset(section.View(), 0x5A, 4096 * 3);  // every byte is there to write

    SharedSection second;
    ASSERT_EQ(second.Open(name), ERROR_SUCCESS);
    ASSERT_EQ(second.MapView(16), ERROR_SUCCESS);
    // The second view covers 16 bytes, and its last one holds what the first view wrote, so both
    // share the same memory.
    EXPECT_EQ(static_cast<unsigned char*>(second.View())[15], 0x5A);
    section.Close();
    EXPECT_FALSE(section.IsOpen());
    EXPECT_EQ(section.View(), nullptr);
}

TEST(SharedMemoryTest, ASmallerSectionIsRefusedWithoutMapping) {
    const std::string name = UniqueName("Small");
    Creator creator(name, 100);
    ASSERT_TRUE(creator.Ok());
    SharedSection section;
    ASSERT_EQ(section.Open(name), ERROR_SUCCESS);
    // The size is checked up front because mmap can succeed past the end of an object, and
    // touching those pages would then raise SIGBUS.
    EXPECT_EQ(section.MapView(11520036), ERROR_ACCESS_DENIED);
    EXPECT_EQ(section.View(), nullptr);
    EXPECT_EQ(section.MapView(0), ERROR_INVALID_PARAMETER);
    // The refusals leave the section open, so a fitting size still maps.
    EXPECT_EQ(section.MapView(100), ERROR_SUCCESS);
}

TEST(SharedMemoryTest, AMissingSectionIsNeverCreated) {
    const std::string name = UniqueName("Missing");
    SharedSection section;
    EXPECT_EQ(section.Open(name), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(section.IsOpen());
    EXPECT_EQ(section.MapView(16), ERROR_INVALID_HANDLE);
    // Opened without O_CREAT, this shows that the failed Open left no object behind.
    const int fd = shm_open(SharedMemoryObjectName(name).c_str(), O_RDONLY, 0);
    EXPECT_LT(fd, 0);
    if (fd >= 0)
        close(fd);
    EXPECT_EQ(section.Open(""), ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace velmo::os
