// Conformance of the handle table: CloseHandle dispatches on the kind, a
// closed handle stays invalid, and an object outlives CloseHandle while in use.
#include <win32/handle.h>

#include <gtest/gtest.h>

namespace {

// Exercises the handle table with a probe object that counts its close() calls and its
// destructions separately. Registering gives the table a shared_ptr, findHandleAs hands out a
// further reference, and CloseHandle is expected to run close() and drop the table's own. The
// counters are ints on the test's stack and must outlive the probe. The last test leaves the table
// aside and checks global memory blocks.
class Probe : public win32::HandleObject {
public:
    Probe(int* closes, int* destroyed) : win32::HandleObject(win32::HandleKind::Other), closes_(closes), destroyed_(destroyed) {}
    ~Probe() override { ++*destroyed_; }
    BOOL close() override {
        ++*closes_;
        return TRUE;
    }

private:
    int* closes_;
    int* destroyed_;
};

}  // namespace

TEST(HandleTest, CloseHandleRunsTheKindsOwnCloseOnce) {
    int closes = 0;
    int destroyed = 0;
    HANDLE h = win32::registerHandle(std::make_shared<Probe>(&closes, &destroyed));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(win32::handleKind(h), win32::HandleKind::Other);
    EXPECT_NE(win32::findHandle(h, win32::HandleKind::Other), nullptr);
    EXPECT_EQ(win32::findHandle(h, win32::HandleKind::File), nullptr);  // wrong kind
    // No other reference is held at this point, so the one call must both run close() and destroy
    // the probe.
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(closes, 1);
}

TEST(HandleTest, AnObjectInUseOutlivesCloseHandle) {
    int closes = 0;
    int destroyed = 0;
    HANDLE h = win32::registerHandle(std::make_shared<Probe>(&closes, &destroyed));
    std::shared_ptr<Probe> inUse = win32::findHandleAs<Probe>(h, win32::HandleKind::Other);
    ASSERT_TRUE(inUse);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(win32::findHandle(h, win32::HandleKind::Other), nullptr);
    // close() ran long before this; dropping the last shared_ptr is what takes destroyed from 0 to
    // 1.
    inUse.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(HandleTest, UnknownHandlesAreInvalid) {
    for (HANDLE h : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(0x12345)}) {
        // Clearing the error each round proves that the refusal sets it, and that it is not left
        // over from the round before.
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
}

TEST(HandleTest, HandleValuesAreNeverReused) {
    int closes = 0;
    int destroyed = 0;
    HANDLE first = win32::registerHandle(std::make_shared<Probe>(&closes, &destroyed));
    // Closed before the second registration, because only a freed value could come back.
    CloseHandle(first);
    HANDLE second = win32::registerHandle(std::make_shared<Probe>(&closes, &destroyed));
    EXPECT_NE(first, second);
    CloseHandle(second);
}

TEST(HandleTest, GlobalMemoryBlocks) {
    HGLOBAL zeroed = GlobalAlloc(GPTR, 1000);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(GlobalSize(zeroed), 1000u);
    const unsigned char* bytes = static_cast<const unsigned char*>(GlobalLock(zeroed));
    // A GPTR block is fixed: its handle is its address, so locking answers the same pointer.
    EXPECT_EQ(bytes, zeroed);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(bytes[i], 0) << i;
    GlobalUnlock(zeroed);
    EXPECT_EQ(GlobalFree(zeroed), nullptr);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}
