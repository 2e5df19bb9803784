// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/gmime_ptr.h"

#include <gtest/gtest.h>

namespace pw::extract::mime {
namespace {

// Reads the GObject reference count directly, so the test can check every ownership step.
guint RefCount(GMimeStream* stream) { return G_OBJECT(stream)->ref_count; }

TEST(GObjectPtrTest, AdoptTakesTheReferenceAndBorrowAddsOne) {
  InitGMime();
  GMimeStream* raw = g_mime_stream_mem_new();
  g_object_ref(raw); // kept by the test to watch the count
  {
    auto owner = GObjectPtr<GMimeStream>::Adopt(raw);
    // Adopt keeps the caller's reference without adding one: the creation reference plus the
    // test's own make 2.
    EXPECT_EQ(RefCount(raw), 2u);
    {
      auto borrowed = GObjectPtr<GMimeStream>::Borrow(raw);
      auto copy = borrowed;
      // Borrow and the copy each add one, so 2 + 2 = 4; the move below transfers a reference and
      // leaves the count at 4.
      EXPECT_EQ(RefCount(raw), 4u);
      auto moved = std::move(copy);
      EXPECT_EQ(RefCount(raw), 4u);
    }
    EXPECT_EQ(RefCount(raw), 2u);
  }
  // Leaving the outer scope drops the adopted reference, so only the test's own remains.
  EXPECT_EQ(RefCount(raw), 1u);
  g_object_unref(raw);
  EXPECT_FALSE(GObjectPtr<GMimeStream>::Borrow(nullptr));
}

} // namespace
} // namespace pw::extract::mime
